#pragma once
// A pair of small up and down arrows that steps a number between two bounds
// and writes it into a buddy label; the number itself cannot be edited.
// It stops at both ends.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace pelq::qt {

class UpDown : public QWidget {
    Q_OBJECT

public:
    explicit UpDown(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    int Min() const noexcept { return min_; }
    int Max() const noexcept { return max_; }

    // Brought into the range.
    void SetPosition(int position);
    int Position() const noexcept { return position_; }

    // Shows the position from now on.
    void SetBuddy(QLabel* buddy);

    QSize sizeHint() const override;

signals:
    void PositionChanged(int position);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Arrow { None, Up, Down };

    QRect ArrowRect(Arrow arrow) const;
    Arrow ArrowAt(QPoint point) const;
    void Step(Arrow arrow);
    void Repeat();
    void ShowPosition();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    QPointer<QLabel> buddy_;
    Arrow pressed_ = Arrow::None;
    QTimer repeat_;
};

}  // namespace pelq::qt
