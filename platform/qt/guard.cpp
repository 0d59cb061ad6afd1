#include "platform/qt/guard.h"

#include <cstdio>

#include "platform/error.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/system_reason.h"

namespace pelq::qt {

void ReportException(std::exception_ptr error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const SystemError& e) {  // the reason in Japanese
            ShowErrorReport(SystemErrorText(e));
        } catch (const std::exception& e) {  // pelq::Error among them
            ShowErrorReport(FromUtf8(e.what()));
        } catch (...) {
            ShowErrorReport(QStringLiteral("予期しないエラーが発生しました。"));
        }
    } catch (...) {
        // Showing the report failed too (out of memory): the last resort is
        // stderr, since nothing may leave a handler.
        std::fputs("Pelq_PG: an error could not be reported\n", stderr);
    }
}

}  // namespace pelq::qt
