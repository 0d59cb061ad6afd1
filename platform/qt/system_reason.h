#pragma once
// The system's reasons in the desktop program's error reports, in Japanese
// as the rest of its windows (through the core's catalogue, which the
// program holds at Japanese whatever the locale).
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
