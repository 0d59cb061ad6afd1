#pragma once
// The program's three kinds of message box, with a hook that lets tests
// record them instead of blocking on a modal box.
#include <functional>
#include <string_view>

#include <QString>

namespace pelq::qt {

enum class MessageKind {
    ErrorReport,     // an error ended a handler: error icon, OK, the application's title
    CheckMessage,    // a failed input check: no icon, OK, the application's title
    FactoryWarning,  // "注意": warning icon, OK; never stops the action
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

QString ApplicationTitle();

void ShowErrorReport(const QString& text);
void ShowCheckMessage(std::string_view utf8Text);
void ShowCheckMessage(const QString& text);

// The text as a box shows it: CR LF as one line break, a line break after
// every sentence that more text follows, and the bracketed reason after a
// head ending in "ません" on a line of its own.
QString WithSentenceBreaks(const QString& text);
void ShowFactoryWarning();

}  // namespace pelq::qt
