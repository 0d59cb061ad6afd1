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
    if (IsAsciiText(passPhrase)) {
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
    if (IsAsciiText(id)) {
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

// The characters of a password of `length` (0 for a length of 0 or less);
// throws for a length above 30 and, when characters are asked for, for an
// empty set.
std::size_t CheckedLength(int length, std::string_view useChars) {
    if (length > kMaxPasswordLength) {
        throw Error(Format(Translate(kMsgLengthGiven),
                           {{"message", Translate(kMsgBadLength)}, {"length", std::to_string(length)}}));
    }
    if (length <= 0) return 0;
    if (useChars.empty()) {
        throw Error(Translate(kMsgNoCharacters));
    }
    return static_cast<std::size_t>(length);
}

// The character a byte of the work block picks from the set, once masked.
// A byte modulo a set of 256 or more is the byte itself, as it is modulo
// 256: the divisor fits a 32-bit division, far quicker than a 64-bit one.
class CharPicker {
public:
    explicit CharPicker(std::string_view useChars) noexcept
        : chars_(useChars), setSize_(static_cast<unsigned>(std::min<std::size_t>(useChars.size(), 256))) {}
    char operator[](unsigned char value) const noexcept { return chars_[value % setSize_]; }

private:
    std::string_view chars_;
    unsigned setSize_;
};

// The n characters of a password from its 32-byte work block (the digest of
// the mixed block, then the digest of that digest); `pick` is a CharPicker
// or the table of its 256 answers.
template <class Pick>
void PutPassword(const unsigned char* work, std::size_t n, const Pick& pick, char* out) noexcept {
    // One mask for every character, from the two bytes just behind the last
    // one used.
    const auto mask = static_cast<unsigned char>(work[n] ^ work[n + 1]);
    char password[kMaxPasswordLength];
    for (std::size_t k = 0; k < n; ++k) password[k] = pick[static_cast<unsigned char>(work[k] ^ mask)];
    std::memcpy(out, password, n);
}

// A word of an MD5 block: 4 bytes, little-endian.
std::uint32_t WordAt(const unsigned char* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void PutWord(unsigned char* p, std::uint32_t w) noexcept {
    for (std::size_t b = 0; b < 4; ++b) p[b] = static_cast<unsigned char>(w >> (8 * b));
}

// Characters of the ID block: all of a short ID's, the last 30 of a long one.
std::size_t KeptChars(std::string_view id) noexcept {
    return std::min(IsAsciiText(id) ? id.size() : Cp932CharCount(id), kBlock);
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
    std::size_t chars = IsAsciiText(id) ? id.size() : Cp932CharCount(id);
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
    const std::size_t n = CheckedLength(length, useChars);
    if (n == 0) return {};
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

    PutPassword(work.data(), n, CharPicker(useChars), password.data());

    // XOR with the ID gives back the pass phrase: leave neither block on the stack.
    explicit_bzero(mixed.data(), mixed.size());
    explicit_bzero(idBlock.data(), idBlock.size());
    explicit_bzero(work.data(), work.size());
    return password;
}

// The fixed shapes of the two blocks: the mixed block is a 30-byte message,
// the second a 16-byte one. MD5 pads each with 80, zeros and the length in
// bits (word 14); the message words are filled in for every group.
GroupDeriver::GroupDeriver(std::string_view passPhrase, int length, std::string_view useChars, Md5Path path)
    : passPhrase_(passPhrase), useChars_(useChars), length_(length), path_(path), first_{}, second_{} {
    unsigned char passBlock[32];
    LayOutPassPhrase(passPhrase, passBlock);
    passBlock[30] = 0x80;
    passBlock[31] = 0;
    for (std::size_t k = 0; k < 8; ++k) passWords_[k] = WordAt(passBlock + 4 * k);
    explicit_bzero(passBlock, sizeof passBlock);
    if (!useChars.empty()) {
        // Every byte's character once, rather than a division for each one.
        const CharPicker pick(useChars);
        for (unsigned value = 0; value < 256; ++value)
            picked_[value] = pick[static_cast<unsigned char>(value)];
    }
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
        first_.word[14][lane] = kBlock * 8;
        second_.word[4][lane] = 0x80u;
        second_.word[14][lane] = 16 * 8;
    }
}

GroupDeriver::~GroupDeriver() {
    // The pass phrase, the mixed blocks and their digests.
    explicit_bzero(passWords_, sizeof passWords_);
    explicit_bzero(&first_, sizeof first_);
    explicit_bzero(&second_, sizeof second_);
    explicit_bzero(digests_, sizeof digests_);
}

std::size_t GroupDeriver::PasswordBytes() const noexcept {
    return length_ > 0 ? static_cast<std::size_t>(length_) : 0;
}

void GroupDeriver::Derive(std::span<const std::string_view, kMd5Lanes> ids, char* out) {
    const std::size_t n = CheckedLength(length_, useChars_);
    if (n == 0) return;
    if (path_ == Md5Path::Scalar) {
        for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
            const Bytes password = DerivePassword(passPhrase_, ids[lane], length_, useChars_);
            std::memcpy(out + lane * n, password.data(), n);
        }
        return;
    }

    // Words 0 to 7 of each lane's mixed block: its 30 bytes, then 80 (in
    // the pass phrase's word 7).
    unsigned char idBlock[32] = {};
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
        LayOutId(ids[lane], idBlock);
        for (std::size_t k = 0; k < 8; ++k) first_.word[k][lane] = WordAt(idBlock + 4 * k) ^ passWords_[k];
    }
    explicit_bzero(idBlock, sizeof idBlock);
    Md5CompressLanes(path_, first_, digests_[0]);
    std::memcpy(second_.word, digests_[0].word, sizeof digests_[0].word);
    Md5CompressLanes(path_, second_, digests_[1]);

    unsigned char work[32];
    for (std::size_t lane = 0; lane < kMd5Lanes; ++lane) {
        for (std::size_t k = 0; k < 8; ++k) PutWord(work + 4 * k, digests_[k / 4].word[k % 4][lane]);
        PutPassword(work, n, picked_, out + lane * n);
    }
    explicit_bzero(work, sizeof work);
}

}  // namespace pelq
