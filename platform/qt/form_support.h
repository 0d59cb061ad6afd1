#pragma once
// What every window shares: the form font, hints split into tooltip and
// status line, and the application's hint event.
#include <functional>

#include <QFont>
#include <QObject>
#include <QString>

class QButtonGroup;
class QWidget;

namespace pelq::qt {

// "ＭＳ ゴシック" at the given pixel height, the font the layouts are drawn
// for; where it is missing, a Japanese gothic font (IPA, Noto CJK) takes its
// place.
QFont FormFont(int pixelSize);

// A hint "short|long": the part before the first '|' is the tooltip, the part
// after it the long hint for the status line; without '|' both are the whole.
QString ShortHint(const QString& hint);
QString LongHint(const QString& hint);
void SetHint(QWidget* widget, const QString& hint);

// Of each radio group only the selected button is a Tab stop, so Tab enters
// a group at its selection and the arrow keys move within it.
void TabStopAtSelection(QButtonGroup* group);

// The application's hint event: calls the handler with the long hint of the
// control the mouse pointer enters, and with the empty text when it leaves a
// control that has one.
class HintRouter : public QObject {
public:
    HintRouter(std::function<void(const QString&)> onHint, QObject* parent);
    ~HintRouter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> onHint_;
};

}  // namespace pelq::qt
