#pragma once
// Base64 (RFC 4648 alphabet, '=' fill), one line, no line breaks.
#include <string>
#include <string_view>

namespace pelq {

// Kept word for word: users (and their scripts) have always met this text for a damaged `pass` value.
inline constexpr std::string_view kMsgUnevenBase64 = "Uneven size in DecodeToStream.";

std::string Base64Encode(std::string_view bytes);

// Decodes groups of four characters. Throws pelq::Error kMsgUnevenBase64 when the length is not a multiple of 4.
// In every group: a third character '=' keeps only the group's first byte,
// else a fourth character '=' keeps its first two bytes. Any other character
// outside the alphabet counts as value 0.
std::string Base64Decode(std::string_view text);

}  // namespace pelq
