#pragma once
// The system's reasons in the desktop program's error reports, in Japanese
// as the rest of its windows. The command line keeps the locale's text.
#include <QString>

namespace pelq {
class SystemError;
}

namespace pelq::qt {

// The Japanese text for an errno value the program can meet, or the
// system's own text for any other.
QString ReasonText(int code);

// What an error report says of a failed system call: its head with the
// reason in brackets.
QString SystemErrorText(const SystemError& error);

}  // namespace pelq::qt
