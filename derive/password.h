#pragma once
// Password derivation: the same pass phrase, ID, length and character set
// give the same password on every run and every machine.
#include <string_view>

#include "platform/cp932.h"

namespace pelq {

// Password lengths the settings allow: the longest is what the 32-byte work
// block can give (two bytes of it make the mask), the default is the length a
// new settings file starts with.
inline constexpr int kMinPasswordLength = 2;
inline constexpr int kMaxPasswordLength = 30;
inline constexpr int kDefaultPasswordLength = 8;

// The password of `id` under `passPhrase`, `length` characters drawn from
// `useChars`. A length of 0 or less gives the empty password.
// Throws pelq::Error (Japanese message) for a length above 30 and, when at
// least one character is asked for, for an empty character set.
Bytes DerivePassword(std::string_view passPhrase, std::string_view id, int length,
                     std::string_view useChars);

}  // namespace pelq
