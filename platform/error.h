#pragma once
// The exception types of the core. Front ends catch them (and std::exception)
// at their event or command boundary and show what() to the user.
//
// Messages are UTF-8 text: they carry native file paths and the system's
// reason, and they are read by people, not stored. Everything the core
// computes or stores is CP932 bytes; only messages are Unicode.
#include <stdexcept>
#include <string>
#include <string_view>

namespace pelq {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failed system call: what() is Head() followed by the reason for Code()
// (an errno value) in brackets, "<head> (<reason>)" in English, in the
// user's language as the catalogue words it ("<head>（<reason>）").
class SystemError : public Error {
public:
    SystemError(std::string head, int code);
    const std::string& Head() const noexcept { return head_; }
    int Code() const noexcept { return code_; }

private:
    std::string head_;
    int code_;
};

// The reason for an errno value in the user's language: the catalogue's
// wording of the reasons a file's read or write can meet, else the
// system's own text (in English where the catalogue has no translation).
std::string SystemReason(int code);

// `text` with every control character written as an escape: C0 and DEL as
// \x1b, C1 (U+0080 to U+009F) as \u009b, the bidirectional formatting
// characters (U+202E and its kin) as \u202e, and each byte that is no part
// of a well-formed UTF-8 character (a lone 0x9b, an overlong form, a
// surrogate) as \x9b. Names and IDs from outside go into messages through
// it, so that none can move the cursor, retitle the window, clear the
// screen or turn around the text of whoever reads the message.
std::string Printable(std::string_view text);

}  // namespace pelq
