// The pass phrase never leaves pelqpg: not in clear, not in its stored form,
// not in its complemented bytes, on any command's output or error, and the
// files that hold it or what it derives are created readable by their owner
// only, whatever the umask.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../cli/pelqpg_runner.h"
#include "fault_fs.h"
#include "platform/base64.h"
#include "settings/settings_file.h"

namespace pelq::faults {
namespace {

constexpr std::string_view kSecret = "Qx9-Pelq-Secret-7Kz";

// Runs with the given umask, as a user's shell would pass it on.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : old_(::umask(mask)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

class Secrets : public ::testing::Test {
protected:
    void SetUp() override {
        ini_ = (dir_ / "pass.ini").string();
        ids_ = (dir_ / "ids.txt").string();
        WriteBytes(ids_, "UserID1\r\n\r\n  UserID3  \r\n");
        // The ways the secret could show: as typed, stored, complemented.
        forms_ = {std::string(kSecret), "Qx9-Pelq", "Secret-7Kz", EncodePassPhrase(kSecret)};
        std::string complemented(kSecret);
        for (char& c : complemented) c = static_cast<char>(~static_cast<unsigned char>(c));
        forms_.push_back(complemented);
        forms_.push_back(Base64Encode(kSecret));
    }

    test::RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
        test::RunOptions options;
        options.input = input;
        test::RunResult r = test::RunPelqpg(args, options);
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        runs_.push_back({shown, r.out + r.err});
        return r;
    }

    void ExpectNoFormIn(const std::string& where, const std::string& text) {
        for (const std::string& form : forms_) {
            EXPECT_EQ(text.find(form), std::string::npos) << where << " shows " << form << ":\n" << text;
        }
    }

    TempDir dir_;
    std::string ini_, ids_;
    std::vector<std::string> forms_;
    std::vector<std::pair<std::string, std::string>> runs_;  // command line, all it printed
};

TEST_F(Secrets, NoCommandPrintsThePassPhraseInAnyForm) {
    {
        UmaskScope open(0);
        ASSERT_EQ(
            Run({"settings", "--ini", ini_, "--pass-stdin", "--set", "len=10"}, std::string(kSecret) + "\n")
                .status,
            0);
    }
    const std::string out = (dir_ / "out.csv").string();
    const std::string outTab = (dir_ / "out.tab").string();

    // Every command, as used.
    Run({"settings", "--ini", ini_});
    Run({"settings", "--ini", ini_, "--set", "len=12", "r=2", "C22=1"});
    Run({"settings", "--ini", ini_, "--pass-stdin", "--set", "quote=2"}, std::string(kSecret) + "\r\n");
    Run({"derive", "--ini", ini_, "UserID1", "", "\xe3\x81\x82"});
    Run({"batch", "--ini", ini_, ids_});
    Run({"batch", "--ini", ini_, "-"}, "UserID1\n");
    {
        UmaskScope open(0);
        ASSERT_EQ(Run({"batch", "--ini", ini_, "-o", out, ids_}).status, 0);
        ASSERT_EQ(Run({"batch", "--ini", ini_, "--quote", "single", "-o", outTab, ids_}).status, 0);
    }
    // Help.
    for (const char* command : {"derive", "settings", "batch"}) {
        Run({command, "--help"});
        Run({"help", command});
    }
    Run({"--help"});
    Run({});
    // Failures: checks, usage errors, files that cannot be read or written.
    Run({"settings", "--ini", ini_, "--set", "r=3", "E3=ab"});
    Run({"settings", "--ini", ini_, "--set", "quote=9"});
    Run({"settings", "--ini", ini_, "--set", "nokey=1"});
    Run({"settings", "--ini", ini_, "--pass-stdin"}, "abc\n");
    Run({"settings", "--ini", ini_, "--pass-stdin"}, "\xff\xfe\n");
    Run({"derive", "--ini", ini_});
    Run({"derive", "--ini", ini_, "\xff"});
    Run({"batch", "--ini", ini_, (dir_ / "missing.txt").string()});
    Run({"batch", "--ini", ini_, "-o", (dir_ / "no" / "such.csv").string(), ids_});
    Run({"batch", "--ini", ini_, "--jobs", "0", ids_});
    Run({"frobnicate"});
    // A file edited into an empty character set: the derivation's own error.
    const std::string edited = (dir_ / "edited.ini").string();
    WriteBytes(edited, ReadBytes(ini_));
    {
        PassSettings s = ReadSettingsFile(edited);
        s.r = CharMode::Order;
        s.E3.clear();
        WriteSettingsFile(edited, s);
    }
    Run({"derive", "--ini", edited, "UserID1"});
    Run({"batch", "--ini", edited, ids_});

    ASSERT_GE(runs_.size(), 30u);
    for (const auto& [command, printed] : runs_) ExpectNoFormIn("pelqpg " + command, printed);

    // The files: the settings hold only the stored form; the exports only IDs
    // and passwords; all of them are owner-only although the umask was 0.
    const std::string stored = ReadBytes(ini_);
    EXPECT_NE(stored.find("pass=" + EncodePassPhrase(kSecret) + "\r\n"), std::string::npos) << stored;
    for (const std::string& form : {forms_[0], forms_[4], forms_[5]})
        EXPECT_EQ(stored.find(form), std::string::npos);
    for (const std::string& file : {out, outTab}) ExpectNoFormIn(file, ReadBytes(file));
    EXPECT_EQ(ModeOf(ini_), 0600u);
    EXPECT_EQ(ModeOf(out), 0600u);
    EXPECT_EQ(ModeOf(outTab), 0600u);
}

// Replacing pass.ini keeps it owner-only; a save never widens it.
TEST_F(Secrets, SavedSettingsStayOwnerOnly) {
    UmaskScope open(0);
    ASSERT_EQ(Run({"settings", "--ini", ini_, "--pass-stdin"}, std::string(kSecret) + "\n").status, 0);
    ASSERT_EQ(ModeOf(ini_), 0600u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Run({"settings", "--ini", ini_, "--set", "len=" + std::to_string(10 + i)}).status, 0);
        EXPECT_EQ(ModeOf(ini_), 0600u);
    }
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"ids.txt", "pass.ini"}));
}

}  // namespace
}  // namespace pelq::faults
