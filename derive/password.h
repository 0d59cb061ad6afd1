#pragma once
// Password derivation: the same pass phrase, ID, length and character set
// give the same password on every run and every machine.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "derive/md5_lanes.h"

#include "platform/i18n.h"

#include "platform/cp932.h"

namespace pelq {

// Password lengths the settings allow: the longest is what the 32-byte work
// block can give (two bytes of it make the mask), the default is the length a
// new settings file starts with.
inline constexpr int kMinPasswordLength = 2;
inline constexpr int kMaxPasswordLength = 30;
inline constexpr int kDefaultPasswordLength = 8;

// Width of the block that pass phrase and ID are laid into: only the first
// this many bytes of a pass phrase take part in a derivation.
inline constexpr std::size_t kBlockBytes = 30;

// The two failures of a derivation (texts for Translate()): a length above
// 30 (the message goes on with the length given, kMsgLengthGiven), and no
// characters to draw from.
inline constexpr std::string_view kMsgBadLength = N_("the password length must be from 2 to 30 characters");
inline constexpr std::string_view kMsgLengthGiven = N_("{message} (length given: {length})");
inline constexpr std::string_view kMsgNoCharacters =
    N_("there are no characters to make passwords of; set the characters to use again in the settings");

// What of `id` takes part in its derivation: the ID block after its leading
// blanks. The block lays the ID's last 30 characters behind blanks as they
// come back from UTF-16, but keeps one byte per character, so an ID with
// double-byte characters is used only as far as its first bytes go (as many
// as it has characters): 山田太郎 and 山田花子 both use 山田. Two IDs of one
// key get one password under the same settings.
Bytes DerivationKeyOfId(std::string_view id);

// The characters of `id` whose bytes make up its key, as a byte range of
// `id`; `cut`: the last of them gives only its first byte. The rest of the
// ID does not change its password. An ID of single-byte characters up to 30
// long is used whole.
struct IdPart {
    std::size_t from = 0;
    std::size_t length = 0;
    bool cut = false;
};
IdPart DerivedPartOfId(std::string_view id);

// The password of `id` under `passPhrase`, `length` characters drawn from
// `useChars`. A length of 0 or less gives the empty password.
// Throws pelq::Error kMsgBadLength (with kMsgLengthGiven) for a length above
// 30 and, when at least one character is asked for, kMsgNoCharacters for an
// empty character set.
Bytes DerivePassword(std::string_view passPhrase, std::string_view id, int length, std::string_view useChars);

// The passwords of many IDs under one pass phrase, length and character
// set, kMd5Lanes at a time through a multi-lane MD5: each password is the
// one DerivePassword gives. One per thread: it keeps the blocks it works on.
class GroupDeriver {
public:
    // `passPhrase` and `useChars` must outlive the deriver.
    GroupDeriver(std::string_view passPhrase, int length, std::string_view useChars, Md5Path path);
    ~GroupDeriver();
    GroupDeriver(const GroupDeriver&) = delete;
    GroupDeriver& operator=(const GroupDeriver&) = delete;

    Md5Path Path() const noexcept { return path_; }
    // Bytes of each password: the length, 0 for a length of 0 or less.
    std::size_t PasswordBytes() const noexcept;

    // Writes the password of ids[i] to out[i * PasswordBytes()], for
    // kMd5Lanes IDs. Throws as DerivePassword does.
    void Derive(std::span<const std::string_view, kMd5Lanes> ids, char* out);

private:
    std::string_view passPhrase_;
    std::string_view useChars_;
    int length_;
    Md5Path path_;
    std::uint32_t passWords_[8];  // words 0 to 7 of the pass phrase block, then 80
    char picked_[256] = {};       // the character each masked byte picks
    Md5LaneBlocks first_;
    Md5LaneBlocks second_;
    Md5LaneDigests digests_[2];
};

}  // namespace pelq
