// pelqpg batch against tests/support/reference_batch.c, a plain single-pass C
// program over OpenSSL's MD5 that shares no code with ours, on a few thousand
// random lines: the two outputs must be the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "tests/cli/pelqpg_runner.h"

#ifndef REFERENCE_BATCH_PATH
#error "REFERENCE_BATCH_PATH must name the reference_batch executable"
#endif

namespace pelq::test {
namespace {

// Lines of every kind the list rule treats: plain and padded IDs, blank and
// empty lines, IDs of more than 30 bytes, double-byte and half-width
// characters, and every line end.
std::string RandomList(std::mt19937& rng, int lines) {
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        if (rng() % 4 == 0) line += std::string(rng() % 4, rng() % 2 ? ' ' : '\t');
        const std::size_t chars = rng() % 12 == 0 ? 30 + rng() % 20 : rng() % 14;
        for (std::size_t c = 0; c < chars; ++c) {
            switch (rng() % 6) {
            case 0: line += "\x83\x65"; break;                            // a double-byte character
            case 1: line += static_cast<char>(0xB1 + rng() % 10); break;  // half-width katakana
            case 2: line += ' '; break;
            default: line += static_cast<char>('0' + rng() % 75); break;
            }
        }
        if (rng() % 4 == 0) line += std::string(rng() % 3, ' ');
        text += line + kEnds[rng() % 3];
    }
    return text;
}

struct ReferenceCase {
    const char* name;
    std::string pass;
    int length;
    std::string chars;  // the set, as mode 3 (your own characters) holds it
    const char* quote;  // none, double, single
    bool tab;
    const char* jobs;
};

std::ostream& operator<<(std::ostream& os, const ReferenceCase& c) { return os << c.name; }

class ReferenceBatchTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceBatchTest, WritesTheSameBytesAsTheReferenceProgram) {
    const ReferenceCase& c = GetParam();
    TempDir dir;
    PassSettings s;
    s.pass = c.pass;
    s.len = c.length;
    s.r = CharMode::Order;
    s.E3 = c.chars;
    WriteSettingsFile(dir / "pass.ini", s);
    std::mt19937 rng(static_cast<unsigned>(c.length) * 7919u + static_cast<unsigned>(c.chars.size()));
    const auto list = dir.Put("ids.txt", RandomList(rng, 3000) + "last line without an end");

    const auto expected = dir / "reference.out";
    std::vector<std::string> args{"-q", c.quote};
    if (c.tab) args.push_back("-t");
    args.insert(args.end(), {c.pass, std::to_string(c.length), c.chars, list.string(), expected.string()});
    const RunResult ref = RunProgram(REFERENCE_BATCH_PATH, args);
    ASSERT_EQ(ref.status, 0) << ref.err;

    std::vector<std::string> batch{"batch",  "--ini", (dir / "pass.ini").string(), "--quote", c.quote,
                                   "--jobs", c.jobs};
    batch.push_back(c.tab ? "--tab" : "--comma");
    batch.push_back(list.string());
    const RunResult r = RunPelqpg(batch);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string reference = ReadBytes(expected);
    // A lone CR before an empty LF line makes one CR LF, so a few lines merge.
    ASSERT_GT(std::count(reference.begin(), reference.end(), '\n'), 2900) << "the reference wrote too little";
    EXPECT_TRUE(r.out == reference) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReferenceBatchTest,
    ::testing::Values(ReferenceCase{"DefaultsOneThread", "bench common key", 8, "2345678acefghkrsuwxyz",
                                    "none", false, "1"},
                      ReferenceCase{"LongestPasswordFourThreads", "p", 30,
                                    "ABCDEFGHJKLMNPQRSTUVWXYZ23456789!#", "double", true, "4"},
                      ReferenceCase{"ShortestPasswordSingleQuotes", "a much longer pass phrase of 30", 2,
                                    "xyz", "single", false, "3"},
                      ReferenceCase{"DoubleBytePassPhrase",
                                    "\x83\x70\x83\x58\x83\x74\x83\x8C\x81\x5B\x83\x59", 12,
                                    "0123456789abcdefghijklmnopqrstuvwxyz", "none", true, "2"}),
    [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
}  // namespace pelq::test
