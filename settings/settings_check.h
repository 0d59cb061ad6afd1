#pragma once
// The checks that confirming the settings makes, in their order, with their
// texts (English, for Translate()), and the warning about the factory pass
// phrase. Shared by the settings dialog and `pelqpg settings --set`.
#include <optional>
#include <string>
#include <string_view>

#include "platform/i18n.h"
#include "settings/settings_file.h"

namespace pelq {

inline constexpr std::string_view kFactoryPassPhrase = "Factory";

inline constexpr std::string_view kFactoryWarningTitle = N_("warning");
inline constexpr std::string_view kFactoryWarningText =
    N_("the pass phrase is still the factory one (\"Factory\").\nSetting a new one is strongly recommended.");

inline constexpr std::string_view kMsgPassTooShort = N_("the pass phrase must be 4 bytes or longer");
inline constexpr std::string_view kMsgSelectNone =
    N_("a selection (r=2) needs at least one group: set one of C21, C22, C23, C24 to 1");
inline constexpr std::string_view kMsgOrderTooShort =
    N_("your own characters (r=3) need at least 4 bytes in E3");
// A TAB or other control character in the set would come out as a gap in
// the password and break the exports' fields.
inline constexpr std::string_view kMsgOrderHasControl =
    N_("your own characters (E3) cannot hold a control character (a TAB, say)");

// True when `set` holds a control character (bytes 0x00-0x1F and 0x7F; no
// CP932 trail byte is below 0x40, so a byte test finds only characters).
bool HasControlCharacter(std::string_view set) noexcept;

// Exactly "Factory", letter case included.
bool IsFactoryPassPhrase(std::string_view pass) noexcept;

// The message of the first check that fails (one of the texts above, to be
// shown through Translate()), or nullopt when all pass.
// (The factory warning is not a check: it never stops a save.)
std::optional<std::string_view> FirstFailedCheck(const PassSettings& s);

}  // namespace pelq
