#pragma once
// pass.ini: the ten settings in section [PelqPass], the pass phrase stored as
// Base64 of its blank-filled, complemented bytes (never in clear).
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/cp932.h"
#include "platform/i18n.h"
#include "settings/setting_keys.h"

namespace pelq {

inline constexpr std::string_view kSettingsSection = "PelqPass";

// The file's content as ReadSettingsFile reads it: "" for a missing file.
// Throws pelq::Error for a file that exists but cannot be read.
Bytes ReadSettingsContent(const std::filesystem::path& iniPath);
// The settings a file's content holds, as ReadSettingsFile gives them.
PassSettings ParseSettingsContent(Bytes content);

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
// "cannot write <path> (<reason>)"; the old file then stays byte for byte.
void WriteSettingsFile(const std::filesystem::path& iniPath, const PassSettings& s);

// WriteSettingsFile that, under the lock and before anything is written,
// hands the file's current content ("" for a missing file) to `check`;
// whatever `check` throws passes on, and nothing is written. Returns the
// content written.
Bytes WriteSettingsFileChecked(const std::filesystem::path& iniPath, const PassSettings& s,
                               const std::function<void(const Bytes& current)>& check);

// Under the same lock: reads the file's current settings, lets `change`
// edit them and writes the result, so that no concurrent save is lost.
// Whatever `change` throws passes on, and nothing is written.
void UpdateSettingsFile(const std::filesystem::path& iniPath,
                        const std::function<void(PassSettings&)>& change);

// Stored form: fill with blanks to 33 characters, complement, Base64.
Bytes EncodePassPhrase(std::string_view passPhrase);
// Inverse; throws pelq::Error "Uneven size in DecodeToStream.". Bytes of
// 0x20 or less are removed from both ends of the result.
Bytes DecodePassPhrase(std::string_view stored);

}  // namespace pelq
