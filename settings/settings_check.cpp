#include "settings/settings_check.h"

namespace pelq {

bool IsFactoryPassPhrase(std::string_view pass) noexcept {
    return pass == kFactoryPassPhrase;
}

std::optional<std::string_view> FirstFailedCheck(const PassSettings& s) {
    // Lengths are counted in bytes: two double-byte characters make four.
    if (s.pass.size() < 4) return kMsgPassTooShort;
    if (s.r == CharMode::Select && !(s.C21 || s.C22 || s.C23 || s.C24)) return kMsgSelectNone;
    if (s.r == CharMode::Order && s.E3.size() < 4) return kMsgOrderTooShort;
    return std::nullopt;
}

}  // namespace pelq
