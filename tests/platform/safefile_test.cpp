/*
 * Checks reading a file whole, testing whether a path exists and replacing a file in one step,
 * using real files in a temporary folder. After a write, the tests compare the bytes, the
 * permission bits and the names in the folder, where a leftover temporary file would show up.
 * AtomicFileWriter takes its content in pieces and shows nothing at the target until Commit;
 * destroyed without it, it leaves the old file as it was. Targets that cannot be written share one
 * parameterized test.
 */
#include "platform/safefile.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/exepath.h"
#include "tests/support/temp_dir.h"

namespace pelq {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::MessageOf;
using test::ModeOf;

class SafeFileTest : public testing::Test {
protected:
    test::TempDir dir_;
};

TEST_F(SafeFileTest, ReadWholeFileKeepsEveryByte) {
    // The s suffix keeps the NUL as part of the string; read as a plain C string, the literal
    // would end after "b".
    const std::string bytes = "a\r\nb\0c\n\xFF"s + std::string(200000, 'x');
    dir_.Put("f", bytes);
    EXPECT_EQ(ReadWholeFile(dir_ / "f"), bytes);
    dir_.Put("empty", "");
    EXPECT_EQ(ReadWholeFile(dir_ / "empty"), "");
}

TEST_F(SafeFileTest, ReadWholeFileNamesPathAndReason) {
    const fs::path missing = dir_ / "missing.ini";
    const std::string msg = MessageOf([&] { ReadWholeFile(missing); });
    EXPECT_EQ(msg, missing.string() + std::string(kMsgCannotRead) + " (" + std::strerror(ENOENT) + ")");
    // Linux lets a folder be opened read-only and fails the read itself, so the reason is EISDIR
    // instead of ENOENT.
    const std::string dirMsg = MessageOf([&] { ReadWholeFile(dir_.path()); });
    EXPECT_EQ(dirMsg, dir_.path().string() + std::string(kMsgCannotRead) + " (" + std::strerror(EISDIR) + ")");
}

TEST_F(SafeFileTest, FileExists) {
    dir_.Put("f", "x");
    EXPECT_TRUE(FileExists(dir_ / "f"));
    EXPECT_TRUE(FileExists(dir_.path()));
    EXPECT_FALSE(FileExists(dir_ / "missing"));
    // A path that runs through a regular file must give false, not an exception.
    EXPECT_FALSE(FileExists(dir_ / "f" / "below a file"));
}

TEST_F(SafeFileTest, NewFileGetsExactlyTheModeAskedFor) {
    // With this mask a plain create would turn 0664 into 0644, so the check below holds only if
    // the mode is set regardless of the mask.
    const mode_t oldMask = ::umask(022);
    WriteFileAtomically(dir_ / "owner-only", "secret");
    WriteFileAtomically(dir_ / "shared", "text", 0664);
    ::umask(oldMask);
    EXPECT_EQ(ReadWholeFile(dir_ / "owner-only"), "secret");
    EXPECT_EQ(ModeOf(dir_ / "owner-only"), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "shared"), 0664u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"owner-only", "shared"}));
}

TEST_F(SafeFileTest, ReplacingKeepsTheExistingMode) {
    const fs::path target = dir_ / "pass.ini";
    test::WriteBytes(target, "a much longer old content that must leave no trace");
    // 0604 differs from the 0600 passed below, so it can only come from the old file.
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    WriteFileAtomically(target, "new", 0600);
    EXPECT_EQ(ReadWholeFile(target), "new");
    EXPECT_EQ(ModeOf(target), 0604u);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST_F(SafeFileTest, WritesThroughASymlink) {
    fs::create_directory(dir_ / "real");
    dir_.Put("real/pass.ini", "old");
    // The link text is relative and resolves from the folder that holds the link, not from the
    // working directory.
    fs::create_symlink("real/pass.ini", dir_ / "link.ini");
    WriteFileAtomically(dir_ / "link.ini", "new");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(ReadWholeFile(dir_ / "real" / "pass.ini"), "new");
}

struct FailCase {
    const char* what;
    std::function<fs::path(const fs::path& dir)> target;
};

class SafeFileFailure : public SafeFileTest, public testing::WithParamInterface<FailCase> {};

TEST_P(SafeFileFailure, LeavesNothingBehindAndNamesTheTarget) {
    dir_.Put("keep.ini", "untouched\r\n");
    const fs::path target = GetParam().target(dir_.path());
    // Listed only after target() has run, because DirectoryInPlace creates a folder there.
    const std::vector<std::string> before = dir_.Names();

    const std::string msg = MessageOf([&] { WriteFileAtomically(target, "content"); });
    // rfind with position 0 matches only at the start, so 0 means the message begins with this
    // text.
    EXPECT_EQ(msg.rfind(target.string() + std::string(kMsgCannotWrite) + " (", 0), 0u) << msg;
    EXPECT_EQ(msg.back(), ')');
    EXPECT_EQ(dir_.Names(), before);
    EXPECT_EQ(ReadWholeFile(dir_ / "keep.ini"), "untouched\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SafeFileFailure,
    testing::Values(FailCase{"MissingFolder", [](const fs::path& d) { return d / "no" / "pass.ini"; }},
                    FailCase{"DirectoryInPlace",
                             [](const fs::path& d) {
                                 fs::create_directory(d / "pass.ini");
                                 return d / "pass.ini";
                             }},
                    FailCase{"FolderIsAFile", [](const fs::path& d) { return d / "keep.ini" / "x"; }},
                    FailCase{"UnderProc", [](const fs::path&) { return fs::path("/proc/version"); }}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(SafeFileTest, StreamingWriterJoinsAllPieces) {
    const fs::path target = dir_ / "big";
    std::string expected;
    {
        AtomicFileWriter w(target);
        // Every seventh piece, from i = 0 on, has 70000 bytes; the others have i * 13, from 13 up
        // to 3887.
        for (std::size_t i = 0; i < 300; ++i) {
            // Pieces below, at and above the internal buffer size.
            const std::string piece(i % 7 == 0 ? 70000 : i * 13, static_cast<char>('a' + i % 26));
            w.Write(piece);
            expected += piece;
        }
        EXPECT_FALSE(FileExists(target));  // nothing visible before the commit
        w.Commit();
        EXPECT_THROW(w.Write("late"), Error);
    }
    EXPECT_EQ(ReadWholeFile(target), expected);
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"big"}));
}

TEST_F(SafeFileTest, StreamingWriterWithoutCommitChangesNothing) {
    dir_.Put("pass.ini", "old");
    {
        // The inner scope destroys the writer before the checks look at the folder.
        AtomicFileWriter w(dir_ / "pass.ini");
        w.Write(std::string(100000, 'n'));
    }
    EXPECT_EQ(ReadWholeFile(dir_ / "pass.ini"), "old");
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"pass.ini"}));
}

TEST(ExecutableDir, HoldsThisTestProgram) {
    const fs::path dir = ExecutableDir();
    EXPECT_TRUE(dir.is_absolute());
    // Depends on the name of the test binary: renaming that target means changing it here too.
    EXPECT_TRUE(fs::is_regular_file(dir / "platform_tests")) << dir;
}

}  // namespace
}  // namespace pelq
