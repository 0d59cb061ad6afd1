#pragma once
// The checks that confirming the settings makes, in their order, with their
// texts (UTF-8), and the warning about the factory pass phrase. Shared by the
// settings dialog and `pelqpg settings --set`.
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_file.h"

namespace pelq {

inline constexpr std::string_view kFactoryPassPhrase = "Factory";

inline constexpr std::string_view kFactoryWarningTitle = "注意";
inline constexpr std::string_view kFactoryWarningText =
    "パスフレーズがデフォルトのままです。\r\n再設定することを強く推奨します。";

inline constexpr std::string_view kMsgPassTooShort = "パスフレーズは４文字以上で設定してください";
inline constexpr std::string_view kMsgSelectNone = "「選択」内にチェックしてください";
inline constexpr std::string_view kMsgOrderTooShort = "指定文字を４文字以上入力してください";
// A TAB or other control character in the set would come out as a gap in
// the password and break the exports' fields.
inline constexpr std::string_view kMsgOrderHasControl = "使用文字指定に制御文字（TAB など）は使えません";

// True when `set` holds a control character (bytes 0x00-0x1F and 0x7F; no
// CP932 trail byte is below 0x40, so a byte test finds only characters).
bool HasControlCharacter(std::string_view set) noexcept;

// Exactly "Factory", letter case included.
bool IsFactoryPassPhrase(std::string_view pass) noexcept;

// The message of the first check that fails, or nullopt when all pass.
// (The factory warning is not a check: it never stops a save.)
std::optional<std::string_view> FirstFailedCheck(const PassSettings& s);

}  // namespace pelq
