#pragma once
// The program's three kinds of message box, with a hook that lets tests
// record them instead of blocking on a modal box.
#include <functional>
#include <string_view>

#include <QString>
#include <QStringList>

namespace pelq::qt {

enum class MessageKind {
    ErrorReport,     // an error ended a handler: error icon, OK, the application's title
    CheckMessage,    // a failed input check: no icon, OK, the application's title
    FactoryWarning,  // a warning: warning icon, OK; never stops the action
    Question,        // a choice: question icon, buttons of its own, the application's title
};

struct ShownMessage {
    MessageKind kind;
    QString title;
    QString text;
};

using MessageHook = std::function<void(const ShownMessage&)>;

// While a hook is set, messages go to it and no box is shown.
// Returns the hook that was set before.
MessageHook SetMessageHook(MessageHook hook);

// Answers a question in a box's place: the index of the button chosen.
using AnswerHook = std::function<int(const ShownMessage& question, const QStringList& buttons)>;
// While set, questions go to it (after the message hook has seen them).
// While only the message hook is set, a question is answered as Esc would.
AnswerHook SetAnswerHook(AnswerHook hook);

// The caption of the program's windows and of its error and check messages.
inline constexpr std::string_view kApplicationTitle = "Pelq's Password Generator";

QString ApplicationTitle();

void ShowErrorReport(const QString& text);
void ShowCheckMessage(std::string_view utf8Text);
void ShowCheckMessage(const QString& text);

// The text as a box shows it: CR LF as one line break, a line break after
// every sentence that more text follows, and the bracketed reason after a
// head ending in "ません" on a line of its own.
QString WithSentenceBreaks(const QString& text);
// Asks `text` with the buttons given (their texts; the first is the default
// button); the index of the one pressed, or `escape` when the box is closed
// with Esc or by the window manager.
int Ask(const QString& text, const QStringList& buttons, int escape);

// A warning with its own title (the factory pass phrase's, for one).
void ShowWarning(std::string_view utf8Title, std::string_view utf8Text);

}  // namespace pelq::qt
