#include "platform/error.h"

#include <cstring>
#include <utility>

namespace pelq {

std::string SystemReason(int code) {
    char buf[256];
    // GNU strerror_r: returns the text, which may or may not be in buf.
    return strerror_r(code, buf, sizeof buf);
}

SystemError::SystemError(std::string head, int code)
    : Error(head + " (" + SystemReason(code) + ")"), head_(std::move(head)), code_(code) {}

}  // namespace pelq
