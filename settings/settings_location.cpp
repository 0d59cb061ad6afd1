#include "settings/settings_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/exepath.h"
#include "platform/i18n.h"
#include "platform/fd.h"
#include "platform/file_fault.h"
#include "platform/path_walk.h"

namespace pelq {
namespace fs = std::filesystem;

namespace {

// The XDG base directory rule: a relative value is not a location.
std::optional<fs::path> AbsoluteOrNothing(const std::string& value) {
    if (value.empty() || value.front() != '/') return std::nullopt;
    return fs::path(value).lexically_normal();
}

std::optional<fs::path> UserSettingsFolder(const SettingsPlace& place) {
    std::optional<fs::path> configHome = AbsoluteOrNothing(place.xdgConfigHome);
    if (!configHome) {
        const std::optional<fs::path> home = AbsoluteOrNothing(place.home);
        if (!home) return std::nullopt;
        configHome = *home / ".config";
    }
    return *configHome / kSettingsFolderName;
}

std::string PasswordDatabaseHome() {
    std::vector<char> buf(4096);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int err = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found);
        if (err == ERANGE && buf.size() < (std::size_t{1} << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        return found != nullptr && found->pw_dir != nullptr ? std::string(found->pw_dir) : std::string();
    }
}

fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    return ec ? p : abs;
}

// mkdir for each missing folder from the root down; a new one is made
// owner-only whatever the umask. Each is made in the folder that the walk
// finds for its name (path_walk.h: a symlink or folder that another user
// planted in a shared folder on the way is refused, not followed), and its
// mode set on the very folder made.
void CreatePrivateFolders(const fs::path& folder) {
    fs::path at;
    for (const fs::path& part : folder) {
        at /= part;
        struct stat st {};
        if (::lstat(at.c_str(), &st) == 0) continue;  // there (a folder, or what a later step refuses)
        const std::string head = Format(_("cannot create {folder}"), {{"folder", Printable(at.string())}});
        try {
            const PathEnd end = WalkPath(at);
            if (end.exists) continue;
            if (::mkdirat(end.dir.Get(), end.name.c_str(), 0700) != 0) {
                if (errno == EEXIST) continue;
                ThrowErrno();
            }
            const Fd made(OpenAt(end.dir.Get(), end.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
            if (!made || ::fchmod(made.Get(), 0700) != 0) ThrowErrno();
        } catch (const FileFault& fault) {
            fault.Raise(head);
        }
    }
}

}  // namespace

fs::path SettingsFilePath(const fs::path& folder) { return folder / IniFileName; }

SettingsLayout BuildLayout() {
#ifdef PELQ_INSTALLED_LAYOUT
    return SettingsLayout::Installed;
#else
    return SettingsLayout::Portable;
#endif
}

SettingsPlace PlaceFor(SettingsLayout layout) {
    SettingsPlace place;
    place.layout = layout;
    if (place.layout == SettingsLayout::Portable) {
        place.exeDir = ExecutableDir();
        return place;
    }
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) place.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        place.home = home;
    } else {
        place.home = PasswordDatabaseHome();
    }
    return place;
}

SettingsPlace CurrentSettingsPlace() { return PlaceFor(BuildLayout()); }

fs::path DefaultSettingsPath(const SettingsPlace& place) {
    if (place.layout == SettingsLayout::Portable) return SettingsFilePath(place.exeDir);
    const std::optional<fs::path> folder = UserSettingsFolder(place);
    if (!folder) {
        throw Error(_(
            "cannot tell where the settings file is (neither HOME nor XDG_CONFIG_HOME is an absolute path)"));
    }
    return SettingsFilePath(*folder);
}

fs::path SettingsPath(const std::optional<fs::path>& ini, const SettingsPlace& place) {
    return Absolute(ini ? *ini : DefaultSettingsPath(place));
}

fs::path SettingsPath(const std::optional<fs::path>& ini) {
    // --ini FILE needs nothing of the place (nor /proc, nor a home folder).
    return Absolute(ini ? *ini : DefaultSettingsPath(CurrentSettingsPlace()));
}

void PrepareSettingsFolder(const fs::path& iniPath, const SettingsPlace& place) {
    if (place.layout != SettingsLayout::Installed) return;
    const std::optional<fs::path> folder = UserSettingsFolder(place);
    if (!folder || SettingsFilePath(*folder) != iniPath.lexically_normal()) return;
    CreatePrivateFolders(*folder);
}

void PrepareSettingsFolder(const fs::path& iniPath) {
    if (BuildLayout() != SettingsLayout::Installed) return;
    PrepareSettingsFolder(iniPath, CurrentSettingsPlace());
}

}  // namespace pelq
