#pragma once
// The one exception type of the core. Front ends catch it (and std::exception)
// at their event or command boundary and show what() to the user.
//
// Messages are UTF-8 text: they carry native file paths and the system's
// reason, and they are read by people, not stored. Everything the core
// computes or stores is CP932 bytes; only messages are Unicode.
#include <stdexcept>
#include <string>

namespace pelq {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pelq
