/*
 * Draws an up and a down arrow over an integer kept within bounds, and steps it by one from the
 * mouse, the keyboard or the wheel; a screen reader can set it directly. Each of these ways ends
 * in SetPosition, which clamps, updates the optional label, repaints and signals a real change. A
 * mouse press also sets pressed_, which painting reads for the sunken look and the timer reads to
 * decide whether to go on repeating, until the release clears it.
 */
#include "platform/qt/updown.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWheelEvent>

namespace pelq::qt {
namespace {

// Held arrows repeat like a scroll bar's.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 60;

// What a screen reader learns of the arrows: a spin box with its value and
// bounds, which it can also step.
class UpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit UpDownAccessible(UpDown* upDown) : QAccessibleWidget(upDown, QAccessible::SpinBox) {}

    // Qt reaches the value interface only through this cast. The static_cast matters because the
    // result is a void*: it must point at the second base, not at the start of the object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return QString::number(Arrows()->Position());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return Arrows()->Position(); }
    void setCurrentValue(const QVariant& value) override { Arrows()->SetPosition(value.toInt()); }
    QVariant maximumValue() const override { return Arrows()->Max(); }
    QVariant minimumValue() const override { return Arrows()->Min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    UpDown* Arrows() const { return static_cast<UpDown*>(widget()); }
};

// Returning nullptr leaves the object to Qt's other factories.
QAccessibleInterface* UpDownAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(UpDown::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new UpDownAccessible(static_cast<UpDown*>(object));
    }
    return nullptr;
}

}  // namespace

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
    // A static initialiser runs once, so the first arrows created install the factory and later
    // ones do not add it again.
    static const bool accessible = (QAccessible::installFactory(UpDownAccessibleFactory), true);
    (void)accessible;
    setFocusPolicy(Qt::StrongFocus);
    repeat_.setSingleShot(true);
    connect(&repeat_, &QTimer::timeout, this, &UpDown::Repeat);
}

// A max below min is raised to min, since std::clamp needs ordered bounds: (5, 3) becomes 5 to 5.
// Setting the position again pulls it inside: at 12, a new range of 1 to 8 gives 8 and a signal.
void UpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = std::max(min, max);
    SetPosition(position_);
}

void UpDown::SetPosition(int position) {
    const int clamped = std::clamp(position, min_, max_);
    const bool changed = clamped != position_;
    position_ = clamped;
    ShowPosition();
    // Repaints even when the position stayed, because a new range may change which arrow is
    // greyed.
    update();
    if (changed) {
        QAccessibleValueChangeEvent event(this, position_);
        QAccessible::updateAccessibility(&event);
        emit PositionChanged(position_);
    }
}

void UpDown::SetBuddy(QLabel* buddy) {
    buddy_ = buddy;
    ShowPosition();
}

void UpDown::ShowPosition() {
    if (buddy_) buddy_->setText(QString::number(position_));
}

QSize UpDown::sizeHint() const { return {15, 17}; }

// The lower arrow takes the odd pixel, so no gap is left: a height of 17 gives 8 above and 9
// below.
QRect UpDown::ArrowRect(Arrow arrow) const {
    const int half = height() / 2;
    return arrow == Arrow::Up ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
}

UpDown::Arrow UpDown::ArrowAt(QPoint point) const {
    if (ArrowRect(Arrow::Up).contains(point)) return Arrow::Up;
    if (ArrowRect(Arrow::Down).contains(point)) return Arrow::Down;
    return Arrow::None;
}

void UpDown::Step(Arrow arrow) {
    if (arrow == Arrow::Up) SetPosition(position_ + 1);
    if (arrow == Arrow::Down) SetPosition(position_ - 1);
}

// While the pointer is off the pressed arrow nothing steps, but the timer keeps running, so
// stepping resumes when it comes back. The next wait starts only after the step is done, so slow
// receivers cannot pile up repeats.
void UpDown::Repeat() {
    if (pressed_ == Arrow::None) return;
    if (ArrowAt(mapFromGlobal(QCursor::pos())) == pressed_) Step(pressed_);
    repeat_.start(kRepeatIntervalMs);
}

void UpDown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    for (const Arrow arrow : {Arrow::Up, Arrow::Down}) {
        QStyleOptionButton button;
        button.initFrom(this);
        button.rect = ArrowRect(arrow);
        // The focus frame is drawn once around both arrows below, not on each.
        button.state &= ~QStyle::State_HasFocus;
        button.state |= pressed_ == arrow ? QStyle::State_Sunken : QStyle::State_Raised;
        const bool atEnd = arrow == Arrow::Up ? position_ >= max_ : position_ <= min_;
        if (atEnd) button.state &= ~QStyle::State_Enabled;
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
        QStyleOption mark = button;
        mark.rect = button.rect.adjusted(3, 1, -3, -1);
        style()->drawPrimitive(
            arrow == Arrow::Up ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &mark, &painter,
            this);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void UpDown::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = ArrowAt(event->position().toPoint());
    Step(pressed_);
    if (pressed_ != Arrow::None) repeat_.start(kRepeatDelayMs);
    update();
}

void UpDown::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = Arrow::None;
    repeat_.stop();
    update();
}

void UpDown::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: Step(Arrow::Up); break;
    case Qt::Key_Down:
    case Qt::Key_Left: Step(Arrow::Down); break;
    default: QWidget::keyPressEvent(event);
    }
}

// One event is one step whatever its delta, so 120 and 15 both move by 1. Accepting it also at a
// bound keeps a surrounding scroll area from scrolling.
void UpDown::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta > 0) Step(Arrow::Up);
    if (delta < 0) Step(Arrow::Down);
    event->accept();
}

}  // namespace pelq::qt
