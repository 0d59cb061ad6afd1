// The batch engine cuts its input into chunks at line ends and formats them on
// several threads. Whatever the chunk size, the number of threads and the
// way reads return, the output must be what the one-piece IdListSplitter
// gives, on every MD5 path. Chunks far smaller than the default put every
// line end, CR LF and NUL of these inputs at the edge of some chunk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "derive/password.h"
#include "main/batch/batch.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "platform/error.h"
#include "tests/support/batch_expect.h"
#include "tests/support/md5_paths.h"

namespace pelq::test {
namespace {

using Sink = std::function<void(std::string_view)>;

constexpr const char* kPass = "chunk test \x83\x70\x83\x58";
constexpr int kLength = 12;
constexpr const char* kChars = "2345678acefghkrsuwxyz";

constexpr BatchSettings kSettings{kPass, kLength, kChars};

// The export of the whole text split in one piece.
Bytes Expected(const std::string& text) {
    return ExportOf(RowsOf(IdsOf(text), kPass, kLength, kChars), "\"", '\t');
}

// A descriptor of an unnamed temporary file holding `text`, read from its start.
int OpenText(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / "batch_engine_test_XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(path.c_str());
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot write the temporary file");
    }
    return fd;
}

// Closes the descriptor when the test leaves the scope.
struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

enum class Source { File, PipeInPieces };

// Runs the batch over `text` read from a file, or from a pipe written in
// pieces of `piece` bytes so that reads end at odd places.
Bytes RunOver(const std::string& text, const BatchJob& job, Source source, std::size_t piece = 7) {
    Bytes out;
    const Sink sink = [&out](std::string_view part) { out.append(part); };
    if (source == Source::File) {
        const Fd file{OpenText(text)};
        RunExportBatch(ReadFromFd(file.fd, "cannot read ids.txt"), job, "\"", '\t', sink);
        return out;
    }
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::thread writer([&text, piece, fd = fds[1]] {
        for (std::size_t pos = 0; pos < text.size(); pos += piece) {
            const std::size_t n = std::min(piece, text.size() - pos);
            // The batch stops reading at a NUL: the rest then meets a closed pipe.
            if (::write(fd, text.data() + pos, n) != static_cast<ssize_t>(n)) break;
        }
        ::close(fd);
    });
    try {
        RunExportBatch(ReadFromFd(fds[0], "cannot read standard input"), job, "\"", '\t', sink);
    } catch (...) {
        ::close(fds[0]);
        writer.join();
        throw;
    }
    ::close(fds[0]);
    writer.join();
    return out;
}

class BatchRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ::signal(SIGPIPE, SIG_IGN); }
};

// ---- chunk edges

struct EdgeCase {
    const char* name;
    std::string text;
    bool sweep;  // every chunk size from the smallest up; else a few
};

std::ostream& operator<<(std::ostream& os, const EdgeCase& c) { return os << c.name; }

std::string Repeat(std::string_view part, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += part;
    return s;
}

std::string NumberedLines(std::size_t count, std::string_view end) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i)
        s += "id-" + std::string(i % 7, 'x') + std::to_string(i) + std::string(end);
    return s;
}

const std::string kMiB(1024 * 1024, ' ');

const EdgeCase kEdgeCases[] = {
    {"CrLfLines", NumberedLines(60, "\r\n"), true},
    {"LoneCrLines", NumberedLines(60, "\r"), true},
    {"LfLines", NumberedLines(60, "\n"), true},
    {"CrCrLf", Repeat("a\r\r\nbb\r\r\n\r\r\n", 12) + "c", true},
    {"EmptyLines", Repeat("\n\n\r\n\r\r\n\n", 10) + "x\n\n", true},
    {"BlankOnlyLines", Repeat(" \t \n\x01\x02\r\n   \r", 10), true},
    {"OverlongAndPaddedLines",
     Repeat("  this line has far more than thirty bytes in it\t\r\n \x1f short \r", 6), true},
    {"DoubleByteIds",
     Repeat("\x83\x65\x83\x58\x83\x67\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8\x82\xA9\x82\xAB\x82\xAD\x82\xAF"
            "\x82\xB1\x82\xB3\r\n\x82\xA0z\n",
            6),
     true},
    {"NulInsideLine", NumberedLines(20, "\r\n") + std::string("abc\0def\r\nghi\r\n", 14), true},
    {"NulAtLineStart", NumberedLines(20, "\n") + std::string("\0after\n", 7), true},
    {"NulAfterCr", NumberedLines(20, "\r") + std::string("last\r\0\nnot an id\n", 18), true},
    {"NulFirst", std::string("\0abc\n", 5), true},
    {"Empty", "", true},
    {"NoFinalLineEnd", NumberedLines(20, "\n") + "tail", true},
    {"EndsWithCr", NumberedLines(20, "\n") + "tail\r", true},
    // Lines longer than a chunk, which keeps only what an ID needs of them.
    {"ByteBeyondThirtyThenBlanks", "ab" + std::string(40, ' ') + "!" + std::string(5000, ' ') + "\r\nnext",
     true},
    {"LongLinesEndedByLoneCr",
     Repeat(std::string(300, 'x') + "\r" + std::string(301, ' ') + "\ry\r" + std::string(250, 'z') + "\r\n",
            2),
     true},
    {"BlankLineAtTheEnd", "a\n" + std::string(5000, ' '), true},
    {"BlankLineBeforeNul", "a\n" + std::string(5000, '\t') + std::string("\0b\n", 3), true},
    {"LongLineOfIdBytes", "a\n" + std::string(5 * 1024 * 1024, 'x') + "\r\nnext\r\n", false},
    {"LongBlanksBeforeTheId", "a\r\n" + Repeat(kMiB, 3) + "late id \r\nafter", false},
    {"LongLineOfBlanks", Repeat(kMiB, 3) + "\n" + Repeat(kMiB, 2) + "\r\r\nz", false},
    {"LongBlanksAfterTheId", "id" + Repeat(kMiB, 3) + "\r\nnext", false},
    {"LongBlanksInsideTheId", "id" + Repeat(kMiB, 3) + "!\nnext", false},
    {"LongLineEndedByNul", "a\n" + std::string(3 * 1024 * 1024, 'q') + std::string("\0b\n", 3), false},
    {"LongLineUnended", "a\r" + std::string(3 * 1024 * 1024, 'q') + " ", false},
};

// The job of the settings on `path`.
BatchJob JobOn(Md5Path path, unsigned jobs, std::size_t chunkBytes) {
    BatchJob job = kSettings.Job(jobs, chunkBytes);
    job.md5Path = path;
    return job;
}

class BatchEdgeTest : public BatchRunTest,
                      public ::testing::WithParamInterface<std::tuple<EdgeCase, Md5Path>> {
protected:
    void SetUp() override { SkipWithoutPath(std::get<1>(GetParam())); }
};

TEST_P(BatchEdgeTest, EveryChunkSizeGivesTheOnePieceResult) {
    const auto& [c, path] = GetParam();
    const Bytes expected = Expected(c.text);
    std::vector<std::size_t> sizes;
    if (c.sweep) {
        for (std::size_t size = 64; size <= 160; ++size) sizes.push_back(size);
    } else {
        sizes = {64, 97, 4096};
    }
    sizes.push_back(0);  // the default
    for (const std::size_t size : sizes) {
        for (const unsigned jobs : {1u, 4u}) {
            EXPECT_TRUE(RunOver(c.text, JobOn(path, jobs, size), Source::File) == expected)
                << "chunk " << size << ", " << jobs << " jobs";
        }
    }
    if (c.sweep) {
        EXPECT_TRUE(RunOver(c.text, JobOn(path, 4, 64), Source::PipeInPieces, 1) == expected)
            << "one byte a read";
        EXPECT_TRUE(RunOver(c.text, JobOn(path, 1, 67), Source::PipeInPieces, 5) == expected)
            << "short reads";
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, BatchEdgeTest,
                         ::testing::Combine(::testing::ValuesIn(kEdgeCases), ::testing::ValuesIn(kMd5Paths)),
                         [](const auto& tc) {
                             return std::string(std::get<0>(tc.param).name) + "_" +
                                    std::string(NameOf(std::get<1>(tc.param)));
                         });

TEST_F(BatchRunTest, ChunkSizesBelowTheMinimumAreRaised) {
    const std::string text = NumberedLines(40, "\r\n") + "x" + Repeat(" ", 200) + "y\r\n";
    const Bytes expected = Expected(text);
    for (const std::size_t size : {1u, 2u, 31u, 32u, 33u}) {
        EXPECT_TRUE(RunOver(text, kSettings.Job(3, size), Source::File) == expected) << "chunk " << size;
    }
}

// Random texts of the bytes that matter to the splitter.
TEST_F(BatchRunTest, RandomTextsGiveTheOnePieceResult) {
    static const char kAlphabet[] = {'a',  'b',  ' ',  '\t',   '\x01', '\r',
                                     '\r', '\n', '\n', '\x82', '\xA0', '\0'};
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        std::string text(rng() % 600, ' ');
        for (char& ch : text) {
            ch = kAlphabet[rng() % sizeof kAlphabet];
            // NULs are rare, so that most texts go on after their first chunk.
            if (ch == '\0' && rng() % 8 != 0) ch = 'c';
        }
        const std::size_t chunk = 64 + rng() % 128;
        const unsigned jobs = 1 + rng() % 4;
        const Source source = rng() % 2 == 0 ? Source::File : Source::PipeInPieces;
        EXPECT_TRUE(RunOver(text, kSettings.Job(jobs, chunk), source, 1 + rng() % 40) == Expected(text))
            << "round " << round << ": chunk " << chunk << ", " << jobs << " jobs";
    }
}

// Far more chunks than are kept in flight, so chunks are reused many times.
TEST_F(BatchRunTest, LongListThroughFewThreadsKeepsItsOrder) {
    const std::string text =
        NumberedLines(50000, "\r\n") + NumberedLines(50000, "\r") + NumberedLines(50000, "\n");
    const Bytes expected = Expected(text);
    for (const unsigned jobs : {1u, 2u, 7u}) {
        EXPECT_TRUE(RunOver(text, kSettings.Job(jobs, 1000), Source::File) == expected) << jobs << " jobs";
        EXPECT_TRUE(RunOver(text, kSettings.Job(jobs, 0), Source::File) == expected)
            << jobs << " jobs, default chunk";
    }
}

// ---- groups of IDs derived at once

class BatchPathTest : public BatchRunTest, public ::testing::WithParamInterface<Md5Path> {
protected:
    void SetUp() override { SkipWithoutPath(GetParam()); }
};

// Runs of every count of IDs up to two groups and one more, each after one
// or two empty IDs; IDs of exactly 30 bytes, lines cut to 30 bytes (one in
// a double-byte character), double-byte IDs. The groups' edges fall at every
// place of the chunks.
std::string GroupEdgeText() {
    std::string s;
    std::size_t i = 0;
    for (std::size_t run = 1; run <= 2 * kMd5Lanes + 1; ++run) {
        s += run % 3 == 0 ? "\r\n" : run % 3 == 1 ? " \t\n" : "\n\n";
        for (std::size_t k = 0; k < run; ++k, ++i) {
            switch (i % 6) {
            case 0: s += "id" + std::to_string(i); break;
            case 1: s += std::string(26, 'w') + std::to_string(1000 + i % 9000); break;
            case 2: s += "  a line cut at thirty bytes, " + std::to_string(i); break;
            case 3: s += "\x83\x65\x83\x58\x83\x67" + std::to_string(i); break;  // テスト
            case 4: s += Repeat("\x8C\x8E", 15); break;
            default: s += std::string(29, 'k') + "\x82\xA0"; break;
            }
            s += "\r\n";
        }
    }
    return s;
}

TEST_P(BatchPathTest, GroupEdgesGiveTheScalarResult) {
    const std::string text = GroupEdgeText();
    const Bytes expected = Expected(text);
    for (const std::size_t chunk : {64u, 200u, 4096u, 0u}) {
        for (const unsigned jobs : {1u, 3u}) {
            EXPECT_TRUE(RunOver(text, JobOn(GetParam(), jobs, chunk), Source::File) == expected)
                << "chunk " << chunk << ", " << jobs << " jobs";
        }
    }
    EXPECT_TRUE(RunRowBatch(TextInput(text), JobOn(GetParam(), 2, 300)) ==
                RowsOf(IdsOf(text), kPass, kLength, kChars))
        << "rows";
}

// Empty lines first, then IDs: the failure is PasswordOfId's.
TEST_P(BatchPathTest, DerivationFailureIsPasswordOfIdsFailure) {
    for (const auto& [length, chars] : {std::pair<int, const char*>{kMaxPasswordLength + 1, kChars},
                                        std::pair<int, const char*>{kLength, ""}}) {
        std::string want;
        try {
            PasswordOfId("x", kPass, length, chars);
        } catch (const Error& e) {
            want = e.what();
        }
        ASSERT_FALSE(want.empty());
        for (const std::string& text : {"\n" + NumberedLines(100, "\n"), std::string("\r\n\n x\n")}) {
            for (const unsigned jobs : {1u, 4u}) {
                BatchJob job = JobOn(GetParam(), jobs, 64);
                job.length = length;
                job.useChars = chars;
                try {
                    RunOver(text, job, Source::File);
                    ADD_FAILURE() << "no error, length " << length << ", " << jobs << " jobs";
                } catch (const Error& e) {
                    EXPECT_EQ(std::string(e.what()), want) << jobs << " jobs";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BatchPathTest, ::testing::ValuesIn(kMd5Paths), PathName);

// ---- failures

TEST_F(BatchRunTest, SinkFailureStopsTheBatchAndReachesTheCaller) {
    const std::string text = NumberedLines(20000, "\n");
    for (const unsigned jobs : {1u, 4u}) {
        const Fd file{OpenText(text)};
        int calls = 0;
        const Sink sink = [&calls](std::string_view) {
            if (++calls == 3) throw std::runtime_error("disk full");
        };
        EXPECT_THROW(RunExportBatch(ReadFromFd(file.fd, "cannot read ids.txt"), kSettings.Job(jobs, 512),
                                    "\"", '\t', sink),
                     std::runtime_error)
            << jobs << " jobs";
        EXPECT_EQ(calls, 3) << jobs << " jobs: the sink was called after it failed";
    }
}

TEST_F(BatchRunTest, DerivationFailureReachesTheCaller) {
    const std::string text = NumberedLines(5000, "\n");
    for (const unsigned jobs : {1u, 4u}) {
        BatchJob job = kSettings.Job(jobs, 256);
        job.length = kMaxPasswordLength + 1;
        EXPECT_THROW(RunOver(text, job, Source::File), Error) << jobs << " jobs";
    }
}

TEST_F(BatchRunTest, ReadFailureNamesTheInput) {
    // Reading a folder fails (EISDIR).
    const Fd folder{
        ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(folder.fd, 0);
    for (const unsigned jobs : {1u, 4u}) {
        try {
            RunExportBatch(ReadFromFd(folder.fd, "cannot read the-list.txt"), kSettings.Job(jobs, 0), "", ',',
                           [](std::string_view) {});
            ADD_FAILURE() << "no error with " << jobs << " jobs";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot read the-list.txt"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace pelq::test
