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

namespace pelq {

// What keeps a line from chpasswd, after the list's name and the line
// number: "<name> の <line><message>".
inline constexpr std::string_view kMsgChpasswdEmptyId = " 行目の ID が空です (chpasswd に渡せません)";
inline constexpr std::string_view kMsgChpasswdColon = " 行目の ID に「:」があります (chpasswd に渡せません)";
inline constexpr std::string_view kMsgChpasswdControl =
    " 行目の ID に制御文字があります (chpasswd に渡せません)";
inline constexpr std::string_view kMsgChpasswdNotText =
    " 行目の ID に文字でないバイトがあります (出力の文字コードで表せません)";
inline constexpr std::string_view kMsgChpasswdPassword =
    " 行目のパスワードに制御文字か文字でないバイトがあります (chpasswd に渡せません)";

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
