#include "platform/qt/system_reason.h"

#include "platform/error.h"
#include "platform/qt/qt_text.h"

namespace pelq::qt {

// The core words the reasons (platform/error.cpp) through the catalogue,
// which the program holds at Japanese.
QString ReasonText(int code) { return FromUtf8(SystemReason(code)); }

QString SystemErrorText(const SystemError& error) {
    return FromUtf8(error.Head()) + QStringLiteral("（") + ReasonText(error.Code()) + QStringLiteral("）");
}

}  // namespace pelq::qt
