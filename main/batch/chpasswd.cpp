#include "main/batch/chpasswd.h"

#include <algorithm>
#include <utility>

#include "platform/cp932.h"
#include "platform/i18n.h"

namespace pelq {
namespace {

bool HasControl(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

std::string_view MessageFor(ChpasswdProblem problem) {
    switch (problem) {
    case ChpasswdProblem::EmptyId: return kMsgChpasswdEmptyId;
    case ChpasswdProblem::Colon: return kMsgChpasswdColon;
    case ChpasswdProblem::Control: return kMsgChpasswdControl;
    case ChpasswdProblem::NotText: return kMsgChpasswdNotText;
    case ChpasswdProblem::Password: break;
    }
    return kMsgChpasswdPassword;
}

}  // namespace

std::optional<ChpasswdProblem> ChpasswdRefusal(std::string_view id, std::string_view password) {
    if (id.empty()) return ChpasswdProblem::EmptyId;
    if (id.find(':') != std::string_view::npos) return ChpasswdProblem::Colon;
    if (HasControl(id)) return ChpasswdProblem::Control;
    if (!Cp932ToUtf8(id)) return ChpasswdProblem::NotText;
    if (password.empty() || HasControl(password) || !Cp932ToUtf8(password)) return ChpasswdProblem::Password;
    return std::nullopt;
}

ChpasswdLineError::ChpasswdLineError(const std::string& name, std::uint64_t line, ChpasswdProblem problem)
    : Error(Format(Translate(MessageFor(problem)), {{"file", name}, {"line", std::to_string(line)}})),
      line_(line),
      problem_(problem) {}

void RunChpasswdBatch(const BatchInput& input, const BatchJob& job, bool utf8, const std::string& name,
                      const std::function<void(std::string_view)>& sink) {
    std::uint64_t linesBefore = 0;  // lines of the pieces joined so far
    RunBatch(
        input, job,
        [utf8](BatchPiece& piece, std::string_view id, std::string_view password) {
            // The lines are made on the batch's threads, which do not know
            // where their chunk stands in the list: a refused line ends its
            // chunk's lines and is kept as the piece's row, and the join,
            // which takes the pieces in order, counts the lines before it.
            if (!piece.rows.empty()) return;
            if (ChpasswdRefusal(id, password)) {
                piece.rows.push_back(IdRow{Bytes(id), Bytes(password)});
                return;
            }
            const std::size_t start = piece.text.size();
            piece.text.append(id).append(1, ':').append(password).append(1, '\n');
            if (utf8) {
                // Both are CP932 text (checked above), so this is exact.
                const std::string line = Cp932ToUtf8(std::string_view(piece.text).substr(start)).value();
                piece.text.replace(start, std::string::npos, line);
            }
        },
        [&](BatchPiece& piece) {
            // Every line made holds one LF: IDs never hold a line end, and
            // passwords hold no control character.
            linesBefore += static_cast<std::uint64_t>(std::count(piece.text.begin(), piece.text.end(), '\n'));
            if (!piece.rows.empty()) {
                const IdRow& refused = piece.rows.front();
                throw ChpasswdLineError(name, linesBefore + 1,
                                        *ChpasswdRefusal(refused.id, refused.password));
            }
            if (!piece.text.empty()) sink(piece.text);
        });
}

}  // namespace pelq
