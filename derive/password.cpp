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

// Pass phrase block: the pass phrase followed by 30 blanks, cut to 30
// characters as they come back from UTF-16 (Cp932FirstChars); its first 30
// bytes. Below 0x80 every byte is a character that comes back as it is, so
// most pass phrases skip the round trip.
void LayOutPassPhrase(std::string_view passPhrase, unsigned char* block) {
    if (IsAscii(passPhrase)) {
        const std::size_t n = std::min(passPhrase.size(), kBlock);
        if (n > 0) std::memcpy(block, passPhrase.data(), n);
        std::memset(block + n, ' ', kBlock - n);
        return;
    }
    // A lead byte at the end of the pass phrase takes the first blank with it.
    Bytes padded(passPhrase);
    padded.append(kBlock, ' ');
    Bytes chars = Cp932FirstChars(padded, kBlock);  // 30 characters: 30 bytes or more
    std::memcpy(block, chars.data(), kBlock);
    explicit_bzero(padded.data(), padded.size());
    explicit_bzero(chars.data(), chars.size());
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
    const std::size_t kept = std::min(Cp932CharCount(id), kBlock);
    const Bytes chars = Cp932LastChars(id, kBlock);  // `kept` characters: that many bytes or more
    const std::size_t blanks = kBlock - kept;
    std::memset(block, ' ', blanks);
    std::memcpy(block + blanks, chars.data(), kBlock - blanks);
}

}  // namespace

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
    Bytes password(n, '\0');  // allocated before the blocks hold anything secret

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
