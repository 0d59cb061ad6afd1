// The derivation over arbitrary bytes: any pass phrase and ID (well-formed
// or ill-formed CP932), any character set (empty, repeated entries, more
// than 256 entries), lengths -5 to 40.
//
// - a length above 30 fails; an empty set fails when a character is asked for;
// - otherwise the password is exactly max(n, 0) bytes, each an entry of the
//   set, and only the first 256 entries can ever be reached;
// - it is the password of a straight-line derivation written here from the
//   rules, over OpenSSL's MD5: an independent oracle for every byte;
// - the same inputs give the same password; blanks after the pass phrase,
//   blanks before the ID and anything before the last 30 characters of the
//   ID leave it unchanged;
// - a group of IDs derived at once, on every MD5 path the machine has,
//   gives the same password, or the same failure, with the ID in one lane
//   among other IDs and in every lane.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <openssl/evp.h>

#include "derive/md5_lanes.h"
#include "derive/password.h"
#include "fuzz_util.h"
#include "platform/error.h"

namespace {

using pelq::fuzz::Escaped;

std::string Describe(std::string_view pass, std::string_view id, int n, std::string_view set) {
    return "pass=" + Escaped(pass) + " id=" + Escaped(id) + " n=" + std::to_string(n) +
           " set=" + Escaped(set);
}

// Lead bytes of CP932, written out here rather than taken from the code
// under test: a lead byte and the byte after it are one character.
bool IsLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

std::string Md5(const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), out, &size, EVP_md5(), nullptr) != 1 || size != 16)
        std::abort();
    return std::string(reinterpret_cast<const char*>(out), size);
}

// The derivation step by step, for 1 <= n <= 30 and a non-empty set.
std::string ReferencePassword(const std::string& pass, const std::string& id, int n, const std::string& set) {
    // The pass phrase block: the first 30 characters of the pass phrase and
    // 30 blanks; the ID block: the last 30 characters of 30 blanks and the
    // ID; each character as it comes back from UTF-16.
    const std::string left = pelq::fuzz::FirstChars(pass + std::string(30, ' '), 30);
    const std::vector<std::string> chars =
        pelq::test::CharactersOf(pelq::fuzz::WindowsTable(), std::string(30, ' ') + id);
    std::string right;
    for (std::size_t i = chars.size() - 30; i < chars.size(); ++i) right += chars[i];
    std::string x(30, '\0');
    for (std::size_t i = 0; i < 30; ++i) x[i] = static_cast<char>(left[i] ^ right[i]);
    const std::string d1 = Md5(x);
    const std::string w = d1 + Md5(d1);
    const auto at = [&](int i) { return static_cast<unsigned char>(w[static_cast<std::size_t>(i)]); };
    const unsigned char mask = static_cast<unsigned char>(at(n) ^ at(n + 1));
    std::string password;
    for (int k = 0; k < n; ++k) password += set[static_cast<unsigned char>(at(k) ^ mask) % set.size()];
    return password;
}

// IDs that share the group with the fuzzed one: every shape a lane can hold.
const std::string kOtherIds[] = {"UserID1",
                                 "",
                                 std::string(30, 'z'),
                                 "\x82\xA0\x82\xA2\x82\xA4",
                                 "an ID longer than the thirty bytes of the block",
                                 "x\x81"};

// The group derivation on every path, against `password` (or `error`, the
// message DerivePassword failed with).
void CheckGroups(const std::string& pass, const std::string& id, int n, const std::string& set,
                 const std::string& password, const std::string& error, const std::string& what) {
    constexpr std::size_t kLanes = pelq::kMd5Lanes;
    std::array<std::string, std::size(kOtherIds)> othersPasswords;
    if (error.empty()) {
        for (std::size_t k = 0; k < othersPasswords.size(); ++k)
            othersPasswords[k] = pelq::DerivePassword(pass, kOtherIds[k], n, set);
    }
    const std::size_t at = id.size() % kLanes;  // the fuzzed ID's lane among the others
    std::array<std::string_view, kLanes> mixed;
    std::array<std::string_view, kLanes> same;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        mixed[lane] =
            lane == at ? std::string_view(id) : std::string_view(kOtherIds[lane % std::size(kOtherIds)]);
        same[lane] = id;
    }
    for (const pelq::Md5Path path : pelq::kMd5Paths) {
        // The scalar path derives lane by lane through DerivePassword, which
        // the oracle has checked already.
        if (path == pelq::Md5Path::Scalar || !pelq::Md5PathMissing(path).empty()) continue;
        const std::string where = what + " on " + std::string(pelq::NameOf(path));
        pelq::GroupDeriver deriver(pass, n, set, path);
        const std::size_t bytes = deriver.PasswordBytes();
        std::string out(kLanes * pelq::kMaxPasswordLength, '\0');
        // One of the two layouts an input, by its ID's length: both come up
        // often, at half the cost of every input trying both.
        for (const auto* lanes : {id.size() % 2 == 0 ? &mixed : &same}) {
            try {
                deriver.Derive(*lanes, out.data());
            } catch (const pelq::Error& e) {
                PELQ_FUZZ_CHECK(e.what() == error, where + ": " + e.what() + ", expected " + error);
                continue;
            }
            PELQ_FUZZ_CHECK(error.empty(), where + " did not fail");
            PELQ_FUZZ_CHECK(bytes == password.size(), where);
            for (std::size_t lane = 0; lane < kLanes; ++lane) {
                const std::string got = out.substr(lane * bytes, bytes);
                const std::string& want =
                    lanes == &same || lane == at ? password : othersPasswords[lane % std::size(kOtherIds)];
                PELQ_FUZZ_CHECK(got == want, where + ", lane " + std::to_string(lane) + " -> " +
                                                 Escaped(got) + ", expected " + Escaped(want));
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int n = in.ConsumeIntegralInRange(-5, 40);
    const std::string set = in.ConsumeRandomLengthString(400);
    const std::string pass = in.ConsumeRandomLengthString(64);
    const std::string id = in.ConsumeRemainingBytesAsString();
    const std::string what = Describe(pass, id, n, set);

    std::string password;
    try {
        password = pelq::DerivePassword(pass, id, n, set);
    } catch (const pelq::Error& e) {
        PELQ_FUZZ_CHECK(n > pelq::kMaxPasswordLength || (n >= 1 && set.empty()), what + ": " + e.what());
        PELQ_FUZZ_CHECK(*e.what() != '\0', what);
        CheckGroups(pass, id, n, set, "", e.what(), what);
        return 0;
    }
    PELQ_FUZZ_CHECK(n <= pelq::kMaxPasswordLength && !(n >= 1 && set.empty()), what + " did not fail");
    PELQ_FUZZ_CHECK(password.size() == static_cast<std::size_t>(n > 0 ? n : 0), what);
    if (n >= 1) {
        const std::string want = ReferencePassword(pass, id, n, set);
        PELQ_FUZZ_CHECK(password == want, what + " -> " + Escaped(password) + ", expected " + Escaped(want));
    }
    CheckGroups(pass, id, n, set, password, "", what);
    const std::string_view reachable = std::string_view(set).substr(0, 256);
    for (const char c : password) {
        PELQ_FUZZ_CHECK(reachable.find(c) != std::string_view::npos, what + " -> " + Escaped(password));
    }

    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, id, n, set) == password, what + " changed on a second call");
    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass + "   ", id, n, set) == password,
                    what + ": blanks after the pass phrase changed it");
    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, "  " + id, n, set) == password,
                    what + ": blanks before the ID changed it");
    std::size_t idChars = 0;
    for (std::size_t i = 0; i < id.size(); i += IsLead(id[i]) && i + 1 < id.size() ? 2 : 1) ++idChars;
    if (idChars >= 30) {
        // Single-byte characters in front shift no character boundary of the ID.
        PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, "x#9" + id, n, set) == password,
                        what + ": characters before the last 30 changed it");
    }
    return 0;
}
