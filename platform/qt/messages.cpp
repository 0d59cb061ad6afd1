#include "platform/qt/messages.h"

#include <utility>

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/qt_text.h"

namespace pelq::qt {
namespace {

MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}

// parent: the window the box is modal to; without one the box is centred on
// the screen.
void Show(MessageKind kind, QMessageBox::Icon icon, const QString& title, const QString& text,
          QWidget* parent) {
    if (const MessageHook& hook = Hook()) {
        hook(ShownMessage{kind, title, text});
        return;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, title, shown, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

MessageHook SetMessageHook(MessageHook hook) {
    return std::exchange(Hook(), std::move(hook));
}

QString ApplicationTitle() {
    return FromUtf8(kApplicationTitle);
}

void ShowErrorReport(const QString& text) {
    Show(MessageKind::ErrorReport, QMessageBox::Critical, ApplicationTitle(), text,
         QApplication::activeWindow());
}

void ShowCheckMessage(std::string_view utf8Text) {
    Show(MessageKind::CheckMessage, QMessageBox::NoIcon, ApplicationTitle(), FromUtf8(utf8Text),
         nullptr);
}

void ShowWarning(std::string_view utf8Title, std::string_view utf8Text) {
    Show(MessageKind::FactoryWarning, QMessageBox::Warning, FromUtf8(utf8Title), FromUtf8(utf8Text),
         QApplication::activeWindow());
}

}  // namespace pelq::qt
