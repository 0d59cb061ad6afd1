#include "derive/password.h"

#include <array>
#include <cstddef>
#include <string>
#include <string.h>  // explicit_bzero

#include "derive/md5.h"
#include "platform/error.h"

namespace pelq {

namespace {

// Width of the block that pass phrase and ID are laid into.
constexpr std::size_t kBlock = 30;

// Pass phrase block: the pass phrase followed by blanks, cut to 30
// characters. Those 30 characters start with the first 30 bytes of the
// padded text, and only those bytes are used.
unsigned char PassPhraseByte(std::string_view passPhrase, std::size_t i) {
    return i < passPhrase.size() ? static_cast<unsigned char>(passPhrase[i]) : ' ';
}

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
    const std::size_t chars = Cp932CharCount(id);
    if (chars <= kBlock) return {kBlock - chars, 0};
    std::size_t pos = 0;
    for (std::size_t dropped = 0; dropped < chars - kBlock; ++dropped) pos += Cp932CharLength(id, pos);
    return {0, pos};
}

}  // namespace

Bytes DerivePassword(std::string_view passPhrase, std::string_view id, int length,
                     std::string_view useChars) {
    if (length > kMaxPasswordLength) {
        throw Error("パスワードの長さは2～30文字で設定してください（指定された長さ: " +
                    std::to_string(length) + "）");
    }
    if (length <= 0) return {};
    if (useChars.empty()) {
        throw Error("パスワードに使う文字がありません。設定画面で使用文字を設定し直してください。");
    }
    const auto n = static_cast<std::size_t>(length);
    Bytes password(n, '\0');  // allocated first: nothing below can fail

    // The last 30 characters of the ID hold at least 30 bytes, so every byte
    // read below lies inside the ID.
    const IdBlock r = LayOutId(id);
    std::array<unsigned char, kBlock> mixed;
    for (std::size_t i = 0; i < kBlock; ++i) {
        const unsigned char idByte =
            i < r.blanks ? ' ' : static_cast<unsigned char>(id[r.start + i - r.blanks]);
        mixed[i] = static_cast<unsigned char>(PassPhraseByte(passPhrase, i) ^ idByte);
    }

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
    for (std::size_t k = 0; k < n; ++k) {
        const auto value = static_cast<unsigned char>(work[k] ^ mask);
        password[k] = useChars[value % useChars.size()];
    }

    // XOR with the ID gives back the pass phrase: leave neither block on the stack.
    explicit_bzero(mixed.data(), mixed.size());
    explicit_bzero(work.data(), work.size());
    return password;
}

}  // namespace pelq
