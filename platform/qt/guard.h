#pragma once
// The boundary of every event handler: no exception may leave a handler into
// Qt's event loop. An error ends the handler, its message is shown in the
// application's error report, and the program goes on.
#include <exception>
#include <utility>

namespace pelq::qt {

// Shows what() of an exception (pelq::Error and every std::exception), or a
// general message for anything else. Never throws.
void ReportException(std::exception_ptr error) noexcept;

template <class Handler>
void Guard(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportException(std::current_exception());
    }
}

}  // namespace pelq::qt
