#include "platform/qt/form_support.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QStatusTipEvent>
#include <QWidget>

namespace pelq::qt {

QFont FormFont(int pixelSize) {
    static const QString family = [] {
        const QString name = QStringLiteral("ＭＳ ゴシック");
        QFont::insertSubstitutions(name, {QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                                          QStringLiteral("Noto Sans CJK JP")});
        return name;
    }();
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleHint(QFont::TypeWriter);  // the layouts are drawn for a monospaced gothic
    return font;
}

QString ShortHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.left(bar);
}

QString LongHint(const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(ShortHint(hint));
    widget->setStatusTip(LongHint(hint));
}

void TabStopAtSelection(QButtonGroup* group) {
    auto update = [group] {
        for (QAbstractButton* button : group->buttons()) {
            button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        }
    };
    QObject::connect(group, &QButtonGroup::buttonToggled, group, update);
    update();
}

HintRouter::HintRouter(std::function<void(const QString&)> onHint, QObject* parent)
    : QObject(parent), onHint_(std::move(onHint)) {
    QCoreApplication::instance()->installEventFilter(this);
}

HintRouter::~HintRouter() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool HintRouter::eventFilter(QObject* watched, QEvent* event) {
    // Qt sends a widget's status tip when the pointer enters it and an empty
    // one when it leaves; taking the event here keeps it from travelling on
    // to the widget's parents.
    if (event->type() == QEvent::StatusTip) {
        onHint_(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace pelq::qt
