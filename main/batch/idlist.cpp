#include "main/batch/idlist.h"

#include <algorithm>

#include "derive/password.h"

namespace pelq {

void IdListSplitter::Feed(std::string_view chunk, IdCallback onId) {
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
        const bool fresh = state_ == State::LineStart;
        if (fresh) {
            // A NUL where a line would begin ends the text without a line.
            if (*p == '\0') {
                done_ = true;
                return;
            }
            state_ = State::InLine;
        }

        // The rest of this line within the chunk.
        const char* lineEnd = p;
        while (lineEnd != end && !EndsLine(*lineEnd)) ++lineEnd;

        if (fresh && lineEnd != end) {
            // The whole line lies in this chunk: its ID is a view into it.
            onId(IdOfLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p))));
            state_ = State::LineStart;
        } else {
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
            if (lineEnd == end) return;
            EndLine(onId);
        }

        p = lineEnd;
        const char ender = *p++;
        if (ender == '\0') {
            done_ = true;
            return;
        }
        state_ = ender == '\r' ? State::AfterCR : State::LineStart;
    }
}

void IdListSplitter::Finish(IdCallback onId) {
    if (!done_ && state_ == State::InLine) EndLine(onId);
    done_ = true;
}

void IdListSplitter::Feed(std::string_view chunk, std::vector<Bytes>& out) {
    Feed(chunk, [&out](std::string_view id) { out.emplace_back(id); });
}

void IdListSplitter::Finish(std::vector<Bytes>& out) {
    Finish([&out](std::string_view id) { out.emplace_back(id); });
}

void IdListSplitter::EndLine(IdCallback onId) {
    onId(std::string_view(window_.data(), keep_));
    window_.clear();
    keep_ = 0;
    state_ = State::LineStart;
}

}  // namespace pelq
