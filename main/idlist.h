#pragma once
// Reading an ID list: bytes as they stand, lines split at CR, LF and NUL
// (CR LF, lone CR and lone LF each end one line; the first NUL ends the
// text), each ID trimmed of bytes up to 0x20 at both ends and cut to 30 bytes.
// Empty IDs are kept: they become rows without a password.
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/cp932.h"

namespace pelq {

inline constexpr std::size_t kMaxIdBytes = 30;

// One line (without its line end) -> its ID, as a view into the line.
constexpr std::string_view IdOfLine(std::string_view line) noexcept {
    return TrimBlankBytes(line).substr(0, kMaxIdBytes);
}

// The same as a byte string of its own.
inline Bytes TrimAndCutId(std::string_view line) { return Bytes(IdOfLine(line)); }

// Splits input that arrives in pieces, keeping only what an ID needs of each
// line, so memory does not grow with the length of a line or of the list.
class IdListSplitter {
public:
    // Appends the ID of every line completed by this chunk to `out`.
    void Feed(std::string_view chunk, std::vector<Bytes>& out);
    // End of input: appends the ID of an unterminated last line.
    void Finish(std::vector<Bytes>& out);
    // A NUL was seen: everything after it is ignored.
    bool Done() const noexcept { return done_; }

private:
    enum class State { LineStart, InLine, AfterCR };
    void EndLine(std::vector<Bytes>& out);

    State state_ = State::LineStart;
    bool done_ = false;
    Bytes window_;          // up to 30 bytes from the first byte above 0x20
    std::size_t keep_ = 0;  // bytes of window_ up to its last byte above 0x20
};

// All IDs of a whole text.
std::vector<Bytes> ReadIdList(std::string_view data);

// A grid row: the ID and its password (empty for an empty ID).
struct IdRow {
    Bytes id;
    Bytes password;
    bool operator==(const IdRow&) const = default;
};

// Derives every row; an empty ID gets the empty password without a derivation.
std::vector<IdRow> DeriveRows(const std::vector<Bytes>& ids, std::string_view passPhrase,
                              int length, std::string_view useChars);

// Reads the file and derives its rows, all before anything is shown, so a
// failure changes nothing. Throws pelq::Error naming the file.
std::vector<IdRow> ImportIdFile(const std::filesystem::path& path, std::string_view passPhrase,
                                int length, std::string_view useChars);

}  // namespace pelq
