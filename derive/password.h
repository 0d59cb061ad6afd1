#pragma once
// Password derivation: the same pass phrase, ID, length and character set
// give the same password on every run and every machine.
#include <cstddef>
#include <string_view>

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

// The two failures of a derivation: a length above 30 (the message goes on
// "（指定された長さ: N）"), and no characters to draw from.
inline constexpr std::string_view kMsgBadLength = "パスワードの長さは2～30文字で設定してください";
inline constexpr std::string_view kMsgNoCharacters =
    "パスワードに使う文字がありません。設定画面で使用文字を設定し直してください。";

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
// Throws pelq::Error kMsgBadLength for a length above 30 and, when at least
// one character is asked for, kMsgNoCharacters for an empty character set.
Bytes DerivePassword(std::string_view passPhrase, std::string_view id, int length,
                     std::string_view useChars);

}  // namespace pelq
