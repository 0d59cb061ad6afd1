#pragma once
// Where pass.ini lives, one rule for both programs so that they share the file.
//
// A portable build (the default of a source build: the build tree, a copied
// folder, `cmake --install` into a prefix the user owns) keeps pass.ini beside
// the executable. A build for installing into the system (the CMake option
// PELQ_INSTALLED_LAYOUT, which the Debian package turns on) gives each user a
// file of their own, $XDG_CONFIG_HOME/pelqpg/pass.ini, and never writes
// beside the executable. The file's content is the same in both layouts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelq {

enum class SettingsLayout { Portable, Installed };

// The settings file's name, in every layout.
inline constexpr std::string_view IniFileName = "pass.ini";

// folder / "pass.ini".
std::filesystem::path SettingsFilePath(const std::filesystem::path& folder);

// The per-user folder of the installed layout, under the config home.
inline constexpr std::string_view kSettingsFolderName = "pelqpg";

// What the rule looks at. CurrentSettingsPlace() gathers it from the running
// program; tests build their own.
struct SettingsPlace {
    SettingsLayout layout = SettingsLayout::Portable;
    std::filesystem::path exeDir;  // portable: the executable's folder
    std::string xdgConfigHome;     // installed: $XDG_CONFIG_HOME as set; "" when unset
    std::string home;              // installed: $HOME, else the user's home in the password database
};

// The layout this build was made for.
SettingsLayout BuildLayout();

// `layout` with what it needs from the running program: the executable's
// folder (portable) or XDG_CONFIG_HOME and the home folder (installed; HOME
// when absolute, else the password database's entry for this user).
SettingsPlace PlaceFor(SettingsLayout layout);

// PlaceFor(BuildLayout()).
SettingsPlace CurrentSettingsPlace();

// The file used when no other is named. Installed: $XDG_CONFIG_HOME/pelqpg/
// pass.ini, or ~/.config/pelqpg/pass.ini when the variable is unset, empty or
// not an absolute path. Throws pelq::Error when no home folder is known.
std::filesystem::path DefaultSettingsPath(const SettingsPlace& place);

// The settings file in use, as an absolute path: `ini` (--ini FILE) when
// given, else the default file.
std::filesystem::path SettingsPath(const std::optional<std::filesystem::path>& ini,
                                   const SettingsPlace& place);
std::filesystem::path SettingsPath(const std::optional<std::filesystem::path>& ini);

// Run by the settings writer before it saves `iniPath`. Installed layout:
// when `iniPath` is the default file, its missing folders are created
// owner-only (0700), parents included. Elsewhere nothing is created: the
// folder of a portable file or of --ini FILE must exist. Throws
// pelq::SystemError "cannot create <folder>".
void PrepareSettingsFolder(const std::filesystem::path& iniPath, const SettingsPlace& place);
void PrepareSettingsFolder(const std::filesystem::path& iniPath);

}  // namespace pelq
