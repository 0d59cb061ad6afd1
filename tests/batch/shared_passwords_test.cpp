// Different IDs with one password: the part of an ID the derivation uses, the
// groups found over a list, and their report.
#include "main/batch/shared_passwords.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "derive/password.h"

namespace pelq {
namespace {

const Bytes kYamadaTaro = "\x8E\x52\x93\x63\x91\xBE\x98\x59";    // 山田太郎
const Bytes kYamadaHanako = "\x8E\x52\x93\x63\x89\xD4\x8E\x71";  // 山田花子
const Bytes kYamada = "\x8E\x52\x93\x63";                        // 山田
const Bytes kChars = "2345678acefghkrsuwxyz";

struct PartCase {
    const char* what;
    Bytes id;
    Bytes key;   // what of the ID the derivation uses
    Bytes part;  // the ID's characters it comes from
    bool cut;    // the last of them gives its first byte only
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.what; }

class DerivedPart : public testing::TestWithParam<PartCase> {};

// The key is what the password depends on: changing the ID outside its part
// leaves the password, inside it changes it.
TEST_P(DerivedPart, IsWhatThePasswordDependsOn) {
    const PartCase& c = GetParam();
    EXPECT_EQ(DerivationKeyOfId(c.id), c.key);
    const IdPart part = DerivedPartOfId(c.id);
    EXPECT_EQ(c.id.substr(part.from, part.length), c.part);
    EXPECT_EQ(part.cut, c.cut);
    const Bytes password = DerivePassword("pass", c.id, 8, kChars);
    for (std::size_t i = 0; i < c.id.size(); ++i) {
        Bytes changed = c.id;
        changed[i] = changed[i] == 'q' ? 'r' : 'q';  // a single-byte character at the same place
        if (Cp932CharCount(changed) != Cp932CharCount(c.id)) continue;  // another layout altogether
        const bool inside = i >= part.from && i < part.from + part.length;
        const bool trailOfCut = part.cut && i + 1 == part.from + part.length && part.length > 1 &&
                                Cp932CharLength(c.id, i - 1) == 2;
        if (trailOfCut) continue;  // may or may not count: the round trip decides
        EXPECT_EQ(DerivePassword("pass", changed, 8, kChars) != password, inside) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DerivedPart,
    testing::Values(
        PartCase{"Ascii", "UserID1", "UserID1", "UserID1", false},
        PartCase{"ThirtyAscii", Bytes(30, 'x'), Bytes(30, 'x'), Bytes(30, 'x'), false},
        PartCase{"LongAsciiUsesTheLastThirty", "ab" + Bytes(30, 'x'), Bytes(30, 'x'), Bytes(30, 'x'), false},
        PartCase{"HalfWidthKatakanaIsSingleByte", "\xB1\xB2\xB3", "\xB1\xB2\xB3", "\xB1\xB2\xB3", false},
        PartCase{"DoubleByteOnly", kYamadaTaro, kYamada, kYamada, false},
        PartCase{"MixedEndsInsideACharacter", "a\x8E\x52", "a\x8E", "a\x8E\x52", true},
        PartCase{"DuplicateTakesTheFormWindowsWrites", "\xEE\xE0\x8B\xB4", "\xFB\xFC", "\xEE\xE0", false},
        PartCase{"LoneLeadByteComesBackAsTwo", "ab\x82", "ab\x81", "ab\x82", true},
        PartCase{"Empty", "", "", "", false}),
    [](const auto& p) { return std::string(p.param.what); });

// 髙橋 held as NEC-selected or as IBM bytes: different IDs, one password.
TEST(SharedPasswords, TwoFormsOfOneCharacterShareAPassword) {
    const Bytes nec = "\xEE\xE0\x8B\xB4";
    const Bytes ibm = "\xFB\xFC\x8B\xB4";
    ASSERT_EQ(DerivePassword("pass", nec, 8, kChars), DerivePassword("pass", ibm, 8, kChars));
    SharedPasswordFinder finder;
    finder.Add(nec);
    finder.Add(ibm);
    ASSERT_EQ(finder.Groups().size(), 1u);
    EXPECT_EQ(finder.Groups()[0].ids, (std::vector<Bytes>{nec, ibm}));
}

TEST(SharedPasswords, GroupsDifferentIdsOfOnePartInInputOrder) {
    SharedPasswordFinder finder;
    for (const Bytes& id :
         {Bytes("UserID1"), kYamadaTaro, Bytes("UserID1"), Bytes("a\x8E\x52"), kYamadaHanako, kYamadaTaro,
          Bytes(""), Bytes("a\x8E\x53"), Bytes("\x8E\x52\x93\x63\x82\xA0")}) {
        finder.Add(id);
    }
    const std::vector<SharedPasswordGroup> groups = finder.Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].part, kYamada);
    EXPECT_EQ(groups[0].ids,
              (std::vector<Bytes>{kYamadaTaro, kYamadaHanako}));  // the repeat of 山田太郎 is one ID
    EXPECT_EQ(groups[0].count, 2u);
    EXPECT_EQ(groups[1].part, "a\x8E");  // the key
    EXPECT_EQ(groups[1].ids, (std::vector<Bytes>{"a\x8E\x52", "a\x8E\x53"}));
    // 山田あ has three characters: its part is 山 and half of 田, a group of its own.
}

// Whatever the list, two different IDs are in one group exactly when they
// get one password, and the IDs the finder leaves out cannot share one.
TEST(SharedPasswords, GroupsAreTheIdsThatShareAPassword) {
    std::vector<Bytes> ids;
    const Bytes pieces[] = {"a", "b", "\x8E\x52", "\x93\x63", "\x82\xA0", "\xB1", "\x8E"};
    for (const Bytes& x : pieces) {
        for (const Bytes& y : pieces) {
            for (const Bytes& z : pieces) ids.push_back(x + y + z);
        }
    }
    SharedPasswordFinder finder;
    std::map<Bytes, std::set<Bytes>> byPassword;
    for (const Bytes& id : ids) {
        finder.Add(id);
        byPassword[DerivePassword("pass", id, 12, kChars)].insert(id);
    }
    std::set<std::set<Bytes>> expected;
    for (const auto& [password, same] : byPassword) {
        if (same.size() > 1) expected.insert(same);
        if (same.size() > 1) {
            for (const Bytes& id : same) EXPECT_TRUE(SharedPasswordFinder::MayShare(id)) << id;
        }
    }
    std::set<std::set<Bytes>> found;
    for (const SharedPasswordGroup& g : finder.Groups()) {
        ASSERT_LE(g.ids.size(), kSharedIdsKept);
        std::set<Bytes> all;
        for (const auto& [password, same] : byPassword) {
            if (same.count(g.ids.front())) all = same;
        }
        EXPECT_EQ(g.count, all.size());
        found.insert(all);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

// Of the IDs of a batch (at most 30 bytes) only those holding a double-byte
// lead byte can share a password with a different one.
TEST(SharedPasswords, SingleByteIdsAreLeftOut) {
    EXPECT_FALSE(SharedPasswordFinder::MayShare("UserID1"));
    EXPECT_FALSE(SharedPasswordFinder::MayShare(Bytes(30, 'x')));
    EXPECT_FALSE(SharedPasswordFinder::MayShare("\xB1\xB2"));     // half-width katakana
    EXPECT_TRUE(SharedPasswordFinder::MayShare(Bytes(31, 'x')));  // only its last 30 count
    EXPECT_TRUE(SharedPasswordFinder::MayShare(kYamada));
    EXPECT_TRUE(SharedPasswordFinder::MayShare("abc\x82"));  // a list line cut inside あ
    // That lone lead byte comes back as ・ (81 45), whose first byte abc・ uses too.
    SharedPasswordFinder finder;
    finder.Add("abc\x82");
    finder.Add("abc\x81\x45");
    ASSERT_EQ(DerivePassword("pass", "abc\x82", 8, kChars), DerivePassword("pass", "abc\x81\x45", 8, kChars));
    ASSERT_EQ(finder.Groups().size(), 1u);
    EXPECT_EQ(finder.Groups()[0].part, "abc\x81");
}

// Many parts, so the table grows, each ID there twice and a second ID for
// every tenth part: every group found, none made up.
TEST(SharedPasswords, ManyPartsKeepTheirGroups) {
    SharedPasswordFinder finder;
    auto id = [](int i, char tail) { return "\x8E\x52" + std::to_string(i) + "\x82\xA0" + tail; };
    for (int i = 0; i < 5000; ++i) {
        finder.Add(id(i, 'a'));
        finder.Add(id(i, 'a'));
        if (i % 10 == 0) finder.Add(id(i, 'b'));
    }
    const std::vector<SharedPasswordGroup> groups = finder.Groups();
    ASSERT_EQ(groups.size(), 500u);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        EXPECT_EQ(groups[g].ids,
                  (std::vector<Bytes>{id(static_cast<int>(g) * 10, 'a'), id(static_cast<int>(g) * 10, 'b')}));
        EXPECT_EQ(groups[g].count, 2u);
    }
}

TEST(SharedPasswords, ReportListsGroupsThenCountsTheRest) {
    EXPECT_EQ(SharedPasswordReport({}), "");
    SharedPasswordFinder finder;
    finder.Add(kYamadaTaro);
    finder.Add(kYamadaHanako);
    for (char c = 'a'; c <= 'g'; ++c)
        finder.Add(Bytes(1, c) + "\x8E\x52");  // a山, b山, ...: a part each, one ID each
    for (char c = 'a'; c <= 'g'; ++c)
        finder.Add(Bytes("z\x82") + Bytes(1, static_cast<char>(0xA0 + (c - 'a'))));
    const std::vector<SharedPasswordGroup> groups = finder.Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].count, 7u);
    EXPECT_EQ(SharedPasswordReport(groups, 1),
              "次の ID は互いに異なりますが、同じパスワードになりました（パスワードは ID "
              "の一部だけから生成されます）。\n"
              "・山田太郎、山田花子（「山田」が共通）\n"
              "ほかに 1 組あります。\n"
              "同じパスワードを別の人に渡さないよう、ID を見直してください。");
    const std::string all = SharedPasswordReport(groups);
    EXPECT_NE(all.find("・山田太郎、山田花子（「山田」が共通）\n"
                       "・zあ、zぃ、zい、zぅ、zう ほか 2 件（「z」と「あ」の1バイト目が共通）\n"
                       "同じパスワード"),
              std::string::npos)
        << all;
}

TEST(SharedPasswords, NoteSaysWhichPartMadeThePassword) {
    EXPECT_EQ(DerivedPartNote("UserID1"), "");
    EXPECT_EQ(DerivedPartNote(""), "");
    EXPECT_EQ(DerivedPartNote(kYamadaTaro), "パスワードは ID のうち「山田」だけで決まります");
    EXPECT_EQ(DerivedPartNote("a\x8E\x52"), "パスワードは ID のうち「a」と「山」の1バイト目だけで決まります");
    EXPECT_EQ(DerivedPartNote("ab" + Bytes(30, 'x')),
              "パスワードは ID のうち「" + Bytes(30, 'x') + "」だけで決まります");
}

}  // namespace
}  // namespace pelq
