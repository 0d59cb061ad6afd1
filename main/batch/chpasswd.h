#pragma once
// Lines for chpasswd(8): "ID:password" ended by LF, nothing quoted, so that
// `pelqpg batch --format chpasswd ids.txt | chpasswd` sets the derived
// password of every account of the list. An ID that chpasswd would read as
// something else stops the batch at its line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/batch/batch.h"
#include "platform/error.h"
#include "platform/i18n.h"

namespace pelq {

// What keeps a line from chpasswd, naming the list and the line (texts for
// Translate(), with {file} and {line}).
inline constexpr std::string_view kMsgChpasswdEmptyId =
    N_("{file}, line {line}: the ID is empty (not for chpasswd)");
inline constexpr std::string_view kMsgChpasswdColon =
    N_("{file}, line {line}: the ID holds ':' (not for chpasswd)");
inline constexpr std::string_view kMsgChpasswdControl =
    N_("{file}, line {line}: the ID holds a control character (not for chpasswd)");
inline constexpr std::string_view kMsgChpasswdNotText = N_(
    "{file}, line {line}: the ID holds bytes that are no character (the output's encoding cannot show them)");
inline constexpr std::string_view kMsgChpasswdPassword =
    N_("{file}, line {line}: the password holds a control character or bytes that are no character (not for "
       "chpasswd)");

enum class ChpasswdProblem { EmptyId, Colon, Control, NotText, Password };

// Why the ID and password of a line cannot go to chpasswd, or nothing. An
// ID must not be empty, hold ':' (the field separator) or a control
// character (below 0x20, or 0x7F), and must be CP932 text, so that it has
// one form in either output encoding (an ID cut at 30 bytes inside a
// double-byte character has none). A password must hold no control
// character and be CP932 text.
std::optional<ChpasswdProblem> ChpasswdRefusal(std::string_view id, std::string_view password);

class ChpasswdLineError : public Error {
public:
    ChpasswdLineError(const std::string& name, std::uint64_t line, ChpasswdProblem problem);
    std::uint64_t Line() const noexcept { return line_; }
    ChpasswdProblem Problem() const noexcept { return problem_; }

private:
    std::uint64_t line_;
    ChpasswdProblem problem_;
};

// The chpasswd lines of the list, in CP932 or (`utf8`) UTF-8, handed to
// `sink` piece by piece in order. The first line that ChpasswdRefusal
// refuses throws ChpasswdLineError naming `name` and its line (counted from
// 1, as the list's line ends count); the sink has then had the lines before
// it at most.
void RunChpasswdBatch(const BatchInput& input, const BatchJob& job, bool utf8, const std::string& name,
                      const std::function<void(std::string_view)>& sink);

}  // namespace pelq
