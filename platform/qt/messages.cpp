#include "platform/qt/messages.h"

#include <utility>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/qt_text.h"

namespace pelq::qt {
namespace {

MessageHook& Hook() {
    static MessageHook hook;
    return hook;
}

AnswerHook& Answers() {
    static AnswerHook hook;
    return hook;
}

// Room for a title bar's buttons, generously, and the margins around the
// box's label and its icon.
constexpr int kTitleBarButtons = 140;
constexpr int kBoxMargins = 20;

// Qt's message box wraps a text wider than half the screen (500 pixels at
// most) at any character, which in Japanese falls inside words and
// sentences. So each sentence starts a line of its own, and the label is
// given the width of the longest line, as far as the box may grow on this
// screen; only a line longer than that (a very long path) still wraps.
void FitLines(QMessageBox& box) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label) return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // The window manager draws the title with the window's buttons beside
    // it; a box narrower than that cuts its own title.
    const int titleNeed =
        QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    // The box's own limit, less its icon and margins.
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const QPixmap icon = box.iconPixmap();
    const int beside =
        kBoxMargins + (icon.isNull() ? 0 : qRound(icon.width() / icon.devicePixelRatio()) + kBoxMargins);
    label->setMinimumWidth(std::min(std::max(widest + 2, titleNeed - beside), boxLimit - 120));
}

// parent: the window the box is modal to; without one the box is centred on
// the screen.
void Show(MessageKind kind, QMessageBox::Icon icon, const QString& title, const QString& text,
          QWidget* parent) {
    if (const MessageHook& hook = Hook()) {
        hook(ShownMessage{kind, title, text});
        return;
    }
    QMessageBox box(icon, title, WithSentenceBreaks(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    FitLines(box);
    box.exec();
}

}  // namespace

QString WithSentenceBreaks(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    static const QString kClosers = QStringLiteral("\n)）」』");
    static const QString kHeadEnd = QStringLiteral("ません");
    for (qsizetype i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == QChar(u'。') && !kClosers.contains(out[i + 1])) {
            out.insert(++i, QLatin1Char('\n'));
        } else if (const QStringView head = QStringView(out).left(i + 1);
                   head.endsWith(kHeadEnd) || (head.endsWith(u')') && head.chopped(1).endsWith(kHeadEnd))) {
            // "… を読み込めません (reason)": the reason on a line of its own.
            if (out.mid(i + 1, 2) == QStringLiteral(" (")) out[++i] = QLatin1Char('\n');
            else if (out[i + 1] == QChar(u'（')) out.insert(++i, QLatin1Char('\n'));
        }
    }
    return out;
}

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(Hook(), std::move(hook)); }

AnswerHook SetAnswerHook(AnswerHook hook) { return std::exchange(Answers(), std::move(hook)); }

int Ask(const QString& text, const QStringList& buttons, int escape) {
    const ShownMessage question{MessageKind::Question, ApplicationTitle(), text};
    if (const MessageHook& hook = Hook()) hook(question);
    if (const AnswerHook& answer = Answers()) return answer(question, buttons);
    if (Hook()) return escape;
    QMessageBox box(QMessageBox::Question, question.title, WithSentenceBreaks(text), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton*> added;
    for (const QString& label : buttons) added.push_back(box.addButton(label, QMessageBox::ActionRole));
    if (!added.empty()) box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    if (escape >= 0 && escape < static_cast<int>(added.size()))
        box.setEscapeButton(added[static_cast<std::size_t>(escape)]);
    FitLines(box);
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i]) return static_cast<int>(i);
    }
    return escape;
}

QString ApplicationTitle() { return FromUtf8(kApplicationTitle); }

void ShowErrorReport(const QString& text) {
    Show(MessageKind::ErrorReport, QMessageBox::Critical, ApplicationTitle(), text,
         QApplication::activeWindow());
}

void ShowCheckMessage(std::string_view utf8Text) { ShowCheckMessage(FromUtf8(utf8Text)); }

void ShowCheckMessage(const QString& text) {
    Show(MessageKind::CheckMessage, QMessageBox::NoIcon, ApplicationTitle(), text, nullptr);
}

void ShowWarning(std::string_view utf8Title, std::string_view utf8Text) {
    Show(MessageKind::FactoryWarning, QMessageBox::Warning, FromUtf8(utf8Title), FromUtf8(utf8Text),
         QApplication::activeWindow());
}

}  // namespace pelq::qt
