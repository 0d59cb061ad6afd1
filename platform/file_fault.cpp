/*
 * Throws a FileFault's reason as a pelq::Error, with code 0 as the mark of a refusal.
 */
#include "platform/file_fault.h"

#include <cerrno>

#include "platform/error.h"

namespace pelq {

void FileFault::Raise(const std::string& head) const {
    if (code_ != 0) throw SystemError(head, code_);
    throw Error(head + " (" + refusal_ + ")");
}

void ThrowErrno() { throw FileFault(errno); }

}  // namespace pelq
