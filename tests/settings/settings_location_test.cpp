/*
 * Tests how the path of the settings file is chosen and how its folder is made ready before a
 * save. A SettingsPlace holds the layout and the candidate folders. Most tests build one by hand,
 * so the path rules run without touching the real environment, while the PlaceFor tests set
 * environment variables and check what is picked up. DefaultSettingsPath turns a place into a
 * path, and SettingsPath puts an explicit file ahead of it. The last group calls
 * PrepareSettingsFolder on a temporary folder and checks which folders appear and with what modes.
 */
#include "settings/settings_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/exepath.h"
#include "settings/settings_file.h"
#include "tests/support/settings_printer.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

namespace fs = std::filesystem;
using test::ModeOf;

SettingsPlace Installed(std::string xdg, std::string home) {
    return SettingsPlace{SettingsLayout::Installed, {}, std::move(xdg), std::move(home)};
}

// ---- the default file ----

struct DefaultCase {
    const char* name;
    SettingsPlace place;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DefaultCase. Without it, a failure would dump the raw bytes of the struct.
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultPathTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(DefaultPathTest, Is) {
    EXPECT_EQ(DefaultSettingsPath(GetParam().place), fs::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultPathTest,
    testing::Values(DefaultCase{"PortableBesideTheExecutable",
                                {SettingsLayout::Portable, "/opt/pelq", "/x", "/home/u"},
                                "/opt/pelq/pass.ini"},
                    DefaultCase{"InstalledInXdgConfigHome", Installed("/srv/conf", "/home/u"),
                                "/srv/conf/pelqpg/pass.ini"},
                    DefaultCase{"InstalledXdgWithTrailingSlash", Installed("/srv/conf/", "/home/u"),
                                "/srv/conf/pelqpg/pass.ini"},
                    DefaultCase{"InstalledXdgUnsetGivesDotConfig", Installed("", "/home/u"),
                                "/home/u/.config/pelqpg/pass.ini"},
                    DefaultCase{"InstalledRelativeXdgIsIgnored", Installed("conf", "/home/u"),
                                "/home/u/.config/pelqpg/pass.ini"},
                    DefaultCase{"InstalledDotRelativeXdgIsIgnored", Installed("./conf", "/home/u"),
                                "/home/u/.config/pelqpg/pass.ini"},
                    DefaultCase{"InstalledXdgNeedsNoHome", Installed("/srv/conf", ""),
                                "/srv/conf/pelqpg/pass.ini"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(DefaultPath, InstalledWithoutAnyAbsoluteFolderFailsClearly) {
    // The second place has both folders set but relative, so it must fail just as the empty one
    // does.
    for (const SettingsPlace& place : {Installed("", ""), Installed("conf", "home/u")}) {
        const std::string message = test::MessageOf([&] { DefaultSettingsPath(place); });
        EXPECT_NE(message.find("cannot tell where the settings file is"), std::string::npos) << message;
    }
}

TEST(DefaultPath, ThisPortableBuildKeepsItBesideTheProgram) {
    // A fatal check, because the path expected below holds only for a portable build.
    ASSERT_EQ(BuildLayout(), SettingsLayout::Portable);
    EXPECT_EQ(SettingsPath(std::nullopt), ExecutableDir() / "pass.ini");
}

// ---- --ini FILE ----

TEST(IniOption, WinsInEveryLayoutAndIsMadeAbsolute) {
    const fs::path cwd = fs::current_path();
    // The last place has no usable folder and would make the default path fail, so it shows that
    // an explicit file is taken without working out the default.
    for (const SettingsPlace& place : {SettingsPlace{SettingsLayout::Portable, "/opt/pelq", "", ""},
                                       Installed("/srv/conf", "/home/u"), Installed("", "")}) {
        EXPECT_EQ(SettingsPath(fs::path("/etc/org/key.ini"), place), fs::path("/etc/org/key.ini"));
        EXPECT_EQ(SettingsPath(fs::path("org/key.ini"), place), cwd / "org/key.ini");
    }
    EXPECT_EQ(SettingsPath(fs::path("key.ini")), cwd / "key.ini");
}

// ---- what the running program contributes ----

class ScopedEnv {
public:
    // A null value unsets the variable. The old value is copied before setenv, which may
    // invalidate the pointer getenv returned. Only the pointer to the name is kept, so the name
    // must outlive this object; the callers pass literals.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // A variable that was set but empty comes back empty, not unset, because the optional tells
    // the two apart.
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly over a newer value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PlaceFor, InstalledTakesTheEnvironment) {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
    ScopedEnv home("HOME", "/home/someone");
    const SettingsPlace place = PlaceFor(SettingsLayout::Installed);
    EXPECT_EQ(place.xdgConfigHome, "/srv/conf");
    EXPECT_EQ(place.home, "/home/someone");
    EXPECT_EQ(SettingsPath(std::nullopt, place), fs::path("/srv/conf/pelqpg/pass.ini"));
}

TEST(PlaceFor, InstalledWithoutHomeAsksThePasswordDatabase) {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    std::optional<std::string> databaseHome;
    // getpwuid returns storage that later calls may overwrite, so the folder is copied into a
    // string at once.
    if (const passwd* entry = ::getpwuid(::getuid())) databaseHome = entry->pw_dir;
    ASSERT_TRUE(databaseHome) << "no password database entry for this user";
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        ScopedEnv home("HOME", value);
        EXPECT_EQ(DefaultSettingsPath(PlaceFor(SettingsLayout::Installed)),
                  fs::path(*databaseHome) / ".config/pelqpg/pass.ini")
            << (value ? value : "(unset)");
    }
}

TEST(PlaceFor, PortableTakesTheExecutablesFolderOnly) {
    // A usable XDG folder is set on purpose: the portable layout must ignore it.
    ScopedEnv xdg("XDG_CONFIG_HOME", "/srv/conf");
    EXPECT_EQ(DefaultSettingsPath(PlaceFor(SettingsLayout::Portable)), ExecutableDir() / "pass.ini");
}

// ---- the folder before a save ----

class SettingsFolderTest : public testing::Test {
protected:
    // A umask that would leave new folders and files readable by others.
    SettingsFolderTest() : oldMask_(::umask(022)) {}
    // The umask belongs to the whole process, so it would leak into later tests if not put back.
    ~SettingsFolderTest() override { ::umask(oldMask_); }

    test::TempDir dir_;
    // Declared after dir_, so the temporary folder is created before the constructor changes the
    // umask.
    mode_t oldMask_;
};

// Under umask 022 the usual creation modes 0777 and 0666 would give 0755 and 0644, so 0700 and
// 0600 show that narrower modes were asked for.
TEST_F(SettingsFolderTest, InstalledCreatesOwnerOnlyFoldersAndTheFileIsOwnerOnly) {
    const fs::path configHome = dir_ / "a" / "b";  // neither exists yet
    const SettingsPlace place = Installed(configHome.string(), "/nonexistent");
    const fs::path ini = SettingsPath(std::nullopt, place);

    PrepareSettingsFolder(ini, place);
    WriteSettingsFile(ini, PassSettings{});

    EXPECT_EQ(ModeOf(dir_ / "a"), 0700u);
    EXPECT_EQ(ModeOf(configHome), 0700u);
    EXPECT_EQ(ModeOf(configHome / "pelqpg"), 0700u);
    EXPECT_EQ(ModeOf(ini), 0600u);
    EXPECT_EQ(ReadSettingsFile(ini), PassSettings{});
}

TEST_F(SettingsFolderTest, InstalledLeavesFoldersThatExistAsTheyAre) {
    // chmod is not subject to the umask, so the starting modes are exact. Both differ from 0700,
    // which makes any tightening of an existing folder visible.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    fs::create_directory(dir_ / "pelqpg");
    ASSERT_EQ(::chmod((dir_ / "pelqpg").c_str(), 0750), 0);
    const SettingsPlace place = Installed(dir_.path().string(), "");

    PrepareSettingsFolder(SettingsPath(std::nullopt, place), place);

    EXPECT_EQ(ModeOf(dir_.path()), 0755u);
    EXPECT_EQ(ModeOf(dir_ / "pelqpg"), 0750u);
}

TEST_F(SettingsFolderTest, OnlyTheInstalledDefaultFileGetsAFolder) {
    const fs::path configHome = dir_ / "conf";
    // The third case shares its parent folder with the default file, so matching on the folder
    // alone would wrongly create it.
    struct Case {
        const char* name;
        SettingsPlace place;
        fs::path ini;
    } cases[] = {
        {"portable", SettingsPlace{SettingsLayout::Portable, dir_ / "bin", configHome.string(), ""},
         dir_ / "bin" / "pass.ini"},
        {"installed --ini", Installed(configHome.string(), ""), dir_ / "org" / "key.ini"},
        {"installed, another file in the folder", Installed(configHome.string(), ""),
         configHome / "pelqpg" / "other.ini"},
    };
    for (const Case& c : cases) {
        PrepareSettingsFolder(c.ini, c.place);
        EXPECT_EQ(test::Listing(dir_.path()), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(SettingsFolderTest, AFolderThatCannotBeMadeIsNamed) {
    // A regular file blocks the path whatever the user's rights, so the failure also occurs when
    // the tests run as root.
    dir_.Put("conf", "a file where the folder belongs");
    const SettingsPlace place = Installed((dir_ / "conf").string(), "");
    const std::string message =
        test::MessageOf([&] { PrepareSettingsFolder(SettingsPath(std::nullopt, place), place); });
    // The match stops at the opening bracket, leaving the system's reason text unchecked.
    EXPECT_NE(message.find("cannot create " + (dir_ / "conf" / "pelqpg").string() + " ("), std::string::npos)
        << message;
}

}  // namespace
}  // namespace pelq
