#include "main/idlist.h"

#include <algorithm>
#include <exception>

#include "derive/password.h"
#include "platform/error.h"
#include "platform/safefile.h"

namespace pelq {

namespace {

constexpr bool EndsLine(unsigned char b) noexcept { return b == '\r' || b == '\n' || b == '\0'; }

}  // namespace

void IdListSplitter::Feed(std::string_view chunk, std::vector<Bytes>& out) {
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p != end && !done_) {
        if (state_ == State::AfterCR) {
            // CR LF is one line end.
            state_ = State::LineStart;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        if (state_ == State::LineStart) {
            // A NUL where a line would begin ends the text without a line.
            if (*p == '\0') {
                done_ = true;
                return;
            }
            state_ = State::InLine;
        }

        // The rest of this line within the chunk.
        const char* lineEnd = p;
        while (lineEnd != end && !EndsLine(static_cast<unsigned char>(*lineEnd))) ++lineEnd;

        const char* q = p;
        if (window_.empty()) {
            while (q != lineEnd && IsBlankByte(static_cast<unsigned char>(*q))) ++q;
        }
        if (q != lineEnd) {
            // Only the first 30 bytes from the first kept byte can reach the
            // ID; of the rest we need to know only whether a kept byte follows.
            const std::size_t room = kMaxIdBytes - window_.size();
            const std::size_t take = std::min(room, static_cast<std::size_t>(lineEnd - q));
            const std::size_t base = window_.size();
            window_.append(q, take);
            for (std::size_t i = take; i > 0; --i) {
                if (!IsBlankByte(static_cast<unsigned char>(window_[base + i - 1]))) {
                    keep_ = base + i;
                    break;
                }
            }
            if (keep_ < kMaxIdBytes) {
                for (const char* r = q + take; r != lineEnd; ++r) {
                    if (!IsBlankByte(static_cast<unsigned char>(*r))) {
                        keep_ = kMaxIdBytes;
                        break;
                    }
                }
            }
        }

        p = lineEnd;
        if (p == end) return;
        const char ender = *p++;
        EndLine(out);
        if (ender == '\0') {
            done_ = true;
            return;
        }
        state_ = ender == '\r' ? State::AfterCR : State::LineStart;
    }
}

void IdListSplitter::Finish(std::vector<Bytes>& out) {
    if (!done_ && state_ == State::InLine) EndLine(out);
    done_ = true;
}

void IdListSplitter::EndLine(std::vector<Bytes>& out) {
    out.emplace_back(window_.data(), keep_);
    window_.clear();
    keep_ = 0;
    state_ = State::LineStart;
}

std::vector<Bytes> ReadIdList(std::string_view data) {
    std::vector<Bytes> ids;
    // One pass to size the list saves the moves of a growing vector.
    ids.reserve(static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n')) + 1);
    IdListSplitter splitter;
    splitter.Feed(data, ids);
    splitter.Finish(ids);
    return ids;
}

std::vector<IdRow> DeriveRows(const std::vector<Bytes>& ids, std::string_view passPhrase,
                              int length, std::string_view useChars) {
    std::vector<IdRow> rows;
    rows.reserve(ids.size());
    for (const Bytes& id : ids) {
        if (id.empty()) {
            rows.push_back(IdRow{});
        } else {
            rows.push_back(IdRow{id, DerivePassword(passPhrase, id, length, useChars)});
        }
    }
    return rows;
}

namespace {

// Reads up to the first NUL only: memory grows with the number of lines,
// never with their length, and an endless source of NUL bytes (/dev/zero)
// ends at once.
std::vector<Bytes> ReadIdFile(const std::filesystem::path& path) {
    std::vector<Bytes> ids;
    IdListSplitter splitter;
    ReadFileInPieces(path, [&](std::string_view piece) {
        splitter.Feed(piece, ids);
        return !splitter.Done();
    });
    splitter.Finish(ids);
    return ids;
}

}  // namespace

std::vector<IdRow> ImportIdFile(const std::filesystem::path& path, std::string_view passPhrase,
                                int length, std::string_view useChars) {
    const std::vector<Bytes> ids = ReadIdFile(path);
    try {
        return DeriveRows(ids, passPhrase, length, useChars);
    } catch (const std::exception& e) {
        // The file was read; what failed is the derivation (no characters to
        // draw from, say), so the message says that, naming the list.
        throw Error(path.string() + " のパスワードを生成できません (" + e.what() + ")");
    }
}

}  // namespace pelq
