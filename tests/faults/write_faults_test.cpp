// Saving the settings and exporting when the system refuses the write: a
// folder that cannot be written, a file that cannot be replaced (held by a
// mount, a folder in its place, read-only), a file system that is full (at
// once, or part way through a long export). Every
// save must fail with a message naming the file and the system's reason,
// leave the old file byte for byte and no temporary file, and succeed once
// the fault is gone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../cli/pelqpg_runner.h"
#include "fault_fs.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "platform/error.h"
#include "settings/settings_file.h"
#include "tests/support/batch_expect.h"

namespace pelq::faults {
namespace {

enum class Op { SaveSettings, Export, CliSettings, CliBatch };
enum class Fault {
    ReadOnlyFolder,
    ReadOnlyFile,
    FullFileSystem,
    FullPartWay,
    TargetIsMountPoint,
    TargetIsFolder
};

struct Case {
    Op op;
    Fault fault;
};

constexpr std::pair<Op, const char*> kOps[] = {{Op::SaveSettings, "SaveSettings"},
                                               {Op::Export, "Export"},
                                               {Op::CliSettings, "CliSettings"},
                                               {Op::CliBatch, "CliBatch"}};
constexpr std::pair<Fault, const char*> kFaults[] = {
    {Fault::ReadOnlyFolder, "ReadOnlyFolder"},         {Fault::ReadOnlyFile, "ReadOnlyFile"},
    {Fault::FullFileSystem, "FullFileSystem"},         {Fault::FullPartWay, "FullPartWay"},
    {Fault::TargetIsMountPoint, "TargetIsMountPoint"}, {Fault::TargetIsFolder, "TargetIsFolder"}};

std::string NameOf(const Case& c) {
    std::string name;
    for (const auto& [op, text] : kOps)
        if (op == c.op) name = text;
    for (const auto& [fault, text] : kFaults)
        if (fault == c.fault) name += std::string("_") + text;
    return name;
}

void PrintTo(const Case& c, std::ostream* os) { *os << NameOf(c); }

bool IsCli(Op op) { return op == Op::CliSettings || op == Op::CliBatch; }
bool IsSettings(Op op) { return op == Op::SaveSettings || op == Op::CliSettings; }

PassSettings OldSettings() {
    PassSettings s;
    s.pass = "old common key";
    s.len = 8;
    return s;
}

PassSettings NewSettings() {
    PassSettings s = OldSettings();
    s.len = 12;
    s.r = CharMode::Select;
    s.C22 = true;
    return s;
}

// Enough rows that their export is larger than the small file system.
constexpr int kManyRows = 6000;

std::vector<Bytes> Ids(int n) {
    std::vector<Bytes> ids;
    for (int i = 0; i < n; ++i) ids.push_back("UserID" + std::to_string(100000 + i));
    return ids;
}

std::string IdFileText(int n) {
    std::string text;
    for (const Bytes& id : Ids(n)) text += id + "\r\n";
    return text;
}

// What the save or export reported; nullopt when it succeeded.
struct Outcome {
    std::optional<std::string> error;
};

class WriteFault : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        const Case& c = GetParam();
        dir_ = scratch_ / "dir";
        outside_ = scratch_ / "outside";
        fs::create_directory(dir_);
        fs::create_directory(outside_);
        target_ = dir_ / (IsSettings(c.op) ? "pass.ini" : "class1.csv");
        const int rows = c.fault == Fault::FullPartWay ? kManyRows : 3;

        oldBytes_ = IsSettings(c.op) ? ApplySettings("", OldSettings())
                                     : test::ExportOf(test::RowsOf(Ids(2), "old", 8, "abc"), "", ',');
        // The batch command reads its settings and IDs from outside the faulty folder.
        WriteSettingsFile(outside_ / "pass.ini", OldSettings());
        WriteBytes(outside_ / "ids.txt", IdFileText(rows));
        rows_ = test::RowsOf(Ids(rows), "new common key", 10, "xyz");

        const bool mount = MountAllowed();
        switch (c.fault) {
        case Fault::ReadOnlyFolder:
            if (mount) {
                tmpfs_ = std::make_unique<Tmpfs>(dir_, 64 * 1024);
                WriteBytes(target_, oldBytes_);
                tmpfs_->Remount(true);
                reason_ = EROFS;
            } else if (::geteuid() != 0) {
                WriteBytes(target_, oldBytes_);
                fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
                readOnlyByMode_ = true;
                reason_ = EACCES;
            } else {
                GTEST_SKIP() << "root ignores permission bits, and mounting a read-only file system "
                                "is not allowed here";
            }
            break;
        case Fault::ReadOnlyFile:
            // Only permission bits protect it, and they do not stop root.
            if (::geteuid() == 0) GTEST_SKIP() << "root may replace a read-only file";
            WriteBytes(target_, oldBytes_);
            fs::permissions(target_, fs::perms::owner_read | fs::perms::group_read);
            reason_ = EACCES;
            break;
        case Fault::FullFileSystem:
        case Fault::FullPartWay:
            if (mount) {
                tmpfs_ = std::make_unique<Tmpfs>(dir_, 64 * 1024);
                WriteBytes(target_, oldBytes_);
                if (c.fault == Fault::FullFileSystem) tmpfs_->FillUp("filler");
                reason_ = ENOSPC;
            } else if (!IsCli(c.op)) {
                // The injected failure: no file may grow beyond a few bytes (or pages).
                WriteBytes(target_, oldBytes_);
                limit_ = std::make_unique<FileSizeLimit>(c.fault == Fault::FullFileSystem ? 16 : 16 * 1024);
                reason_ = EFBIG;
            } else {
                GTEST_SKIP() << "mounting is not allowed here, and a file size limit would also cut the "
                                "command's own output files";
            }
            break;
        case Fault::TargetIsMountPoint:
            if (!mount) GTEST_SKIP() << "mounting is not allowed here";
            WriteBytes(outside_ / "held", oldBytes_);
            WriteBytes(target_, "");
            bind_ = std::make_unique<BindMount>(outside_ / "held", target_);
            reason_ = EBUSY;
            break;
        case Fault::TargetIsFolder:
            fs::create_directory(target_);
            WriteBytes(target_ / "keep.txt", oldBytes_);
            reason_ = EISDIR;
            break;
        }
        listing_ = Listing(dir_);
    }

    void TearDown() override {
        limit_.reset();
        bind_.reset();
        tmpfs_.reset();
        if (readOnlyByMode_) fs::permissions(dir_, fs::perms::owner_all);
    }

    // The old content as the fault left it: the file, or the folder's file.
    std::string OldContentNow() const {
        return ReadBytes(GetParam().fault == Fault::TargetIsFolder ? target_ / "keep.txt" : target_);
    }

    Outcome Save() {
        const Case& c = GetParam();
        switch (c.op) {
        case Op::SaveSettings: try { WriteSettingsFile(target_, NewSettings());
            } catch (const Error& e) {
                return {e.what()};
            }
            return {};
        case Op::Export: try { WriteExportFile(target_, rows_, "\"", ',');
            } catch (const Error& e) {
                return {e.what()};
            }
            return {};
        case Op::CliSettings:
            return Cli({"settings", "--ini", target_.string(), "--set", "len=12", "r=2", "C22=1"});
        case Op::CliBatch:
            return Cli({"batch", "--ini", (outside_ / "pass.ini").string(), "--quote", "double", "-o",
                        target_.string(), (outside_ / "ids.txt").string()});
        }
        return {};
    }

    Outcome Cli(const std::vector<std::string>& args) {
        const test::RunResult r = test::RunPelqpg(args);
        if (r.status == 0) return {};
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(r.err.rfind("pelqpg: ", 0), 0u) << r.err;
        return {r.err};
    }

    // The bytes a successful save must leave.
    std::string Expected() const {
        switch (GetParam().op) {
        case Op::SaveSettings:
        case Op::CliSettings: return ApplySettings(oldBytes_, NewSettings());
        case Op::Export: return test::ExportOf(rows_, "\"", ',');
        case Op::CliBatch: {
            const PassSettings s = OldSettings();
            return test::ExportOf(
                test::RowsOf(Ids(static_cast<int>(rows_.size())), s.pass, s.len, BuildCharSet(ChoiceOf(s))),
                "\"", ',');
        }
        }
        return {};
    }

    // Takes the fault away.
    void Heal() {
        limit_.reset();
        if (tmpfs_ && GetParam().fault == Fault::ReadOnlyFolder) tmpfs_->Remount(false);
        if (tmpfs_ && GetParam().fault == Fault::FullFileSystem) fs::remove(dir_ / "filler");
        if (tmpfs_ && GetParam().fault == Fault::FullPartWay) tmpfs_->Remount(false, 4 * 1024 * 1024);
        if (readOnlyByMode_) fs::permissions(dir_, fs::perms::owner_all);
        if (GetParam().fault == Fault::ReadOnlyFile) {
            fs::permissions(target_, fs::perms::owner_write, fs::perm_options::add);
        }
        if (bind_) {
            // The file that was held is an ordinary file again, with the old content.
            bind_->Release();
            WriteBytes(target_, oldBytes_);
        }
        if (GetParam().fault == Fault::TargetIsFolder) {
            // The folder moved away and the old file put back in its place.
            fs::remove_all(target_);
            WriteBytes(target_, oldBytes_);
            listing_ = Listing(dir_);
        }
    }

    TempDir scratch_;
    fs::path dir_, outside_, target_;
    std::string oldBytes_;
    std::vector<IdRow> rows_;
    std::vector<std::string> listing_;
    int reason_ = 0;
    std::unique_ptr<Tmpfs> tmpfs_;
    std::unique_ptr<BindMount> bind_;
    std::unique_ptr<FileSizeLimit> limit_;
    bool readOnlyByMode_ = false;
};

TEST_P(WriteFault, FailsNamingFileAndReasonAndLeavesTheOldFile) {
    const Outcome out = Save();
    limit_.reset();
    ASSERT_TRUE(out.error.has_value()) << "the save succeeded despite the fault";
    EXPECT_NE(out.error->find(target_.string()), std::string::npos) << *out.error;
    EXPECT_NE(out.error->find(Reason(reason_)), std::string::npos)
        << *out.error << "\nwanted: " << Reason(reason_);
    EXPECT_EQ(OldContentNow(), oldBytes_);
    EXPECT_EQ(Listing(dir_), listing_) << "a temporary file was left behind";
    if (GetParam().fault == Fault::TargetIsFolder) {
        EXPECT_EQ(Listing(target_), std::vector<std::string>{"keep.txt"});
    }
}

TEST_P(WriteFault, SucceedsOnceTheFaultIsGone) {
    ASSERT_TRUE(Save().error.has_value());
    Heal();
    const Outcome out = Save();
    ASSERT_FALSE(out.error.has_value()) << *out.error;
    EXPECT_EQ(ReadBytes(target_), Expected());
    std::vector<std::string> names = Listing(dir_);
    std::erase(names, "filler");
    std::vector<std::string> before = listing_;
    std::erase(before, "filler");
    EXPECT_EQ(names, before) << "a temporary file was left behind";
}

// Every writer under every fault, but for a disk filling up part way, which
// only a long export reaches (a settings file is written in one piece).
std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const auto& [op, opName] : kOps) {
        for (const auto& [fault, faultName] : kFaults) {
            if (fault == Fault::FullPartWay && IsSettings(op)) continue;
            cases.push_back({op, fault});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFault, ::testing::ValuesIn(AllCases()),
                         [](const auto& tc) { return NameOf(tc.param); });

}  // namespace
}  // namespace pelq::faults
