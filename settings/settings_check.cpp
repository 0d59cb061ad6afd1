#include "settings/settings_check.h"

#include <string>

namespace pelq {

bool IsFactoryPassPhrase(std::string_view pass) noexcept { return pass == kFactoryPassPhrase; }

bool HasControlCharacter(std::string_view set) noexcept {
    for (const char c : set) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

std::optional<std::string_view> FirstFailedCheck(const PassSettings& s) {
    // Lengths are counted in bytes: two double-byte characters make four.
    if (s.pass.size() < 4) return kMsgPassTooShort;
    if (s.r == CharMode::Select && !(s.C21 || s.C22 || s.C23 || s.C24)) return kMsgSelectNone;
    if (s.r == CharMode::Order && s.E3.size() < 4) return kMsgOrderTooShort;
    // A line break or NUL has the save's own message (kMsgNotStorable).
    if (HasControlCharacter(s.E3) && s.E3.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
        return kMsgOrderHasControl;
    }
    return std::nullopt;
}

}  // namespace pelq
