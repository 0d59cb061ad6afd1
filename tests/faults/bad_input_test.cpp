// Hostile input files: ID lists that are binary, all NUL bytes, one line of
// 64 MB or ill-formed CP932; settings files with a 50 MB line, duplicate
// sections and keys, no section, numbers out of range, pass values that do
// not decode, no end at all; E3 and the pass phrase with bytes of every value. Each gives a
// defined result or a clear error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "derive/password.h"
#include "fault_fs.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "main/batch/import.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "settings/settings_file.h"
#include "tests/support/batch_expect.h"
#include "tests/support/settings_printer.h"

namespace pelq::faults {
namespace {

constexpr std::string_view kSet = "2345678acefghkrsuwxyz";

// Deterministic noise (xorshift), so that a failure can be repeated.
std::string Noise(std::size_t n, std::uint32_t seed, bool withNul) {
    std::string s(n, '\0');
    std::uint32_t x = seed;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        auto b = static_cast<unsigned char>(x >> 24);
        if (!withNul && b == 0) b = 1;
        c = static_cast<char>(b);
    }
    return s;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// What every ID of any input must be: at most 30 bytes, never starting with
// a blank or control byte, ending with one only where the cut made it.
void ExpectWellFormedIds(const std::vector<Bytes>& ids) {
    for (const Bytes& id : ids) {
        ASSERT_LE(id.size(), kMaxIdBytes);
        if (id.empty()) continue;
        EXPECT_FALSE(IsBlank(id.front()));
        EXPECT_TRUE(!IsBlank(id.back()) || id.size() == kMaxIdBytes);
        EXPECT_EQ(id.find_first_of(std::string_view("\r\n\0", 3)), Bytes::npos);
    }
}

std::vector<Bytes> FedInPieces(std::string_view data, std::size_t piece) {
    IdListSplitter splitter;
    std::vector<Bytes> ids;
    for (std::size_t at = 0; at < data.size(); at += piece) splitter.Feed(data.substr(at, piece), ids);
    splitter.Finish(ids);
    return ids;
}

// ---- ID lists

class BadIdList : public ::testing::Test {
protected:
    // Through the import as the program runs it: file, split, derive.
    std::vector<IdRow> Import(const std::string& bytes) {
        const fs::path path = dir_ / "ids.txt";
        WriteBytes(path, bytes);
        return ImportIdFile(path, "common key", 8, kSet);
    }
    void ExpectRowsOf(const std::vector<IdRow>& rows, const std::vector<Bytes>& ids) {
        ASSERT_EQ(rows.size(), ids.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].id, ids[i]);
            EXPECT_EQ(rows[i].password.size(), ids[i].empty() ? 0u : 8u);
            EXPECT_EQ(rows[i].password.find_first_not_of(kSet), Bytes::npos);
        }
    }
    TempDir dir_;
};

TEST_F(BadIdList, BinaryWithoutNulGivesOneWellFormedIdPerLine) {
    const std::string data = Noise(1 << 20, 12345, false);
    const std::vector<Bytes> ids = test::IdsOf(data);
    // Every line end (CR LF, CR, LF) of the noise ends one line.
    std::size_t lines = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == data.size() || data[i + 1] != '\n'))) ++lines;
    }
    if (data.back() != '\r' && data.back() != '\n') ++lines;
    EXPECT_EQ(ids.size(), lines);
    ExpectWellFormedIds(ids);
    EXPECT_EQ(FedInPieces(data, 4093), ids);
    ExpectRowsOf(Import(data), ids);
}

TEST_F(BadIdList, BinaryEndsAtItsFirstNul) {
    const std::string data = Noise(1 << 20, 777, true);
    const std::size_t nul = data.find('\0');
    ASSERT_NE(nul, std::string::npos);
    const std::vector<Bytes> ids = test::IdsOf(data);
    EXPECT_EQ(ids, test::IdsOf(data.substr(0, nul)));
    ExpectWellFormedIds(ids);
    ExpectRowsOf(Import(data), ids);
}

TEST_F(BadIdList, AllNulBytesGiveNoRows) {
    const std::string data(1 << 20, '\0');
    EXPECT_TRUE(test::IdsOf(data).empty());
    EXPECT_TRUE(FedInPieces(data, 1000).empty());
    EXPECT_TRUE(Import(data).empty());
    EXPECT_EQ(test::IdsOf("UserID1\r\n" + data), std::vector<Bytes>{"UserID1"});
}

// A UTF-16 file: its second byte is NUL, so only the first letter is read.
TEST_F(BadIdList, Utf16FileGivesItsFirstByteOnly) {
    const std::string utf16("\xFF\xFEU\0s\0e\0r\0\r\0\n\0", 14);
    EXPECT_EQ(test::IdsOf(utf16), std::vector<Bytes>{"\xFF\xFEU"});
    ExpectRowsOf(Import(utf16), {"\xFF\xFEU"});
}

// 64 MB without a line end, fed as a reader would, a piece at a time: the
// splitter keeps no more of the line than an ID can hold.
struct LongLine {
    const char* name;
    std::string head;  // before the filler
    char filler;       // repeated for 64 MB
    std::string tail;  // after it
    std::vector<Bytes> ids;
};

void PrintTo(const LongLine& c, std::ostream* os) { *os << c.name; }

class NoLineEnds : public ::testing::TestWithParam<LongLine> {};

TEST_P(NoLineEnds, SixtyFourMegabytesGiveBoundedIds) {
    constexpr std::size_t kTotal = 64u << 20;
    constexpr std::size_t kPiece = 64u << 10;
    const LongLine& c = GetParam();
    const std::string piece(kPiece, c.filler);
    IdListSplitter splitter;
    std::vector<Bytes> ids;
    splitter.Feed(c.head, ids);
    for (std::size_t fed = 0; fed < kTotal; fed += kPiece) {
        splitter.Feed(piece, ids);
        ASSERT_TRUE(ids.empty());
    }
    splitter.Feed(c.tail, ids);
    splitter.Finish(ids);
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NoLineEnds,
    ::testing::Values(LongLine{"Letters", "", 'A', "", {Bytes(30, 'A')}},
                      LongLine{"BlanksThenId", "", ' ', "UserID1", {"UserID1"}},
                      LongLine{"IdThenBlanks", "UserID1", '\t', "", {"UserID1"}},
                      LongLine{"IdBlanksAndALastLetter", "UserID1", ' ', "X", {"UserID1" + Bytes(23, ' ')}},
                      // A lead byte never takes the line end that follows it.
                      LongLine{"LeadBytes", "", '\x81', "\r\nnext", {Bytes(30, '\x81'), "next"}},
                      LongLine{"ControlBytes", "\x01\x02", '\x1F', "\x7F", {"\x7F"}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Ill-formed CP932 is taken as bytes: trimmed and cut by bytes, derived
// without reading past the ID.
struct IllFormed {
    const char* name;
    std::string line;
    Bytes id;
};

void PrintTo(const IllFormed& c, std::ostream* os) { *os << c.name; }

class IllFormedCp932 : public ::testing::TestWithParam<IllFormed> {};

TEST_P(IllFormedCp932, IsTrimmedAndCutByBytesAndDerives) {
    const IllFormed& c = GetParam();
    const std::vector<Bytes> ids = test::IdsOf(c.line + "\r\n");
    ASSERT_EQ(ids, std::vector<Bytes>{c.id});
    for (int n : {1, 8, 30}) {
        const Bytes password = DerivePassword("\x81\x81\x81", c.id, n, kSet);
        EXPECT_EQ(password.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(password.find_first_not_of(kSet), Bytes::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IllFormedCp932,
    ::testing::Values(IllFormed{"LoneLeadAtEnd", "UserID\x81", "UserID\x81"},
                      IllFormed{"LeadBeforeLineEnd", "\x81", "\x81"},
                      IllFormed{"LeadBeforeBadTrail", "\x81\x7F\x81\x20X", "\x81\x7F\x81\x20X"},
                      IllFormed{"UnusedBytes", "\x80\xA0\xFD\xFE\xFF", "\x80\xA0\xFD\xFE\xFF"},
                      IllFormed{"LeadAtTheCut", std::string(29, 'a') + "\x82\xA0",
                                std::string(29, 'a') + "\x82"},
                      IllFormed{"OnlyLeadBytes", std::string(40, '\x9F'), std::string(30, '\x9F')},
                      IllFormed{"TrailByteThatLooksLikeABlank", "\x81\x20\x81", "\x81\x20\x81"},
                      IllFormed{"FullWidthSpaceKept", "\x81\x40ID\x81\x40", "\x81\x40ID\x81\x40"},
                      IllFormed{"Utf8Bom", "\xEF\xBB\xBFUserID1", "\xEF\xBB\xBFUserID1"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// The derivation itself over IDs whose characters straddle the 30-character
// window in every way: every password has its length and its characters.
TEST(IllFormedCp932Derivation, AnyMixOfLeadAndOtherBytesDerives) {
    const std::string noise = Noise(4096, 99, true);
    for (std::size_t start = 0; start + 80 <= noise.size(); start += 37) {
        for (std::size_t len : {0u, 1u, 29u, 30u, 31u, 59u, 60u, 61u, 80u}) {
            const std::string_view id = std::string_view(noise).substr(start, len);
            const Bytes password = DerivePassword(std::string_view(noise).substr(len, 40), id, 30, kSet);
            ASSERT_EQ(password.size(), 30u);
        }
    }
}

// ---- settings files

class BadSettingsFile : public ::testing::Test {
protected:
    PassSettings Read(const std::string& content) {
        WriteBytes(path_, content);
        return ReadSettingsFile(path_);
    }
    TempDir dir_;
    fs::path path_ = dir_ / "pass.ini";
};

struct SettingsCase {
    const char* name;
    std::string content;
    PassSettings want;
};

void PrintTo(const SettingsCase& c, std::ostream* os) { *os << c.name; }

PassSettings Changed(void (*change)(PassSettings&)) {
    PassSettings s;
    change(s);
    return s;
}

const std::string kAbc = "np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f";

class BadSettingsValues : public BadSettingsFile, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(BadSettingsValues, ReadAsDefined) { EXPECT_EQ(Read(GetParam().content), GetParam().want); }

INSTANTIATE_TEST_SUITE_P(
    Files, BadSettingsValues,
    ::testing::Values(
        SettingsCase{"DuplicateSectionsFirstWins", "[PelqPass]\r\nlen=5\r\n[PelqPass]\r\nlen=9\r\nr=2\r\n",
                     Changed([](PassSettings& s) { s.len = 5; })},
        SettingsCase{"DuplicateKeysFirstWins", "[PelqPass]\r\nlen=5\r\nlen=9\r\nLEN=7\r\n",
                     Changed([](PassSettings& s) { s.len = 5; })},
        SettingsCase{"MissingSectionGivesDefaults", "[Other]\r\npass=" + kAbc + "\r\nlen=12\r\nr=3\r\n",
                     PassSettings{}},
        SettingsCase{"KeysBeforeAnySection", "pass=" + kAbc + "\r\nlen=12\r\n[PelqPass]\r\n", PassSettings{}},
        SettingsCase{"EmptyFile", "", PassSettings{}},
        SettingsCase{"AllNulBytes", std::string(4096, '\0'), PassSettings{}},
        SettingsCase{"LenFarBelow", "[PelqPass]\nlen=-2147483648\n",
                     Changed([](PassSettings& s) { s.len = 2; })},
        SettingsCase{"LenFarAbove", "[PelqPass]\nlen=2147483647\n",
                     Changed([](PassSettings& s) { s.len = 30; })},
        SettingsCase{"LenBeyondInt", "[PelqPass]\nlen=99999999999999999999\n", PassSettings{}},
        SettingsCase{"LenHexMinusOne", "[PelqPass]\nlen=0xFFFFFFFF\n",
                     Changed([](PassSettings& s) { s.len = 2; })},
        SettingsCase{"LenHexBeyond32Bits", "[PelqPass]\nlen=0x100000000\n", PassSettings{}},
        SettingsCase{"LenHexPrefixOnly", "[PelqPass]\nlen=0x\n", PassSettings{}},
        SettingsCase{"LenSignOnly", "[PelqPass]\nlen=-\n", PassSettings{}},
        SettingsCase{"QuoteAndModeOutOfRange", "[PelqPass]\nquote=-3\nr=0x7FFFFFFF\n", PassSettings{}},
        SettingsCase{"FlagsAsWordsAndLargeNumbers",
                     "[PelqPass]\nC1=yes\nC21=0x0\nC22=-1\nC23=0\nC24=4294967296\n",
                     Changed([](PassSettings& s) {
                         s.C21 = false;
                         s.C22 = true;
                         s.C23 = false;
                     })},
        SettingsCase{"PassOfForeignCharacters", "[PelqPass]\npass=!!!!\n",
                     Changed([](PassSettings& s) { s.pass = "\xFF\xFF\xFF"; })},
        SettingsCase{"PassDecodingToBlanksOnly", "[PelqPass]\npass=39/f////\n", PassSettings{}},
        SettingsCase{"PassWithFillInEveryGroup", "[PelqPass]\npass=nw==nw==\n",
                     Changed([](PassSettings& s) { s.pass = "``"; })},
        SettingsCase{"PassAllFill", "[PelqPass]\npass=========\n",
                     Changed([](PassSettings& s) { s.pass = "\xFF\xFF"; })},
        SettingsCase{"Utf16File", std::string("\xFF\xFE[\0P\0e\0l\0q\0P\0a\0s\0s\0]\0\r\0\n\0", 26),
                     PassSettings{}}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST_F(BadSettingsFile, UndecodablePassStopsTheWholeRead) {
    for (const std::string value :
         {"A", "AB=", "np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/", "=====", "\x81\x40\x81"}) {
        try {
            Read("[PelqPass]\r\npass=" + value + "\r\nlen=12\r\n");
            ADD_FAILURE() << "read despite pass=" << value;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Uneven size in DecodeToStream.");
        }
    }
}

// The key table of the example file, padded by one huge line in each place.
struct HugeLine {
    const char* name;
    std::string before;  // up to the huge part
    char filler;
    std::string after;
};

void PrintTo(const HugeLine& c, std::ostream* os) { *os << c.name; }

class HugeSettingsLine : public BadSettingsFile, public ::testing::WithParamInterface<HugeLine> {};

TEST_P(HugeSettingsLine, FiftyMegabytesReadAndSaveAsDefined) {
    constexpr std::size_t kHuge = 50u << 20;
    const HugeLine& c = GetParam();
    PassSettings s = Read(c.before + std::string(kHuge, c.filler) + c.after);
    EXPECT_EQ(s.len, 12);
    if (c.before.ends_with("E3=")) {
        EXPECT_EQ(s.E3.size(), kHuge);
    } else if (c.before.ends_with("pass=")) {
        // 'A' is 0 in Base64; complemented, every byte is 0xFF.
        ASSERT_EQ(s.pass.size(), kHuge / 4 * 3);
        EXPECT_EQ(s.pass.find_first_not_of('\xFF'), Bytes::npos);
        EXPECT_EQ(DerivePassword(s.pass, "UserID1", 8, kSet),
                  DerivePassword(Bytes(30, '\xFF'), "UserID1", 8, kSet));
    } else {
        EXPECT_EQ(s.E3, kDefaultE3);
    }
    // A save rewrites the ten keys and keeps the huge line where it is not one of them.
    s.len = 20;
    WriteSettingsFile(path_, s);
    if (s.pass.size() > 33) s.pass.resize(33);  // stored cut to 33 characters (0xFF is single-byte)
    EXPECT_TRUE(ReadSettingsFile(path_) == s);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HugeSettingsLine,
    ::testing::Values(HugeLine{"E3Value", "[PelqPass]\r\nlen=12\r\nE3=", 'Z', "\r\n"},
                      HugeLine{"PassValue", "[PelqPass]\r\nlen=12\r\npass=", 'A', "\r\n"},
                      HugeLine{"CommentBeforeSection", ";", 'x', "\r\n[PelqPass]\r\nlen=12\r\n"},
                      HugeLine{"LineWithoutEqualsInSection", "[PelqPass]\r\n", 'k', "\r\nlen=12\r\n"},
                      HugeLine{"HugeKeyName", "[PelqPass]\r\n", 'k', "=1\r\nlen=12\r\n"},
                      HugeLine{"HugeSectionName", "[", 'S', "]\r\nlen=3\r\n[PelqPass]\r\nlen=12\r\n"}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Memory a small multiple of the file, whatever its lines: 60 MiB of blank
// lines, read and saved by a child whose address space is capped at 640 MiB
// (a record for every line would take more than 1.5 GB). Not under a
// sanitizer, whose shadow memory alone is beyond any such cap.
TEST_F(BadSettingsFile, ManyBlankLinesCostBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap";
#endif
#endif
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd);
        std::string content = "[PelqPass]\r\n";
        const std::string end(lineEnd);
        for (std::size_t size = 0; size < (std::size_t{60} << 20); size += end.size()) content += end;
        WriteBytes(path_, content);
        content = std::string();
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const rlimit cap{std::size_t{640} << 20, std::size_t{640} << 20};
            ::setrlimit(RLIMIT_AS, &cap);
            try {
                PassSettings s = ReadSettingsFile(path_);
                s.pass = "common key";
                WriteSettingsFile(path_, s);
                ::_exit(ReadSettingsFile(path_).pass == "common key" ? 0 : 2);
            } catch (...) {
                ::_exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// A settings path that names an endless source, or a file far larger than
// any settings file, is refused with the file's name instead of being read
// until memory runs out.
TEST_F(BadSettingsFile, EndlessOrOversizedFileIsAClearError) {
    auto expectTooLarge = [](const fs::path& p, auto&& action) {
        try {
            action();
            ADD_FAILURE() << p << " was taken";
        } catch (const Error& e) {
            EXPECT_NE(std::string_view(e.what()).find(p.string()), std::string_view::npos) << e.what();
            EXPECT_NE(std::string_view(e.what()).find(Reason(EFBIG)), std::string_view::npos) << e.what();
        }
    };
    expectTooLarge("/dev/zero", [] { ReadSettingsFile("/dev/zero"); });

    const std::string oversized = "[PelqPass]\r\n;" + std::string(64u << 20, 'x') + "\r\nlen=12\r\n";
    WriteBytes(path_, oversized);
    expectTooLarge(path_, [&] { ReadSettingsFile(path_); });
    expectTooLarge(path_, [&] { WriteSettingsFile(path_, PassSettings{}); });
    EXPECT_EQ(fs::file_size(path_), oversized.size());
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"pass.ini"});
}

// E3 with each byte value in the middle, at either end and alone; the pass
// phrase with each in the middle and at its start.
TEST_F(BadSettingsFile, EveryByteValueInE3AndThePassPhrase) {
    for (int v = 0; v <= 0xFF; ++v) {
        const char b = static_cast<char>(v);
        const bool unstorable = b == '\r' || b == '\n' || b == '\0';
        const std::vector<Bytes> e3s = {Bytes("AB") + b + "CD", b + Bytes("ABCD"), Bytes("ABCD") + b,
                                        Bytes(1, b), Bytes(2, b)};
        for (const Bytes& e3 : e3s) {
            SCOPED_TRACE("E3 byte " + std::to_string(v) + " in '" + e3 + "'");
            PassSettings s;
            s.pass = "abcd";
            s.r = CharMode::Order;
            s.E3 = e3;
            WriteBytes(path_, "old");
            try {
                WriteSettingsFile(path_, s);
                EXPECT_FALSE(unstorable) << "saved a value no line can hold";
                EXPECT_EQ(ReadSettingsFile(path_), s);
            } catch (const Error& e) {
                EXPECT_TRUE(unstorable) << e.what();
                EXPECT_NE(std::string_view(e.what()).find("E3"), std::string_view::npos) << e.what();
                EXPECT_NE(std::string_view(e.what()).find(path_.string()), std::string_view::npos)
                    << e.what();
                EXPECT_EQ(ReadBytes(path_), "old");
            }
        }
        // The pass phrase is stored as Base64: every byte value is storable.
        // A lead byte is stored with the byte after it as the character the
        // two make, in Windows' form.
        const auto stored = [](const Bytes& pass) { return Utf16ToCp932(Cp932ToUtf16(pass)).value(); };
        PassSettings p;
        p.pass = b + Bytes("abcd");
        WriteSettingsFile(path_, p);
        EXPECT_EQ(ReadSettingsFile(path_).pass, v <= 0x20 ? Bytes("abcd") : stored(p.pass))
            << "pass byte " << v;
        p.pass = Bytes("ab") + b + "cd";
        WriteSettingsFile(path_, p);
        EXPECT_EQ(ReadSettingsFile(path_).pass, stored(p.pass)) << "pass byte " << v;
        if (!IsCp932LeadByte(static_cast<unsigned char>(b))) {
            EXPECT_EQ(stored(p.pass), p.pass);
        }
    }
}

// Every storable byte value at once, as the character set of mode Order.
TEST_F(BadSettingsFile, AllStorableBytesAsCharacterSet) {
    PassSettings s;
    s.pass = "common key";
    s.r = CharMode::Order;
    for (int v = 0; v <= 0xFF; ++v) {
        if (v != '\r' && v != '\n' && v != 0) s.E3 += static_cast<char>(v);
    }
    WriteSettingsFile(path_, s);
    const PassSettings back = ReadSettingsFile(path_);
    ASSERT_EQ(back, s);
    const Bytes chars = BuildCharSet(ChoiceOf(back));
    EXPECT_EQ(chars, s.E3);
    for (const Bytes id : {"UserID1", "\x81\x40", "x"}) {
        const Bytes password = DerivePassword(back.pass, id, 30, chars);
        EXPECT_EQ(password.size(), 30u);
        EXPECT_EQ(password.find_first_not_of(chars), Bytes::npos);
    }
}

// Writes into files of the same kinds keep every line they do not own.
TEST_F(BadSettingsFile, SaveIntoDuplicatesChangesOnlyTheFirst) {
    const std::string old = "[PelqPass]\r\nlen=5\r\nlen=9\r\n[PelqPass]\r\nlen=7\r\n[Other]\r\nE3=keep\r\n";
    PassSettings s;
    s.len = 12;
    WriteBytes(path_, old);
    WriteSettingsFile(path_, s);
    const std::string now = ReadBytes(path_);
    EXPECT_EQ(ReadSettingsFile(path_), s);
    EXPECT_NE(now.find("len=12\r\nlen=9\r\n"), std::string::npos) << now;
    EXPECT_NE(now.find("[PelqPass]\r\nlen=7\r\n[Other]\r\nE3=keep\r\n"), std::string::npos) << now;
}

}  // namespace
}  // namespace pelq::faults
