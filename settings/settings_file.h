#pragma once
// pass.ini: the ten settings in section [PelqPass], the pass phrase stored as
// Base64 of its blank-filled, complemented bytes (never in clear).
#include <filesystem>
#include <functional>
#include <string_view>

#include "derive/kigou.h"
#include "platform/cp932.h"

namespace pelq {

// How exported fields are quoted (settings key `quote`).
enum class QuoteMode : int { NoQuote = 1, DoubleQuote = 2, SingleQuote = 3 };

inline constexpr std::string_view IniFileName = "pass.ini";
inline constexpr std::string_view kSettingsSection = "PelqPass";
inline constexpr std::string_view kDefaultE3 = "2345678ACEFGHKRSUWXYZ";

// The ten settings, in the order their keys are written.
struct PassSettings {
    Bytes pass;        // pass phrase in clear; empty: none set
    int len = 8;       // 2..30
    QuoteMode quote = QuoteMode::NoQuote;
    CharMode r = CharMode::Original;
    bool C1 = false;
    bool C21 = true;
    bool C22 = false;
    bool C23 = true;
    bool C24 = false;
    Bytes E3 = Bytes(kDefaultE3);

    bool operator==(const PassSettings&) const = default;
};

CharSetChoice ChoiceOf(const PassSettings& s);

// exeDir / "pass.ini".
std::filesystem::path SettingsFilePath(const std::filesystem::path& exeDir);

// Reads the file; a missing file or key gives the defaults, values are brought
// into range as the key table says. Throws pelq::Error for an undecodable
// pass value ("Uneven size in DecodeToStream.") and for a file that exists
// but cannot be read (more than 64 MiB included).
PassSettings ReadSettingsFile(const std::filesystem::path& iniPath);

// The file's content after the ten writes, other lines unchanged.
Bytes ApplySettings(Bytes oldContent, const PassSettings& s);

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
