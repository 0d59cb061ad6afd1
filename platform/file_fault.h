#pragma once
// Why a step with a file failed, inside the platform layer: the system's
// errno, or a refusal of this program's own, worded for the user. The
// writer and the reader turn it into the pelq::Error the user sees.
#include <string>
#include <utility>

namespace pelq {

class FileFault {
public:
    explicit FileFault(int code) : code_(code) {}
    explicit FileFault(std::string refusal) : refusal_(std::move(refusal)) {}

    int Code() const noexcept { return code_; }  // 0 for a refusal
    const std::string& Refusal() const noexcept { return refusal_; }

    // "<head> (<reason>)": a pelq::SystemError for an errno, else a pelq::Error.
    [[noreturn]] void Raise(const std::string& head) const;

private:
    int code_ = 0;
    std::string refusal_;
};

// The errno of the call that just failed, as a FileFault.
[[noreturn]] void ThrowErrno();

}  // namespace pelq
