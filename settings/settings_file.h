#pragma once
// pass.ini: the ten settings in section [PelqPass], the pass phrase stored as
// Base64 of its blank-filled, complemented bytes (never in clear).
#include <filesystem>
#include <functional>
#include <string_view>

#include "derive/kigou.h"
#include "platform/cp932.h"
#include "platform/i18n.h"
#include "settings/setting_keys.h"

namespace pelq {

// How exported fields are quoted (settings key `quote`).
enum class QuoteMode : int { NoQuote = 1, DoubleQuote = 2, SingleQuote = 3 };

inline constexpr std::string_view IniFileName = "pass.ini";
inline constexpr std::string_view kSettingsSection = "PelqPass";

// The ten settings, in the order their keys are written; each starts at its
// key's default.
struct PassSettings {
    Bytes pass;  // pass phrase in clear; empty: none set
    int len = KeyOf(SettingId::len).def;
    QuoteMode quote = static_cast<QuoteMode>(KeyOf(SettingId::quote).def);
    CharMode r = static_cast<CharMode>(KeyOf(SettingId::r).def);
    bool C1 = KeyOf(SettingId::C1).def != 0;
    bool C21 = KeyOf(SettingId::C21).def != 0;
    bool C22 = KeyOf(SettingId::C22).def != 0;
    bool C23 = KeyOf(SettingId::C23).def != 0;
    bool C24 = KeyOf(SettingId::C24).def != 0;
    Bytes E3 = Bytes(KeyOf(SettingId::E3).defText);

    bool operator==(const PassSettings&) const = default;
};

// The field of a key: as an integer for Number, Choice and Flag keys, as
// bytes for the pass phrase and Text keys. Throw pelq::Error for a key of
// the other sort.
int NumberOf(const PassSettings& s, SettingId id);
void SetNumber(PassSettings& s, SettingId id, int value);
const Bytes& TextOf(const PassSettings& s, SettingId id);
Bytes& TextOf(PassSettings& s, SettingId id);

CharSetChoice ChoiceOf(const PassSettings& s);

// folder / "pass.ini" (where the folder is: settings/settings_location.h).
std::filesystem::path SettingsFilePath(const std::filesystem::path& folder);

// Reads the file; a missing file or key gives the defaults, values are brought
// into range as the key table says. Throws pelq::Error for an undecodable
// pass value ("Uneven size in DecodeToStream.") and for a file that exists
// but cannot be read (more than 64 MiB included).
PassSettings ReadSettingsFile(const std::filesystem::path& iniPath);

// The file's content after the ten writes, other lines unchanged.
Bytes ApplySettings(Bytes oldContent, const PassSettings& s);

// A key's value holds a line break or NUL, which no INI line can hold.
inline constexpr std::string_view kMsgNotStorable =
    N_("{key} cannot be saved: its value holds a line break or a NUL character");

// Applies the ten writes to the file's current content and replaces the
// file in one step (a new file is owner-only), under the exclusive lock that
// every save of the file takes (a lock file beside it; a save that cannot
// take it within a few seconds fails). Throws pelq::Error
// "<path> に書き込めません (<reason>)"; the old file then stays byte for byte.
void WriteSettingsFile(const std::filesystem::path& iniPath, const PassSettings& s);

// Under the same lock: reads the file's current settings, lets `change`
// edit them and writes the result, so that no concurrent save is lost.
// Whatever `change` throws passes on, and nothing is written.
void UpdateSettingsFile(const std::filesystem::path& iniPath, const std::function<void(PassSettings&)>& change);

// Stored form: fill with blanks to 33 characters, complement, Base64.
Bytes EncodePassPhrase(std::string_view passPhrase);
// Inverse; throws pelq::Error "Uneven size in DecodeToStream.". Bytes of
// 0x20 or less are removed from both ends of the result.
Bytes DecodePassPhrase(std::string_view stored);

}  // namespace pelq
