#pragma once
// INI text with the semantics of the classic private profile functions,
// worked on in memory so that a caller can apply several writes and then
// store the result in one safe step.
//
// Reading: section and key names match without regard to ASCII case; blanks
// around names and values are ignored; one pair of matching quotes (" or ')
// around a whole value is removed; the first matching section and the first
// matching key in it win; lines starting with ';' are comments.
// Writing: replaces the value of the first matching key, or adds the key
// after the last key line of the section, or adds the section at the end.
// Every other line keeps its bytes, line end included. New lines end in CR LF.
#include <optional>
#include <string>
#include <string_view>

#include "platform/cp932.h"

namespace pelq {

class IniText {
public:
    IniText() = default;
    explicit IniText(Bytes content) : content_(std::move(content)) {}

    // nullopt when the section or key is missing.
    std::optional<Bytes> ReadString(std::string_view section, std::string_view key) const;
    Bytes ReadString(std::string_view section, std::string_view key, std::string_view def) const;

    // "0x"/"0X" + hex digits (more than two characters in all), else an
    // optionally signed decimal; anything else, or a missing key, gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // An integer; any non-zero value is true. def is read as 1 or 0.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Values that would not read back unchanged (blanks at an end, matching
    // quotes around them) are written inside double quotes. Throws
    // pelq::Error for a value holding CR, LF or NUL, which no line can hold.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);  // "1"/"0"

    const Bytes& Content() const noexcept { return content_; }

private:
    Bytes content_;
};

}  // namespace pelq
