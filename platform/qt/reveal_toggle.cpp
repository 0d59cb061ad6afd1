#include "platform/qt/reveal_toggle.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QToolButton>

namespace pelq::qt {
namespace {

const QString kShowText = QStringLiteral("パスフレーズを表示");
const QString kHideText = QStringLiteral("パスフレーズを隠す");

}  // namespace

QAction* AddRevealToggle(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    auto* toggle = new QAction(QIcon(QStringLiteral(":/pelq/eye.xpm")), kShowText, edit);
    toggle->setObjectName(edit->objectName() + QStringLiteral("_Reveal"));
    toggle->setCheckable(true);
    QObject::connect(toggle, &QAction::toggled, edit, [edit, toggle](bool shown) {
        edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        toggle->setIcon(
            QIcon(shown ? QStringLiteral(":/pelq/eye_closed.xpm") : QStringLiteral(":/pelq/eye.xpm")));
        toggle->setText(shown ? kHideText : kShowText);
    });
    edit->addAction(toggle, QLineEdit::TrailingPosition);
    // The edit shows the action as a small button of its own; it is a Tab
    // stop right after the edit, so the keyboard reaches it (Space presses it).
    for (auto* button : edit->findChildren<QToolButton*>()) {
        if (button->defaultAction() != toggle) continue;
        button->setObjectName(edit->objectName() + QStringLiteral("_RevealButton"));
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleName(kShowText);
        QObject::connect(toggle, &QAction::toggled, button,
                         [button](bool shown) { button->setAccessibleName(shown ? kHideText : kShowText); });
        QWidget::setTabOrder(edit, button);
    }
    return toggle;
}

}  // namespace pelq::qt
