#pragma once
// ID lists in UTF-8 for the batch engine. The list is converted to CP932
// before anything else looks at it, so each line is trimmed, cut to 30 bytes
// and derived as its CP932 form is in the desktop program; the export lines
// are converted back to UTF-8 at the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "main/batch/batch.h"
#include "platform/error.h"

namespace pelq {

// A line of a UTF-8 list that cannot be given to the batch, after the list's
// name and the line number: "<name> の <line><message>".
inline constexpr std::string_view kMsgLineNotUtf8 = " 行目は UTF-8 として正しくありません";
inline constexpr std::string_view kMsgLineNotCp932 = " 行目に CP932 で表せない文字があります";

// The failure of one line of a UTF-8 list; Line() counts from 1, as the
// batch's line ends count (CR LF, CR, LF).
class ListLineError : public Error {
public:
    enum class Kind { NotUtf8, NotCp932 };
    ListLineError(const std::string& name, std::uint64_t line, Kind kind, char32_t codePoint);
    std::uint64_t Line() const noexcept { return line_; }
    Kind Problem() const noexcept { return kind_; }

private:
    std::uint64_t line_;
    Kind kind_;
};

// The CP932 form of the UTF-8 list that `utf8` reads, as an input of the
// batch. A byte-order mark at the very start is dropped; CR, LF and NUL pass
// unchanged, and the list ends at its first NUL (what follows is not read as
// text). Bytes that are not UTF-8, or a character without a CP932 form,
// throw ListLineError naming `name` and the line. Memory stays bounded
// whatever the length of a line: the list is converted `readBytes` at a time
// (0 for the default; tests use a few bytes to cut characters at the edges).
BatchInput Utf8ListInput(BatchInput utf8, std::string name, std::size_t readBytes = 0);

// True when every byte of the character set is a CP932 character of its own
// with a UTF-8 form, so that every password made of it converts to UTF-8.
// (A set holding the bytes of double-byte characters makes passwords that
// are bytes, not text.)
bool CharSetHasUtf8Form(std::string_view useChars);

// Export lines (whole lines, as the batch hands them on) in UTF-8. Lines of a
// converted UTF-8 list are CP932 text but for one case: an ID cut at 30 bytes
// inside a double-byte character ends in its lead byte alone, which becomes
// U+30FB. With a character set for which CharSetHasUtf8Form holds nothing
// else can fail, so the passwords come out whole.
std::string ExportTextToUtf8(std::string_view lines);

}  // namespace pelq
