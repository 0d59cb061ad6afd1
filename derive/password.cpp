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

// ID block: the ID behind 30 blanks, cut to its last 30 characters. With c
// characters in the ID that drops the first c of the 30 + c characters: for
// c <= 30 it leaves 30 - c blanks and the whole ID, otherwise the ID less its
// first c - 30 characters. Characters are counted from the front, as only
// there a lead byte can be told from a trail byte.
struct IdBlock {
    std::size_t blanks;  // leading blanks
    std::size_t start;   // first byte of the ID that follows them
};

IdBlock LayOutId(std::string_view id) {
    // Below 0x80 no byte leads a double-byte character: one byte, one
    // character. Most IDs are plain ASCII and skip the count.
    unsigned char high = 0;
    for (const char c : id) high |= static_cast<unsigned char>(c);
    if (high < 0x80) {
        if (id.size() <= kBlock) return {kBlock - id.size(), 0};
        return {0, id.size() - kBlock};
    }
    const std::size_t chars = Cp932CharCount(id);
    if (chars <= kBlock) return {kBlock - chars, 0};
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped < chars - kBlock; ++dropped) pos += Cp932CharLength(id, pos);
    return {0, pos};
}

}  // namespace

std::string_view DerivedPartOfId(std::string_view id) {
    const IdBlock r = LayOutId(id);
    return id.substr(r.start, kBlock - r.blanks);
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
    Bytes password(n, '\0');  // allocated first: nothing below can fail

    // Pass phrase block: the pass phrase followed by blanks, cut to 30
    // characters. Those 30 characters start with the first 30 bytes of the
    // padded text, and only those bytes are used.
    std::array<unsigned char, kBlock> mixed;
    const std::size_t passBytes = std::min(passPhrase.size(), kBlock);
    if (passBytes > 0) std::memcpy(mixed.data(), passPhrase.data(), passBytes);
    std::fill(mixed.begin() + static_cast<std::ptrdiff_t>(passBytes), mixed.end(), ' ');

    // The last 30 characters of the ID hold at least 30 bytes, so the
    // 30 - blanks bytes copied lie inside the ID.
    const IdBlock r = LayOutId(id);
    std::array<unsigned char, kBlock> idBlock;
    std::fill(idBlock.begin(), idBlock.begin() + static_cast<std::ptrdiff_t>(r.blanks), ' ');
    if (r.blanks < kBlock) std::memcpy(idBlock.data() + r.blanks, id.data() + r.start, kBlock - r.blanks);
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
