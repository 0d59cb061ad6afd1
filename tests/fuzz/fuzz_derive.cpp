// The derivation over arbitrary bytes: any pass phrase and ID (well-formed
// or ill-formed CP932), any character set (empty, repeated entries, more
// than 256 entries), lengths -5 to 40.
//
// - a length above 30 fails; an empty set fails when a character is asked for;
// - otherwise the password is exactly max(n, 0) bytes, each an entry of the
//   set, and only the first 256 entries can ever be reached;
// - the same inputs give the same password; blanks after the pass phrase,
//   blanks before the ID and anything before the last 30 characters of the
//   ID leave it unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "derive/password.h"
#include "fuzz_util.h"
#include "platform/cp932.h"
#include "platform/error.h"

namespace {

using pelq::fuzz::Escaped;

std::string Describe(std::string_view pass, std::string_view id, int n, std::string_view set) {
    return "pass=" + Escaped(pass) + " id=" + Escaped(id) + " n=" + std::to_string(n) + " set=" + Escaped(set);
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
        return 0;
    }
    PELQ_FUZZ_CHECK(n <= pelq::kMaxPasswordLength && !(n >= 1 && set.empty()), what + " did not fail");
    PELQ_FUZZ_CHECK(password.size() == static_cast<std::size_t>(n > 0 ? n : 0), what);
    const std::string_view reachable = std::string_view(set).substr(0, 256);
    for (const char c : password) {
        PELQ_FUZZ_CHECK(reachable.find(c) != std::string_view::npos, what + " -> " + Escaped(password));
    }

    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, id, n, set) == password, what + " changed on a second call");
    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass + "   ", id, n, set) == password,
                    what + ": blanks after the pass phrase changed it");
    PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, "  " + id, n, set) == password,
                    what + ": blanks before the ID changed it");
    if (pelq::Cp932CharCount(id) >= 30) {
        // Single-byte characters in front shift no character boundary of the ID.
        PELQ_FUZZ_CHECK(pelq::DerivePassword(pass, "x#9" + id, n, set) == password,
                        what + ": characters before the last 30 changed it");
    }
    return 0;
}
