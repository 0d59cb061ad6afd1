// pelqpg batch: a whole ID list into an export file or standard output, in
// CP932 or UTF-8.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "derive/password.h"
#include "main/batch/batch_encoding.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "platform/cp932.h"
#include "tests/cli/pelqpg_fixture.h"
#include "tests/support/batch_expect.h"
#include "tests/support/md5_paths.h"

namespace pelq::test {
namespace {

// The cases that try out an option give "-" as the ID file, so the option is the only thing wrong
// with the command line and the expected text can come from nothing else. The third member is the
// text expected in the error message.
INSTANTIATE_TEST_SUITE_P(
    Batch, UsageTest,
    ::testing::Values(UsageCase{"BatchWithoutFile", {"batch", "--ini", "INI"}, "no ID file"},
                      UsageCase{"BatchWithTwoFiles", {"batch", "--ini", "INI", "a", "b"}, "more than one"},
                      UsageCase{"BadQuote", {"batch", "--ini", "INI", "--quote", "triple", "-"}, "--quote"},
                      UsageCase{"BadFormat",
                                {"batch", "--ini", "INI", "--format", "xml", "-"},
                                "--format takes csv, tab or chpasswd"},
                      UsageCase{"QuotedChpasswd",
                                {"batch", "--ini", "INI", "--format", "chpasswd", "--quote", "double", "-"},
                                "--quote does not go with --format chpasswd"},
                      UsageCase{"JobsZero", {"batch", "--ini", "INI", "--jobs", "0", "-"}, "--jobs"},
                      UsageCase{"JobsNotANumber", {"batch", "--ini", "INI", "--jobs=many", "-"}, "--jobs"},
                      UsageCase{"BadEncoding",
                                {"batch", "--ini", "INI", "--encoding", "utf8", "-"},
                                "--encoding takes cp932 or utf-8"}),
    UsageCaseName);

// The kind of line goes by i % 9 and its end by i % 4. As 9 and 4 have no common factor, 36 lines
// in a row hold every kind with every end. The same count gives the same list each time, so a test
// can compute its expected export from it.
std::string GeneratedList(int lines) {
    // Every kind of line: line-end mixes, blanks to trim, empty lines,
    // over-long lines, double-byte characters, duplicates.
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
    // A lone "\r" comes at i % 4 == 2 and the line after it ends in "\r\n". So even when that next
    // line is empty the bytes are "\r\r\n", two line ends, and a lone CR never merges with a
    // following LF. Keep this in mind when reordering the ends.
    std::string list;
    for (int i = 0; i < lines; ++i) {
        switch (i % 9) {
        case 0: list += "UserID" + std::to_string(i); break;
        case 1: list += "  \tpadded" + std::to_string(i) + " \t"; break;
        case 2: break;
        // The fixed text is 37 bytes long, so the number lies beyond the 30-byte cut. Each of
        // these lines becomes the same ID, "a-line-much-longer-than-thirty", which is a repeat and
        // not a different ID sharing a password.
        case 3: list += "a-line-much-longer-than-thirty-bytes-" + std::to_string(i); break;
        case 4: list += "\x83\x65\x83\x58\x83\x67" + std::to_string(i); break;
        case 5: list += "\"quoted\",field" + std::to_string(i); break;
        case 6: list += "UserID" + std::to_string(i - 6); break;
        // 29 single bytes and a two-byte character: the cut at 30 keeps the lead byte 0x82 and
        // drops its trail byte.
        case 7: list += std::string(29, 'z') + "\x82\xA0"; break;
        // The product is an int. In the longest list used here, 100000 lines, it reaches 99998 *
        // 7919 = 791884162, which fits; a list of more than about 271000 lines would overflow.
        default: list += std::to_string(i * 7919); break;
        }
        list += kEnds[i % 4];
    }
    return list;
}

class BatchTest : public PelqpgTest {
protected:
    // Expected() repeats these settings by hand: len=12 is its password length, and quote=1 is why
    // runs without --quote are compared with an export without quotes. Change the two together.
    void SetUp() override { SetOrFail(kPass, {"len=12", "quote=1"}); }

    // Builds the export in this process from the list, through the same steps as the command: IDs,
    // rows with their passwords, then text. A test that changes the length or the pass phrase in
    // the settings cannot use it as it stands.
    static Bytes Expected(const std::string& list, std::string_view quote, char separator) {
        return ExportOf(RowsOf(IdsOf(list), kPass, 12, kOriginal), quote, separator);
    }

    static constexpr const char* kPass = "batch test pass";
};

struct BatchCase {
    const char* name;
    Strings options;
    std::string outName;  // empty: standard output
    // The text put around each field, empty for no quotes. It is what the run should produce,
    // while options holds what the command is told.
    const char* quote;
    char separator;
};

// Lets googletest name the case in a failure message instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const BatchCase& c) { return os << c.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one BatchTest already has.
class BatchFormatTest : public BatchTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchFormatTest, WritesTheExportFormat) {
    const BatchCase& c = GetParam();
    // The count is tied to the report expected below. テスト followed by a number stands at i = 4,
    // 13, 22 and 31. テスト4 has only four characters and so uses four bytes, a part of its own. With
    // 41 lines テスト40 would join the group; with fewer than 32 テスト31 would be missing.
    const std::string list = GeneratedList(40);
    WriteBytes(dir_ / "ids.txt", list);
    Strings args{"batch", "--ini", Ini()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (!c.outName.empty()) {
        // Needed for "x.tab/out", whose folder does not exist yet. For a plain name the parent is
        // the test folder itself, and creating a folder that exists is no error.
        std::filesystem::create_directories((dir_ / c.outName).parent_path());
        args.insert(args.end(), {"-o", (dir_ / c.outName).string()});
    }
    args.push_back((dir_ / "ids.txt").string());
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // テスト13, テスト22 and テスト31 have five characters, so their first
    // five bytes make their password: they share one.
    EXPECT_EQ(r.err,
              "pelqpg: These different IDs received the same password (a password is made from a part of its "
              "ID only).\n"
              "pelqpg: - テスト13, テスト22, テスト31 ('テス' and the first byte of 'ト' in common)\n"
              "pelqpg: Check the IDs, so that no two people are given the same password.\n");
    const Bytes expected = Expected(list, c.quote, c.separator);
    if (c.outName.empty()) {
        EXPECT_EQ(r.out, expected);
    } else {
        // With -o the passwords go to the file alone; standard output must stay empty.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadBytes(dir_ / c.outName), expected);
        // The file did not exist before the run, so this is the mode the command gives a new
        // export: only the owner can read the passwords.
        EXPECT_EQ(ModeOf(dir_ / c.outName), 0600u);
    }
}

// The separator comes from an option if there is one, otherwise from the extension of the output
// name, otherwise it is a comma. Only a last extension of "tab" counts, in upper or lower case:
// "out.TAB" gives tabs, "out.tabx" and the folder in "x.tab/out" do not. Among --tab, --comma and
// --format the last one given wins, so "--format tab --comma" writes commas even into out.tab.
INSTANTIATE_TEST_SUITE_P(
    QuotesAndSeparators, BatchFormatTest,
    ::testing::Values(
        BatchCase{"StdoutDefaults", {}, "", "", ','},
        BatchCase{"StdoutDoubleQuote", {"--quote", "double"}, "", "\"", ','},
        BatchCase{"StdoutSingleQuoteTab", {"--quote=single", "--tab"}, "", "'", '\t'},
        BatchCase{"StdoutNoQuote", {"--quote", "none"}, "", "", ','},
        BatchCase{"OutTab", {}, "out.tab", "", '\t'},
        BatchCase{"OutUpperTab", {"--quote", "double"}, "out.TAB", "\"", '\t'},
        BatchCase{"OutMixedTab", {}, "out.Tab", "", '\t'}, BatchCase{"OutCsv", {}, "out.csv", "", ','},
        BatchCase{"OutTabx", {}, "out.tabx", "", ','}, BatchCase{"OutNoExtension", {}, "out", "", ','},
        BatchCase{"OutInFolderNamedTab", {}, "x.tab/out", "", ','},
        BatchCase{"OutJapaneseName", {}, "表.tab", "", '\t'},
        BatchCase{"CommaOverridesTab", {"--comma"}, "out.tab", "", ','},
        BatchCase{"TabOverridesCsv", {"--tab"}, "out.csv", "", '\t'},
        BatchCase{"LastSeparatorWins", {"--tab", "--comma"}, "", "", ','},
        BatchCase{"FormatCsvOverTabName", {"--format", "csv"}, "out.tab", "", ','},
        BatchCase{"FormatTabOverCsvName", {"--format=tab"}, "out.csv", "", '\t'},
        BatchCase{"FormatTabQuoted", {"--format", "tab", "--quote", "double"}, "", "\"", '\t'},
        BatchCase{"ShortFormAfterFormatWins", {"--format", "tab", "--comma"}, "out.tab", "", ','},
        BatchCase{"FormatAfterShortFormWins", {"--tab", "--format", "csv"}, "", "", ','},
        BatchCase{"OneJob", {"--jobs", "1"}, "out.csv", "", ','}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Standard output as the export, named or as '-': `-o /dev/stdout >> log`
// appends to the log instead of replacing it.
TEST_F(BatchTest, StandardOutputAsTheOutputIsWrittenAsItStands) {
    const std::string list = "UserID1\r\nUserID2\r\n";
    WriteBytes(dir_ / "ids.txt", list);
    for (const std::string out : {"/dev/stdout", "-", "/proc/self/fd/1"}) {
        SCOPED_TRACE(out);
        const auto log = dir_ / "log.txt";
        // Written anew for each name, so every run starts from a log of one line and the export of
        // the run before is not counted.
        WriteBytes(log, "log line\n");
        RunOptions options;
        options.stdoutPath = log.string();
        options.stdoutAppends = true;
        const RunResult r =
            RunPelqpg({"batch", "--ini", Ini(), "-o", out, (dir_ / "ids.txt").string()}, options);
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing the whole file shows both things at once: the old line is still there, and the
        // export follows it exactly once.
        EXPECT_EQ(ReadBytes(log), "log line\n" + Expected(list, "", ','));
    }
}

// Different IDs given one password are named on stderr after the batch, on
// every number of jobs; the export is the same as without them.
TEST_F(BatchTest, ReportsDifferentIdsGivenOnePassword) {
    // 山田太郎, 山田花子, UserID1, 山田太郎 again, 佐藤一郎, 佐藤次郎 (CP932).
    const std::string list =
        "\x8E\x52\x93\x63\x91\xBE\x98\x59\r\n\x8E\x52\x93\x63\x89\xD4\x8E\x71\r\nUserID1\r\n"
        "\x8E\x52\x93\x63\x91\xBE\x98\x59\r\n\x8D\xB2\x93\xA1\x88\xEA\x98\x59\r\n\x8D\xB2\x93\xA1\x8E\x9F\x98"
        "\x59\r\n";
    // The groups must come out in the order of the list whether one thread or several worked on
    // it.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const RunResult r = Run({"batch", "--ini", Ini(), "--jobs", jobs, "-"}, Input(list));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, Expected(list, "", ','));
        // 山田太郎 stands in the list twice but is named once, since a repeated ID is no second
        // person. UserID1 shares its password with no other ID and is not named.
        EXPECT_EQ(r.err,
                  "pelqpg: These different IDs received the same password (a password is made from a part of "
                  "its ID only).\n"
                  "pelqpg: - 山田太郎, 山田花子 ('山田' in common)\n"
                  "pelqpg: - 佐藤一郎, 佐藤次郎 ('佐藤' in common)\n"
                  "pelqpg: Check the IDs, so that no two people are given the same password.\n");
    }
    // The counterpart: different IDs with different passwords leave standard error empty.
    const RunResult plain = Run({"batch", "--ini", Ini(), "-"}, Input("UserID1\r\nUserID2\r\n"));
    EXPECT_EQ(plain.err, "");
}

TEST_F(BatchTest, QuoteDefaultsToTheSettings) {
    // Replaces the quote=1 of SetUp. With no --quote on the command line the stored value decides,
    // and 3 stands for single quotes.
    ASSERT_EQ(Run({"settings", "--ini", Ini(), "--set", "quote=3"}).status, 0);
    // The second line is empty and still gets a row: an empty ID has an empty password, written as
    // two pairs of quotes.
    const RunResult r = Run({"batch", "--ini", Ini(), "-"}, Input("UserID1\r\n\r\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "'UserID1','" + DerivePassword(kPass, "UserID1", 12, kOriginal) + "'\r\n'',''\r\n");
}

TEST_F(BatchTest, ReadsStandardInputUpToTheFirstNul) {
    // The length is given because the literal holds a NUL. Built from the pointer alone, the
    // string would end after "B" and the test would not send the bytes that must be ignored.
    const std::string list = std::string("A\r\nB\0C\r\n", 8);
    const RunResult r = Run({"batch", "--ini", Ini(), "-"}, Input(list));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Expected("A\r\nB", "", ','));
}

// An empty list is a success, and its export has no bytes at all, so there is no header line
// either.
TEST_F(BatchTest, EmptyListGivesEmptyOutput) {
    const auto out = dir_ / "out.csv";
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(out), "");
}

TEST_F(BatchTest, JobCountsGiveIdenticalOutput) {
    // Long enough for many blocks in flight at once.
    const std::string list = GeneratedList(100000);
    WriteBytes(dir_ / "ids.txt", list);
    const Bytes expected = Expected(list, "\"", '\t');
    for (const char* jobs : {"1", "2", "4"}) {
        // The name ends in .tab, which is what makes these exports tab separated. The piped run
        // below has no name to go by and passes --tab for the same expected text.
        const auto out = dir_ / (std::string("out") + jobs + ".tab");
        const RunResult r = Run({"batch", "--ini", Ini(), "--jobs", jobs, "--quote", "double", "-o",
                                 out.string(), (dir_ / "ids.txt").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        // Compared with == inside EXPECT_TRUE so that a failure prints one short message and not
        // two exports of 100000 rows.
        EXPECT_TRUE(ReadBytes(out) == expected) << "--jobs " << jobs << " differs";
    }
    const RunResult piped =
        Run({"batch", "--ini", Ini(), "--jobs", "4", "--quote", "double", "--tab", "-"}, Input(list));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected) << "standard input and output differ";
}

// PELQ_MD5_LANES names the path the digests take.
RunOptions WithLanes(const std::string& value) {
    RunOptions options;
    // The environment variable travels in the locale list of RunOptions, whose entries have the
    // form NAME=value.
    options.locale.push_back("PELQ_MD5_LANES=" + value);
    return options;
}

// Every path the machine has gives the output of the default path; one it
// lacks fails with the reason.
TEST_F(BatchTest, EveryMd5PathGivesTheSameOutput) {
    const std::string list = GeneratedList(3000);
    const std::string ids = (dir_ / "ids.txt").string();
    WriteBytes(ids, list);
    const Bytes expected = Expected(list, "\"", '\t');
    // The ID file has to stay the last argument: the loop below inserts --jobs just before it.
    const Strings args{"batch", "--ini", Ini(), "--quote", "double", "--tab", ids};
    const RunResult byDefault = Run(args);
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    EXPECT_TRUE(byDefault.out == expected) << "the default path";
    EXPECT_TRUE(Contains(byDefault.err, "These different IDs received the same password")) << byDefault.err;
    // The variable set to nothing counts as not set: the default path is taken, with the same
    // output and the same messages.
    const RunResult empty = Run(args, WithLanes(""));
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_TRUE(empty.out == expected) << "PELQ_MD5_LANES empty";
    EXPECT_EQ(empty.err, byDefault.err);

    for (const Md5Path path : kMd5Paths) {
        const std::string name(NameOf(path));
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(name + ", --jobs " + jobs);
            Strings withJobs = args;
            withJobs.insert(withJobs.end() - 1, {"--jobs", jobs});
            const RunResult r = Run(withJobs, WithLanes(name));
            // An empty reason means this machine has the path. Otherwise the run must fail with
            // exactly that reason and write no row, which keeps the test valid on any processor
            // instead of skipping paths.
            if (const std::string_view missing = Md5PathMissing(path); !missing.empty()) {
                EXPECT_NE(r.status, 0);
                EXPECT_EQ(r.err, "pelqpg: PELQ_MD5_LANES=" + name + ": " + std::string(missing) + "\n");
                EXPECT_EQ(r.out, "");
                continue;
            }
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == expected) << "output differs";
            EXPECT_EQ(r.err, byDefault.err);
        }
    }
}

// A name of no path fails before the export is touched.
TEST_F(BatchTest, UnknownMd5PathFailsAndLeavesTheExport) {
    const auto out = dir_ / "out.csv";
    WriteBytes(out, "old export\r\n");
    // Each pair is the value set and the way the message shows it. They differ only in the last,
    // where the control byte 0x01 is shown as the four characters \x01. Upper case with a trailing
    // space and a comma-separated list are refused as well: the value has to be one name.
    for (const auto& [value, shown] : {std::pair<std::string, std::string>{"avx1024", "avx1024"},
                                       {"SSE2 ", "SSE2 "},
                                       {"scalar,avx2", "scalar,avx2"},
                                       {"avx2\x01", "avx2\\x01"}}) {
        SCOPED_TRACE(shown);
        const RunResult r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"}, [&] {
            RunOptions options = WithLanes(value);
            options.input = "UserID1\r\n";
            return options;
        }());
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err,
                  "pelqpg: PELQ_MD5_LANES=" + shown + ": no such path; use scalar, sse2, avx2 or avx512\n");
        EXPECT_EQ(ReadBytes(out), "old export\r\n");
    }
    // Only the old export and the settings file remain, so the failed run left no temporary file
    // behind.
    EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"out.csv", "pass.ini"}));
}

TEST_F(BatchTest, OutputIntoMissingFolderFailsAndLeavesNothing) {
    WriteBytes(dir_ / "ids.txt", "UserID1\r\n");
    // The listing is taken after the ID file is written, so any difference at the end comes from
    // the run itself.
    const auto before = dir_.Names();
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", (dir_ / "missing" / "out.csv").string(),
                             (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("pelqpg: ")) << r.err;
    EXPECT_TRUE(Contains(r.err, "out.csv")) << r.err;
    EXPECT_EQ(dir_.Names(), before);
}

TEST_F(BatchTest, FailureLeavesTheOldOutputUntouched) {
    const auto out = dir_ / "out.csv";
    WriteBytes(out, "old export\r\n");
    ::chmod(out.c_str(), 0644);
    // Already includes the old export and the settings file. Both failures below are checked
    // against this one listing.
    const auto before = dir_.Names();

    // The ID file cannot be read.
    RunResult r = Run({"batch", "--ini", Ini(), "-o", out.string(), (dir_ / "no-such-list.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "no-such-list.txt")) << r.err;

    // The derivation fails part way: an edited file leaves no characters.
    const std::string ini = ReadBytes(Ini());
    // The settings text was saved first because this overwrites the file of the test; it is put
    // back before the run that has to succeed.
    WriteBytes(Ini(), NoCharactersIni(kPass));
    r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"}, Input("\r\n\r\nUserID1\r\n"));
    EXPECT_EQ(r.status, 1);

    // Checked once for both failures: had either run replaced or shortened the export, the old
    // line would be gone.
    EXPECT_EQ(ReadBytes(out), "old export\r\n");
    EXPECT_EQ(dir_.Names(), before);

    // And a success replaces it, keeping its mode.
    WriteBytes(Ini(), ini);
    r = Run({"batch", "--ini", Ini(), "-o", out.string(), "-"}, Input("UserID1\r\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(out), Expected("UserID1", "", ','));
    // 0644 differs from the 0600 a new export gets, so this can only pass if the mode of the
    // replaced file is carried over.
    EXPECT_EQ(ModeOf(out), 0644u);
}

TEST_F(BatchTest, OutputMayReplaceItsOwnInput) {
    const auto file = dir_ / "list.csv";
    WriteBytes(file, "UserID1\r\nUserID2\r\n");
    // The same path is input and output. If the command emptied the output before it had read the
    // list, the IDs would be lost and the export would have no rows.
    const RunResult r = Run({"batch", "--ini", Ini(), "-o", file.string(), file.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(file), Expected("UserID1\r\nUserID2\r\n", "", ','));
}

// ---- batch --encoding

const std::string kBom = "\xEF\xBB\xBF";

// A UTF-8 list of every kind of line: double-byte and half-width characters,
// blanks to trim (the full-width space stays), lines the 30-byte cut ends
// inside a double-byte character, empty lines, line-end mixes.
std::string Utf8List(int lines) {
    // Seven kinds of line against four ends, so 28 lines in a row hold every pairing.
    static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
    std::string list = kBom;
    for (int i = 0; i < lines; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 7) {
        case 0: list += "テスト" + n; break;
        // Trimming takes the tab at the end and stops at U+3000, which therefore stays part of the
        // ID.
        case 1: list += " \t利用者" + n + "\u3000\t"; break;
        case 2: break;
        // The 30-byte cut counts CP932 bytes, where あ has two: 29 + 2 = 31, so only its first byte
        // stays and the number is dropped. Every such line gives the same ID.
        case 3: list += std::string(29, 'u') + "あ" + n; break;
        case 4: list += "ｶﾀｶﾅ" + n; break;
        case 5: list += "UserID" + n; break;
        default: list += "\"ＩＤ\",〜" + n; break;
        }
        list += kEnds[i % 4];
    }
    return list;
}

TEST_F(BatchTest, Utf8ListGivesThePasswordsOfItsCp932Form) {
    const std::string utf8 = Utf8List(700);
    // The byte-order mark is taken off first because CP932 has no form for U+FEFF, and the
    // conversion would give no result.
    const std::optional<Bytes> cp932 = Utf8ToCp932(std::string_view(utf8).substr(kBom.size()));
    ASSERT_TRUE(cp932);
    WriteBytes(dir_ / "ids-utf8.txt", utf8);
    WriteBytes(dir_ / "ids.txt", *cp932);

    const auto cpOut = dir_ / "cp932.csv";
    RunResult r = Run({"batch", "--ini", Ini(), "-o", cpOut.string(), (dir_ / "ids.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The expected UTF-8 export is the CP932 export converted as a whole. The conversion has to be
    // the lossy one, since IDs cut inside a character end in a lone lead byte that has no exact
    // UTF-8 form.
    const std::string expected = Cp932ToUtf8Lossy(ReadBytes(cpOut));

    const auto utfOut = dir_ / "utf8.csv";
    r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", utfOut.string(),
             (dir_ / "ids-utf8.txt").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadBytes(utfOut) == expected) << "the UTF-8 export differs from that of the CP932 list";

    r = Run({"batch", "--ini", Ini(), "--encoding=utf-8", "--jobs", "3", "-"}, Input(utf8));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "standard input and output differ";

    // The output is UTF-8 text: the first ID as it was, its password that of
    // its CP932 bytes; an ID cut inside a character ends in U+30FB.
    EXPECT_TRUE(expected.starts_with("テスト0," +
                                     DerivePassword(kPass,
                                                    "\x83\x65\x83\x58\x83\x67"
                                                    "0",
                                                    12, kOriginal) +
                                     "\r\n利用者1\u3000,"))
        << expected.substr(0, 80);
    // The ID column shows U+30FB, but the password is that of the 30 bytes ending in the lone
    // 0x82. Deriving it from the text shown would use other bytes.
    EXPECT_TRUE(Contains(expected, std::string(29, 'u') + "\u30FB," +
                                       DerivePassword(kPass, std::string(29, 'u') + "\x82", 12, kOriginal) +
                                       "\r\n"));
}

TEST_F(BatchTest, Cp932IsTheDefaultAndTakesTheBytesAsTheyStand) {
    // Not UTF-8, and a UTF-8 byte-order mark that stays part of the first ID.
    const std::string list = kBom + GeneratedList(40) + "\xFF\xFE\r\n";
    WriteBytes(dir_ / "ids.txt", list);
    const RunResult plain = Run({"batch", "--ini", Ini(), (dir_ / "ids.txt").string()});
    const RunResult named =
        Run({"batch", "--ini", Ini(), "--encoding", "cp932", (dir_ / "ids.txt").string()});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(plain.out, Expected(list, "", ','));
    // Naming the default changes nothing, even for a list that is not valid in either encoding.
    EXPECT_EQ(named.out, plain.out);
    EXPECT_TRUE(plain.out.starts_with(kBom + "UserID0,"));
}

struct Utf8FailureCase {
    const char* name;
    std::string list;
    std::string lineAndMessage;  // after "<list> の "
};

std::ostream& operator<<(std::ostream& os, const Utf8FailureCase& c) { return os << c.name; }

class Utf8FailureTest : public BatchTest, public ::testing::WithParamInterface<Utf8FailureCase> {};

// Runs the same list twice, from a file and from standard input, because the message names its
// source differently in each.
TEST_P(Utf8FailureTest, NamesTheLineAndWritesNothing) {
    const Utf8FailureCase& c = GetParam();
    WriteBytes(dir_ / "ids.txt", c.list);
    const auto out = dir_ / "out.csv";
    WriteBytes(out, "old export\r\n");
    // Taken with the old export in place, so the check after the run finds a removed file as well
    // as an added one.
    const auto before = dir_.Names();
    RunResult r = Run(
        {"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "ids.txt, line " + c.lineAndMessage)) << r.err;
    EXPECT_EQ(ReadBytes(out), "old export\r\n");
    EXPECT_EQ(dir_.Names(), before);

    // On standard output the failure is the same; a list this short is one
    // piece of work, so nothing of it was written before the failure.
    r = Run({"batch", "--ini", Ini(), "--encoding", "utf-8", "-"}, Input(c.list));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "standard input, line " + c.lineAndMessage)) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Lists, Utf8FailureTest,
    ::testing::Values(Utf8FailureCase{"NoCp932Form", "ok\r\nテスト\r\ncaf\xC3\xA9\r\nok\r\n",
                                      "3: a character CP932 cannot represent (U+00E9)"},
                      Utf8FailureCase{"NotUtf8", "a\n\n\x83\x65\x83\x58\n", "3: not valid UTF-8"},
                      Utf8FailureCase{"BomInsideTheList", kBom + "a\r\n" + kBom + "b\r\n",
                                      "2: a character CP932 cannot represent (U+FEFF)"}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BatchTest, Utf8RefusesACharacterSetOfDoubleByteCharacters) {
    // Every byte of the set is an entry: passwords made of the halves of
    // double-byte characters are bytes that UTF-8 cannot carry.
    SetOrFail(kPass, {"r=3", "E3=パスワードab"});
    WriteBytes(dir_ / "ids.txt", "UserID1\r\n");
    const auto out = dir_ / "out.csv";
    RunResult r = Run(
        {"batch", "--ini", Ini(), "--encoding", "utf-8", "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 1);
    // The message must name the way out, which the last run of this test then takes.
    EXPECT_TRUE(Contains(r.err, "--encoding cp932")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // The same settings and list succeed without --encoding utf-8, so it was the encoding and not
    // the character set that was refused.
    r = Run({"batch", "--ini", Ini(), "-o", out.string(), (dir_ / "ids.txt").string()});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
}  // namespace pelq::test
