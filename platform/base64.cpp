/*
 * Turns bytes into Base64 text and back by gathering three bytes or four characters in a 24-bit
 * number and cutting it up again, with a decode table built at compile time from the alphabet the
 * encoder indexes.
 */
#include "platform/base64.h"

#include <array>
#include <cstdint>

#include "platform/error.h"

namespace pelq {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Character -> 6-bit value; everything outside the alphabet reads as 0.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> t{};
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
        t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return t;
}
constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

// Without the cast, a byte from 0x80 up would sign-extend where char is signed, spoiling the ORed
// bits and indexing outside kDecode.
constexpr std::uint32_t Byte(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = Byte(bytes, i) << 16 | Byte(bytes, i + 1) << 8 | Byte(bytes, i + 2);
        out += kAlphabet[v >> 18 & 0x3F];
        out += kAlphabet[v >> 12 & 0x3F];
        out += kAlphabet[v >> 6 & 0x3F];
        out += kAlphabet[v & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The leftover bytes fill the top of the 24 bits, zeros below: "M" (0x4D) gives 19 and 16,
        // so "TQ==".
        std::uint32_t v = Byte(bytes, i) << 16;
        if (rest == 2) v |= Byte(bytes, i + 1) << 8;
        out += kAlphabet[v >> 18 & 0x3F];
        out += kAlphabet[v >> 12 & 0x3F];
        out += rest == 2 ? kAlphabet[v >> 6 & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    // The loop reads text[i + 3] relying on this check; empty text passes and gives an empty
    // string.
    if (text.size() % 4 != 0) throw Error(std::string(kMsgUnevenBase64));
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        // '=' shifts in six zero bits, so the characters before it keep their places: "TQ==" gives
        // 0x4D0000.
        for (std::size_t k = 0; k < 4; ++k) v = v << 6 | kDecode[Byte(text, i + k)];
        // The fill test is made on every group, not only on the last one.
        const std::size_t keep = text[i + 2] == '=' ? 1 : text[i + 3] == '=' ? 2 : 3;
        out += static_cast<char>(v >> 16 & 0xFF);
        if (keep >= 2) out += static_cast<char>(v >> 8 & 0xFF);
        if (keep == 3) out += static_cast<char>(v & 0xFF);
    }
    return out;
}

}  // namespace pelq
