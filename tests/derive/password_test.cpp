/*
 * Pins down how DerivePassword turns a pass phrase, an ID, a length and a character set into a
 * password, by comparing the results of calls. The identity set is the main probe: with 256
 * entries it shows the masked work bytes unchanged, so two inputs can be compared before any
 * mapping hides a difference, and LearnMapping can pair a byte value with the entry another set
 * gives for it. The tests follow the derivation: argument checks, digest block and mask, the way
 * pass phrase and ID enter the block, and the mapping onto the set.
 */
#include "derive/password.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "derive/kigou.h"
#include "derive/md5.h"
#include "platform/error.h"

namespace pelq {
namespace {

// At 11 bytes it is shorter than the 30 that enter the block, so cases using it never touch the
// cut of the pass phrase.
const Bytes kPass = "Pelq secret";

Bytes Original() { return BuildCharSet(CharSetChoice{}); }

Bytes LowerAndDigits() {
    CharSetChoice c;
    c.r = CharMode::Select;  // the default flags: lower-case letters and digits
    return BuildCharSet(c);
}

// Entry i is byte i: the password shows the masked work bytes themselves.
Bytes Identity() {
    // 256 entries match the range of a byte, so no two work bytes share an entry. In a set of 21,
    // the bytes 0 and 21 would both give the first one.
    Bytes set(256, '\0');
    for (std::size_t i = 0; i < 256; ++i) set[i] = static_cast<char>(i);
    return set;
}

// Counts pieces, not bytes: Repeat(kA, 30) is 60 bytes long.
Bytes Repeat(std::string_view piece, int times) {
    Bytes out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// CP932 text used below.
const Bytes kA = "\x82\xA0";          // あ
const Bytes kHyo = "\x95\x5C";        // 表, trail byte is a backslash
const Bytes kWideSpace = "\x81\x40";  // full-width space

// Numbered IDs give many different work blocks, yet the same ones on each run, so a failure can be
// repeated.
std::string Ids(int i) { return "id-" + std::to_string(i); }

// ---------------------------------------------------------------------------
// Errors and the empty password

TEST(DerivePasswordErrors, LengthAboveThirtyIsRefusedWithTheNumber) {
    // 31 is the first length refused; INT_MAX would show an overflow if the check added to the
    // length before comparing.
    for (int length : {31, 32, 100, INT_MAX}) {
        try {
            // The next statement is reached only when no error was thrown, so a missing refusal
            // counts as a failure.
            DerivePassword(kPass, "user", length, Original());
            ADD_FAILURE() << "no error for length " << length;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "the password length must be from 2 to 30 characters (length given: " +
                          std::to_string(length) + ")");
        }
    }
}

TEST(DerivePasswordErrors, EmptyCharacterSetIsRefusedWhenCharactersAreAsked) {
    for (int length : {1, 2, 8, 30}) {
        try {
            DerivePassword(kPass, "user", length, "");
            ADD_FAILURE() << "no error for length " << length;
        } catch (const Error& e) {
            EXPECT_EQ(e.what(), kMsgNoCharacters);
        }
    }
}

TEST(DerivePasswordErrors, LengthIsCheckedBeforeTheSet) {
    try {
        // Both arguments are bad here. Finding 31 in the text shows that the length error came
        // first, since the message about the set carries no length.
        DerivePassword(kPass, "user", 31, "");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("31"), std::string::npos) << e.what();
    }
}

TEST(DerivePassword, NoCharactersAskedGivesEmptyEvenWithoutASet) {
    // Zero and negative lengths return before the set is looked at: the empty set passes here,
    // while length 1 with the same set is an error above.
    for (int length : {0, -1, -30, INT_MIN}) {
        EXPECT_EQ(DerivePassword(kPass, "user", length, Original()), "") << length;
        EXPECT_EQ(DerivePassword(kPass, "user", length, ""), "") << length;
    }
}

// ---------------------------------------------------------------------------
// The work block and the mask

TEST(DerivePassword, MaskComesFromTheTwoBytesBehindTheLastCharacter) {
    // Empty pass phrase and ID: both blocks are blanks, the mixed block is
    // 30 zero bytes. Through the identity set each character is W[k] ^ m.
    std::array<unsigned char, 32> w{};
    const std::array<unsigned char, 30> zeros{};
    MD5_CTX context;
    MD5Init(&context);
    // Rebuilds the 32 work bytes independently: the digest of the mixed block fills w[0..15], and
    // the digest of those 16 bytes fills w[16..31].
    MD5Update(&context, zeros.data(), 30);
    MD5Final(w.data(), &context);
    MD5Init(&context);
    MD5Update(&context, w.data(), 16);
    MD5Final(w.data() + 16, &context);

    for (int n = 1; n <= kMaxPasswordLength; ++n) {
        const auto un = static_cast<std::size_t>(n);
        // A length of 8 takes its mask from w[8] ^ w[9]. A length of 30 takes w[30] ^ w[31], the
        // last two bytes there are, so a greater maximum length would read past the block.
        const auto mask = static_cast<unsigned char>(w[un] ^ w[un + 1]);
        Bytes expected;
        for (std::size_t k = 0; k < un; ++k) expected += static_cast<char>(w[k] ^ mask);
        EXPECT_EQ(DerivePassword("", "", n, Identity()), expected) << "length " << n;
    }
}

TEST(DerivePassword, ChangingTheLengthChangesTheCharacters) {
    // The mask moves with the length, so a shorter password is not in general
    // the start of a longer one.
    int prefixes = 0;
    // Lengths 8 and 9 use the masks w[8] ^ w[9] and w[9] ^ w[10], which are equal only when w[8]
    // == w[10], about once in 256 IDs. Among 50 IDs a match is rare but possible, so up to two are
    // accepted.
    for (int i = 0; i < 50; ++i) {
        const Bytes shorter = DerivePassword(kPass, Ids(i), 8, Original());
        const Bytes longer = DerivePassword(kPass, Ids(i), 9, Original());
        if (longer.compare(0, 8, shorter) == 0) ++prefixes;
    }
    EXPECT_LE(prefixes, 2);
}

TEST(DerivePassword, GivesExactlyTheLengthAskedFor) {
    for (int n = 1; n <= kMaxPasswordLength; ++n) {
        // The size is in bytes, which is also how the derivation counts characters.
        EXPECT_EQ(DerivePassword(kPass, "user", n, Original()).size(), static_cast<std::size_t>(n));
    }
}

// ---------------------------------------------------------------------------
// How pass phrase and ID enter the block

struct Pair {
    const char* name;
    // Two complete inputs, A and B. The suite that a pair is listed in decides whether their
    // passwords must agree or differ.
    Bytes passA, idA, passB, idB;
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

// Pairs whose differences must be lost before the digest is taken.
class SamePassword : public testing::TestWithParam<Pair> {};

TEST_P(SamePassword, ForBothInputs) {
    const Pair& p = GetParam();
    // Each length has its own mask, so several are tried. With the identity set, agreement means
    // equal masked bytes and not merely equal positions in a smaller set.
    for (int n : {1, 8, 16, 30}) {
        EXPECT_EQ(DerivePassword(p.passA, p.idA, n, Identity()),
                  DerivePassword(p.passB, p.idB, n, Identity()))
            << "length " << n;
    }
}

// One byte short of the 30 that count, so whatever is appended starts exactly at the thirtieth
// byte; k30 fills all of them.
const Bytes k29 = "abcdefghijklmnopqrstuvwxyz012";
const Bytes k30 = "abcdefghijklmnopqrstuvwxyz0123";

// The pass phrase is cut by bytes: after k29 only the lead byte 82 still fits, so A0 or A2 behind
// it makes no difference. The ID is counted in characters but yields one byte for each: three
// double-byte characters give three bytes, 82 A0 82, and the rest of the second and the whole
// third drop out. Literals such as "\x45" "c" are split because a hex escape would swallow a
// following hex digit.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SamePassword,
    testing::Values(Pair{"LeadingBlanksOfId", kPass, "abc", kPass, "   abc"},
                    Pair{"ManyLeadingBlanksOfId", kPass, "abc", kPass, Bytes(40, ' ') + "abc"},
                    Pair{"BlankIdIsEmptyId", kPass, "", kPass, "     "},
                    Pair{"TrailingBlanksOfPass", "secret", "abc", "secret   ", "abc"},
                    Pair{"EmptyPassIsThirtyBlanks", "", "abc", Bytes(30, ' '), "abc"},
                    Pair{"PassCutAfterThirtyBytes", k30 + "x", "abc", k30 + "yz", "abc"},
                    Pair{"PassCutInsideADoubleByteCharacter", k29 + kA, "abc", k29 + "\x82\xA2", "abc"},
                    Pair{"IdKeepsItsLastThirtyCharacters", kPass, "a" + k30, kPass, "bb" + k30},
                    Pair{"IdKeepsItsLastThirtyDoubleByteCharacters", kPass, "x" + Repeat(kA, 30), kPass,
                         "yz" + Repeat(kHyo, 3) + Repeat(kA, 30)},
                    Pair{"DoubleByteIdGivesOneByteForEachCharacter", kPass, kA + "\x82\xA9\x82\xB3", kPass,
                         kA + "\x82\xA2\x82\xA4"},
                    Pair{"ThirtyDoubleByteCharactersGiveTheirFirstFifteen", kPass,
                         Repeat(kA, 30) + "\x82\xA2", kPass, Repeat(kA, 31)},
                    Pair{"LoneLeadByteAtTheEndIsTheDefaultCharacter", kPass, "abc\x82", kPass, "abc\x81\x45"},
                    Pair{"IdInNecSelectedRowsIsTheIbmForm", kPass, "\xEE\xE0\x8B\xB4", kPass,
                         "\xFB\xFC\x8B\xB4"},
                    Pair{"IdCodeOfNecRow13IsTheRow81Form", kPass, "x\x87\x9A", kPass, "x\x81\xE6"},
                    Pair{"PassPhraseCodeEncodedTwiceIsWindowsForm", "\xFA\x4A\xFA\x54\xEE\xEF", "abc",
                         "\x87\x54\x81\xCA\xFA\x40", "abc"},
                    Pair{"LeadBeforeABlankTakesItAsTheDefaultCharacter", "ab\x81 c", "ab\x81 c",
                         "ab\x81\x45"
                         "c",
                         "ab\x81\x45"
                         "c"},
                    Pair{"LeadAtTheEndOfThePassPhraseTakesABlank", "key\x82", "abc", "key\x81\x45", "abc"},
                    Pair{"UnassignedPairIsTheDefaultCharacter", "\x85\x40pass", "\xEB\x40id", "\x81\x45pass",
                         "\x81\x45id"},
                    Pair{"HalfWidthKatakanaAreSingleBytes", kPass, "x" + Repeat("\xB1", 30), kPass,
                         "y" + Repeat("\xB1", 30)}),
    [](const testing::TestParamInfo<Pair>& tp) { return std::string(tp.param.name); });

// The counterpart of SamePassword: differences that must reach the block.
class DifferentPassword : public testing::TestWithParam<Pair> {};

TEST_P(DifferentPassword, ForTheTwoInputs) {
    const Pair& p = GetParam();
    // One length is enough here, and 30 compares the most bytes, which makes chance agreement
    // least likely.
    EXPECT_NE(DerivePassword(p.passA, p.idA, 30, Identity()), DerivePassword(p.passB, p.idB, 30, Identity()));
}

// Several pairs sit just inside a limit that SamePassword tests from outside. Byte 30 of the pass
// phrase counts although byte 31 does not, and in "ab" + k29, 31 characters long, the b is the
// thirtieth from the end and still counts. Blanks work in opposite ways: trailing ones matter in
// the ID, leading ones in the pass phrase.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DifferentPassword,
    testing::Values(Pair{"TrailingBlankOfId", kPass, "abc", kPass, "abc "},
                    Pair{"LeadingBlankOfPass", "secret", "abc", " secret", "abc"},
                    Pair{"ThirtiethByteOfPass", k29 + "x", "abc", k29 + "y", "abc"},
                    Pair{"FirstOfThirtyIdCharacters", kPass, "a" + k29, kPass, "b" + k29},
                    Pair{"ThirtiethCharacterFromTheEndOfALongId", kPass, "ab" + k29, kPass, "ac" + k29},
                    Pair{"FullWidthSpaceIsNotABlank", kPass, "abc", kPass, kWideSpace + "abc"},
                    Pair{"BackslashTrailByteCounts", kPass, kHyo + "abc", kPass,
                         "\x95\x5D"
                         "abc"},
                    Pair{"KatakanaIsNotALeadByte", kPass,
                         "\xB1"
                         "a",
                         kPass,
                         "\xB1"
                         "b"}),
    [](const testing::TestParamInfo<Pair>& tp) { return std::string(tp.param.name); });

// ---------------------------------------------------------------------------
// Mapping the work bytes onto the character set

// For every byte value 0..255, the position it selects in a set of `size`
// distinct entries, learned through DerivePassword alone: the identity set
// shows the masked work byte, the same call over `set` shows the entry chosen.
std::map<int, std::size_t> LearnMapping(const Bytes& set) {
    std::map<int, std::size_t> positionOf;
    const Bytes identity = Identity();
    // Each ID shows 30 bytes, so all 256 values normally turn up within some dozens of IDs. The
    // upper bound only keeps a faulty derivation from looping forever.
    for (int i = 0; positionOf.size() < 256 && i < 100000; ++i) {
        const Bytes value = DerivePassword(kPass, Ids(i), 30, identity);
        const Bytes chosen = DerivePassword(kPass, Ids(i), 30, set);
        for (std::size_t k = 0; k < 30; ++k) {
            const int v = static_cast<unsigned char>(value[k]);
            // find returns the first match, which is why the entries must be distinct. A character
            // outside the set gives npos, which the caller rejects as out of range.
            const std::size_t position = set.find(chosen[k]);
            // emplace keeps an entry that already exists, so it->second is the position seen first
            // and the check below compares every later sighting with it.
            const auto [it, inserted] = positionOf.emplace(v, position);
            EXPECT_EQ(it->second, position) << "byte " << v << " chose two positions";
        }
    }
    return positionOf;
}

struct Spread {
    const char* name;
    Bytes set;
    // This is 256 % size. For 21 entries, 256 = 12 * 21 + 4, so positions 0 to 3 are hit 13 times
    // and the others 12. For 35 entries, 256 = 7 * 35 + 11, so the first 11 are hit 8 times and
    // the others 7.
    std::size_t busyPositions;  // positions reached one time more often
    int busyHits, otherHits;
};

void PrintTo(const Spread& s, std::ostream* os) { *os << s.name; }

class PositionSpread : public testing::TestWithParam<Spread> {};

TEST_P(PositionSpread, FollowsTheRemainderOfEachByte) {
    const Spread& s = GetParam();
    const auto positionOf = LearnMapping(s.set);
    // The hit counts below hold only if each of the 256 values was learned once, so the test stops
    // here otherwise.
    ASSERT_EQ(positionOf.size(), 256u) << "not every byte value seen";
    std::vector<int> hits(s.set.size(), 0);
    for (const auto& [value, position] : positionOf) {
        // Must stay an ASSERT, as position indexes hits two lines further down.
        ASSERT_LT(position, s.set.size());
        EXPECT_EQ(position, static_cast<std::size_t>(value) % s.set.size()) << "byte " << value;
        ++hits[position];
    }
    for (std::size_t p = 0; p < hits.size(); ++p) {
        EXPECT_EQ(hits[p], p < s.busyPositions ? s.busyHits : s.otherHits) << "position " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, PositionSpread,
                         testing::Values(Spread{"Original21", Original(), 4, 13, 12},
                                         Spread{"LowerAndDigits35", LowerAndDigits(), 11, 8, 7}),
                         [](const testing::TestParamInfo<Spread>& tp) { return std::string(tp.param.name); });

TEST(DerivePassword, SetOfMoreThan256EntriesNeverGoesBeyond255) {
    // Entries 256 on differ from entries 0..255; they must never be chosen.
    const Bytes identity = Identity();
    // 516 entries in all. Entry 256 is byte 255 where entry 0 is byte 0, so an index that ran past
    // 255 would show up as a different character.
    const Bytes big = identity + Bytes(identity.rbegin(), identity.rend()) + "tail";
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(DerivePassword(kPass, Ids(i), 30, big), DerivePassword(kPass, Ids(i), 30, identity))
            << Ids(i);
    }
}

TEST(DerivePassword, RepeatedEntriesAreChosenByPosition) {
    for (int n = 1; n <= kMaxPasswordLength; ++n) {
        EXPECT_EQ(DerivePassword(kPass, "user", n, "aaaa"), Bytes(static_cast<std::size_t>(n), 'a'));
    }
    // "xxy" shares the positions of "012": x where 0 or 1 is chosen, y for 2.
    for (int i = 0; i < 20; ++i) {
        Bytes expected = DerivePassword(kPass, Ids(i), 30, "012");
        // Turns the positions chosen from "012" into what "xxy" must give. If repeated entries
        // were merged, the set would shrink to two and the choices would shift.
        for (char& c : expected) c = c == '2' ? 'y' : 'x';
        EXPECT_EQ(DerivePassword(kPass, Ids(i), 30, "xxy"), expected);
    }
}

TEST(DerivePassword, LoneLeadAndTrailBytesStillGiveExactlyNBytes) {
    const Bytes set = kA + "AB" + kHyo;  // 82 A0 'A' 'B' 95 5C, each byte its own entry
    bool splitCharacterSeen = false;
    for (int i = 0; i < 50; ++i) {
        for (int n = 1; n <= kMaxPasswordLength; ++n) {
            const Bytes password = DerivePassword(kPass, Ids(i), n, set);
            ASSERT_EQ(password.size(), static_cast<std::size_t>(n));
            for (char c : password) ASSERT_NE(set.find(c), Bytes::npos);
            // A password ending in 82 has lost its trail byte, and one starting with A0 has lost
            // its lead byte. The flag proves that the loops really met such a split, without which
            // the size checks would show little.
            if (password.back() == '\x82' || password[0] == '\xA0') splitCharacterSeen = true;
        }
    }
    EXPECT_TRUE(splitCharacterSeen);
}

TEST(DerivePassword, EveryCharacterIsAnEntryOfTheSet) {
    CharSetChoice all;
    all.r = CharMode::Select;
    all.C22 = all.C24 = true;
    const Bytes set = BuildCharSet(all);
    for (int i = 0; i < 100; ++i) {
        // Checks single bytes, so membership holds for the set as a string of bytes.
        for (char c : DerivePassword(kPass, Ids(i), 30, set)) EXPECT_NE(set.find(c), Bytes::npos);
    }
}

}  // namespace
}  // namespace pelq
