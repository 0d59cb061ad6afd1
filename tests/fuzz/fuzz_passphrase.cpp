// The pass phrase's stored form over arbitrary text.
//
// - DecodePassPhrase fails exactly when the length is not a multiple of 4,
//   and otherwise agrees with a plain reading of the decoding rules;
// - EncodePassPhrase gives Base64 text that decodes to the pass phrase cut to
//   33 characters, without the blanks and control bytes at its ends;
// - Base64 of any bytes decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "platform/base64.h"
#include "platform/cp932.h"
#include "platform/error.h"
#include "settings/settings_file.h"

namespace {

using pelq::fuzz::Escaped;

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned SextetOf(char c) {
    const std::size_t at = kAlphabet.find(c);
    return at == std::string_view::npos ? 0u : static_cast<unsigned>(at);
}

// The decoding rules read literally: groups of four, '=' as third character
// keeps one byte, else '=' as fourth keeps two; other foreign characters are 0.
std::optional<std::string> ReferenceDecode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const std::uint32_t v = SextetOf(text[i]) << 18 | SextetOf(text[i + 1]) << 12 |
                                SextetOf(text[i + 2]) << 6 | SextetOf(text[i + 3]);
        const std::size_t keep = text[i + 2] == '=' ? 1 : text[i + 3] == '=' ? 2 : 3;
        for (std::size_t k = 0; k < keep; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xFF);
    }
    for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
    return std::string(pelq::fuzz::TrimBlanksAndControls(out));
}

// CP932's lead bytes, written out here rather than taken from the code
// under test.
bool IsLead(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool HasLeadByte(std::string_view s) {
    for (const char c : s) {
        if (IsLead(c)) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Decoding arbitrary text.
    const std::optional<std::string> expected = ReferenceDecode(text);
    try {
        const std::string decoded = pelq::DecodePassPhrase(text);
        PELQ_FUZZ_CHECK(expected.has_value(), "decoded text of length " + std::to_string(size));
        PELQ_FUZZ_CHECK(decoded == *expected,
                        Escaped(text) + " -> " + Escaped(decoded) + ", expected " + Escaped(*expected));
    } catch (const pelq::Error& e) {
        PELQ_FUZZ_CHECK(!expected.has_value(), "failed on length " + std::to_string(size) + ": " + e.what());
        PELQ_FUZZ_CHECK(std::string_view(e.what()) == "Uneven size in DecodeToStream.", e.what());
    }

    // Storing the text as a pass phrase and reading it back.
    const std::string stored = pelq::EncodePassPhrase(text);
    PELQ_FUZZ_CHECK(stored.size() % 4 == 0, Escaped(stored));
    const std::size_t fill = stored.find('=');
    PELQ_FUZZ_CHECK(stored.find_first_not_of(kAlphabet) == fill, Escaped(stored));
    if (fill != std::string::npos) {
        PELQ_FUZZ_CHECK(stored.size() - fill <= 2 && stored.find_first_not_of('=', fill) == std::string::npos,
                        Escaped(stored));
    }
    if (!HasLeadByte(text)) {
        PELQ_FUZZ_CHECK(stored.size() == 44 && fill == std::string::npos, Escaped(stored));
    }
    const std::string back = pelq::DecodePassPhrase(stored);
    const std::string first = pelq::fuzz::FirstChars(text, 33);
    const std::string_view want = pelq::fuzz::TrimBlanksAndControls(first);
    PELQ_FUZZ_CHECK(back == want, Escaped(text) + " read back as " + Escaped(back));

    // The Base64 layer alone is lossless for any bytes.
    PELQ_FUZZ_CHECK(pelq::Base64Decode(pelq::Base64Encode(text)) == text, Escaped(text));
    return 0;
}
