// The pinned derivation vectors through the command line: each one that a
// settings file can hold is set with `pelqpg settings` and derived with
// `pelqpg derive`, the way an administrator would.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/cp932.h"
#include "tests/cli/pelqpg_runner.h"
#include "tests/data/vector_file.h"

namespace pelq::test {
namespace {

// Text that passes through a UTF-8 terminal unchanged: it decodes as CP932
// and encodes back to the same bytes.
std::optional<std::string> AsUtf8(const Bytes& bytes) {
    std::optional<std::string> utf8 = Cp932ToUtf8(bytes);
    if (!utf8) return std::nullopt;
    // CP932 holds some characters under two codes, so a successful decode is not enough: if
    // encoding picks the other code, the child would derive from bytes that differ from the
    // vector's.
    const std::optional<Bytes> back = Utf8ToCp932(*utf8);
    if (!back || *back != bytes) return std::nullopt;
    return utf8;
}

// True when text contains at least one of the given bytes. Callers that look for NUL pass an
// explicit length, as a NUL would otherwise end the set early.
bool Holds(const Bytes& text, std::string_view bytes) { return text.find_first_of(bytes) != Bytes::npos; }

// Why a vector cannot be given through a settings file and the command
// line, or nullopt when it can.
std::optional<std::string> WhyNotExpressible(const Vector& v) {
    // The first reason that applies is returned, so a vector with several obstacles is counted
    // once in the caller's tally.
    if (v.length < 2 || v.length > 30) return "length outside 2..30";
    const std::size_t passChars = Cp932CharCount(v.pass);
    // The lower limit counts bytes, the upper one characters: two double-byte characters are 4
    // bytes and pass, and so do 33 of them with 66 bytes.
    if (v.pass.size() < 4 || passChars > 33) return "pass phrase outside 4 bytes..33 characters";
    // Without the cast a lead byte such as 0x83 would be negative where char is signed and count
    // as a blank. The size check above makes front() and back() valid.
    if (static_cast<unsigned char>(v.pass.front()) <= 0x20 ||
        static_cast<unsigned char>(v.pass.back()) <= 0x20) {
        return "pass phrase with a blank at an end";
    }
    if (Holds(v.pass, std::string_view("\r\n\0", 3)) || !AsUtf8(v.pass))
        return "pass phrase not one text line";
    if (v.id.empty()) return "empty ID (no password by design)";
    // An ID travels as an argument, which ends at NUL but may hold line breaks, so CR and LF are
    // no obstacle here.
    if (Holds(v.id, std::string_view("\0", 1)) || !AsUtf8(v.id)) return "ID not a CP932 text";
    if (v.choice.r == CharMode::Select && !(v.choice.C21 || v.choice.C22 || v.choice.C23 || v.choice.C24)) {
        return "no group selected";
    }
    if (v.choice.r == CharMode::Order) {
        if (v.choice.E3.size() < 4) return "E3 shorter than 4 bytes";
        if (Holds(v.choice.E3, std::string_view("\r\n\0", 3)) || !AsUtf8(v.choice.E3))
            return "E3 not one text line";
    }
    // The test compares passwords as UTF-8 output. This check also lets it dereference AsUtf8 for
    // them without looking.
    if (!AsUtf8(v.password)) return "password not a CP932 text";
    return std::nullopt;
}

TEST(CliVectors, EveryExpressibleVectorDerivesThroughTheCommandLine) {
    const std::vector<Vector> vectors = LoadVectors(PELQ_TEST_DATA_DIR "/derivation_vectors.txt");
    ASSERT_FALSE(vectors.empty());

    // One settings file for each pass phrase, length and character set.
    std::map<std::tuple<Bytes, int, std::string>, std::vector<const Vector*>> groups;
    std::map<std::string, int> skipped;
    for (const Vector& v : vectors) {
        if (const std::optional<std::string> why = WhyNotExpressible(v)) {
            ++skipped[*why];
            continue;
        }
        groups[{v.pass, v.length, v.charsetText}].push_back(&v);
    }

    std::size_t checked = 0;
    for (const auto& [key, members] : groups) {
        // A group comes into being with its first member, so front() exists. Its choice is used
        // for the whole group, which relies on equal charsetText meaning equal choice.
        const Vector& first = *members.front();
        TempDir dir;
        const std::string ini = (dir / "pass.ini").string();
        const CharSetChoice& c = first.choice;
        // Groups that are off are written out as 0, so no default can slip into the derivation.
        std::vector<std::string> args{"settings",
                                      "--ini",
                                      ini,
                                      "--pass-stdin",
                                      "--set",
                                      "len=" + std::to_string(first.length),
                                      "r=" + std::to_string(static_cast<int>(c.r)),
                                      "C1=" + std::to_string(c.C1 ? 1 : 0),
                                      "C21=" + std::to_string(c.C21 ? 1 : 0),
                                      "C22=" + std::to_string(c.C22 ? 1 : 0),
                                      "C23=" + std::to_string(c.C23 ? 1 : 0),
                                      "C24=" + std::to_string(c.C24 ? 1 : 0)};
        if (c.r == CharMode::Order) args.push_back("E3=" + *AsUtf8(c.E3));
        const RunResult set = RunPelqpg(args, Input(*AsUtf8(first.pass) + "\n"));
        ASSERT_EQ(set.status, 0) << "line " << first.line << ": " << set.err;

        // An ID may begin with a dash; after "--" it is not taken for an option.
        std::vector<std::string> derive{"derive", "--ini", ini, "--"};
        std::string expected;
        for (const Vector* v : members) {
            derive.push_back(*AsUtf8(v->id));
            expected += *AsUtf8(v->password) + "\n";
        }
        const RunResult r = RunPelqpg(derive);
        ASSERT_EQ(r.status, 0) << "line " << first.line << ": " << r.err;
        EXPECT_EQ(r.out, expected) << "vectors from line " << first.line << " (" << first.charsetText
                                   << ", length " << first.length << ")";
        checked += members.size();
    }

    std::string why;
    for (const auto& [reason, count] : skipped) why += reason + ": " + std::to_string(count) + "; ";
    RecordProperty("checked", static_cast<int>(checked));
    RecordProperty("skipped", why);
    std::cout << "[ vectors  ] " << checked << " of " << vectors.size() << " through the command line; not "
              << "expressible: " << (why.empty() ? "none" : why) << "\n";
    // Keeps a run that skips nearly everything from passing. With 9 vectors the division gives 4,
    // so at least 5 must have been checked.
    EXPECT_GT(checked, vectors.size() / 2) << "most vectors should be expressible; skipped: " << why;
}

}  // namespace
}  // namespace pelq::test
