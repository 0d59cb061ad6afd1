#include "derive/password.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string.h>  // explicit_bzero

#include "derive/md5.h"
#include "platform/error.h"

namespace pelq {

namespace {

constexpr std::size_t kBlock = kBlockBytes;

bool IsAscii(std::string_view text) noexcept {
    unsigned char high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80;
}

// Fills block[0..size) with the characters of text from `pos` on as they
// come back from UTF-16 (Cp932FirstChars), then with blanks; a character
// that would run past the end is cut, as step 3 reads bytes.
void PutRoundTrip(std::string_view text, std::size_t pos, unsigned char* block, std::size_t size) {
    std::size_t made = 0;
    while (made < size && pos < text.size()) {
        const Cp932Decoded d = DecodeCp932At(text, pos);
        char bytes[2];
        const std::size_t n = EncodeCp932(d.unit, bytes);  // every decoded unit has a form
        for (std::size_t k = 0; k < n && made < size; ++k)
            block[made++] = static_cast<unsigned char>(bytes[k]);
        pos += d.length;
    }
    std::memset(block + made, ' ', size - made);
}

// Pass phrase block: the pass phrase followed by 30 blanks, cut to 30
// characters as they come back from UTF-16; its first 30 bytes. Those are
// the first 30 bytes of the pass phrase's characters and the blanks: 30
// characters hold 30 bytes or more, and a lead byte at the end, which takes
// the first blank with it, comes back as 81 45 as it does alone. Below 0x80
// every byte is a character that comes back as it is, so most pass phrases
// skip the round trip.
void LayOutPassPhrase(std::string_view passPhrase, unsigned char* block) {
    if (IsAscii(passPhrase)) {
        const std::size_t n = std::min(passPhrase.size(), kBlock);
        if (n > 0) std::memcpy(block, passPhrase.data(), n);
        std::memset(block + n, ' ', kBlock - n);
        return;
    }
    PutRoundTrip(passPhrase, 0, block, kBlock);
}

// ID block: the ID behind 30 blanks, cut to its last 30 characters as they
// come back from UTF-16 (Cp932LastChars); its first 30 bytes. The blanks
// decode on their own, so with c characters in the ID that is 30 - c blanks
// and the whole ID for c <= 30, else the ID less its first c - 30 characters.
void LayOutId(std::string_view id, unsigned char* block) {
    if (IsAscii(id)) {
        const std::size_t n = std::min(id.size(), kBlock);
        std::memset(block, ' ', kBlock - n);
        if (n > 0) std::memcpy(block + kBlock - n, id.data() + id.size() - n, n);
        return;
    }
    const std::size_t chars = Cp932CharCount(id);
    const std::size_t blanks = kBlock - std::min(chars, kBlock);
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped + kBlock < chars; ++dropped) pos += Cp932CharLength(id, pos);
    std::memset(block, ' ', blanks);
    // The kept characters hold at least 30 - blanks bytes: no blank is put behind them.
    PutRoundTrip(id, pos, block + blanks, kBlock - blanks);
}

}  // namespace

namespace {

// Characters of the ID block: all of a short ID's, the last 30 of a long one.
std::size_t KeptChars(std::string_view id) noexcept {
    return std::min(IsAscii(id) ? id.size() : Cp932CharCount(id), kBlock);
}

}  // namespace

Bytes DerivationKeyOfId(std::string_view id) {
    std::array<unsigned char, kBlock> block;
    LayOutId(id, block.data());
    const std::size_t blanks = kBlock - KeptChars(id);
    return Bytes(reinterpret_cast<const char*>(block.data()) + blanks, kBlock - blanks);
}

IdPart DerivedPartOfId(std::string_view id) {
    const std::size_t need = KeptChars(id);  // bytes of the key
    std::size_t chars = IsAscii(id) ? id.size() : Cp932CharCount(id);
    std::size_t pos = 0;
    for (; chars > kBlock; --chars) pos += Cp932CharLength(id, pos);
    IdPart part{pos, 0, false};
    std::size_t made = 0;
    while (made < need && part.from + part.length < id.size()) {
        const Cp932Decoded d = DecodeCp932At(id, part.from + part.length);
        char bytes[2];
        const std::size_t n = EncodeCp932(d.unit, bytes);
        part.length += d.length;
        if (made + n > need) part.cut = true;
        made += n;
    }
    return part;
}

Bytes DerivePassword(std::string_view passPhrase, std::string_view id, int length,
                     std::string_view useChars) {
    if (length > kMaxPasswordLength) {
        throw Error(std::string(kMsgBadLength) + "（指定された長さ: " + std::to_string(length) + "）");
    }
    if (length <= 0) return {};
    if (useChars.empty()) {
        throw Error(std::string(kMsgNoCharacters));
    }
    const auto n = static_cast<std::size_t>(length);
    Bytes password(n, '\0');  // allocated first: below, only the first use of the CP932 tables can fail

    std::array<unsigned char, kBlock> mixed;
    std::array<unsigned char, kBlock> idBlock;
    LayOutPassPhrase(passPhrase, mixed.data());
    LayOutId(id, idBlock.data());
    for (std::size_t i = 0; i < kBlock; ++i) mixed[i] = static_cast<unsigned char>(mixed[i] ^ idBlock[i]);

    // Work block: the digest of the mixed block, then the digest of that digest.
    std::array<unsigned char, 32> work;
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, mixed.data(), static_cast<std::uint32_t>(mixed.size()));
    MD5Final(work.data(), &context);
    MD5Init(&context);
    MD5Update(&context, work.data(), 16);
    MD5Final(work.data() + 16, &context);

    // One mask for every character, from the two bytes just behind the last
    // one used.
    const auto mask = static_cast<unsigned char>(work[n] ^ work[n + 1]);
    // A byte modulo a set of 256 or more is the byte itself, as it is modulo
    // 256: the divisor fits a 32-bit division, far quicker than a 64-bit one.
    const auto setSize = static_cast<unsigned>(std::min<std::size_t>(useChars.size(), 256));
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned value = static_cast<unsigned char>(work[k] ^ mask);
        password[k] = useChars[value % setSize];
    }

    // XOR with the ID gives back the pass phrase: leave neither block on the stack.
    explicit_bzero(mixed.data(), mixed.size());
    explicit_bzero(idBlock.data(), idBlock.size());
    explicit_bzero(work.data(), work.size());
    return password;
}

}  // namespace pelq
