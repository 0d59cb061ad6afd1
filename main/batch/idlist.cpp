#include "main/batch/idlist.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string.h>  // explicit_bzero
#include <utility>

#include "derive/password.h"

namespace pelq {

namespace {

// The first byte of [p, end) that ends a line (EndsLine), or end. Eight
// bytes a step on a little-endian machine: a byte of a word equal to c is
// a zero byte of word ^ (c in every byte), and the lowest zero byte of x is
// the lowest set high bit of (x - 0x01...) & ~x & 0x80... .
const char* FindLineEnd(const char* p, const char* end) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        constexpr std::uint64_t kHighs = 0x8080808080808080u;
        const auto zeroBytes = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t ends =
                zeroBytes(word) | zeroBytes(word ^ (kOnes * '\n')) | zeroBytes(word ^ (kOnes * '\r'));
            if (ends != 0) return p + std::countr_zero(ends) / 8;
        }
    }
    while (p != end && !EndsLine(*p)) ++p;
    return p;
}

}  // namespace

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
        const char* const lineEnd = FindLineEnd(p, end);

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

ListDeriver::ListDeriver(std::string_view passPhrase, int length, std::string_view useChars, Md5Path path,
                         RowCallback onRow)
    : passPhrase_(passPhrase),
      useChars_(useChars),
      length_(length),
      onRow_(std::move(onRow)),
      group_(passPhrase, length, useChars, path) {}

ListDeriver::~ListDeriver() { explicit_bzero(passwords_, sizeof passwords_); }

void ListDeriver::Add(std::string_view id) {
    if (id.size() > kMaxIdBytes) Finish();  // longer than a list's IDs: no room kept for it
    if (group_.Path() == Md5Path::Scalar || (id.empty() && waiting_ == 0) || id.size() > kMaxIdBytes) {
        const Bytes password = PasswordOfId(id, passPhrase_, length_, useChars_);
        onRow_(id, password);
        return;
    }
    if (!id.empty()) std::memcpy(ids_[waiting_], id.data(), id.size());  // an empty view may hold null
    sizes_[waiting_] = static_cast<unsigned char>(id.size());
    ++waiting_;
    if (!id.empty() && ++filled_ == kMd5Lanes) {
        DeriveGroup();
    } else if (waiting_ == kRoom) {
        Finish();
    }
}

void ListDeriver::DeriveGroup() {
    std::array<std::string_view, kMd5Lanes> lanes;
    std::size_t lane = 0;
    for (std::size_t i = 0; i < waiting_; ++i) {
        if (sizes_[i] != 0) lanes[lane++] = std::string_view(ids_[i], sizes_[i]);
    }
    group_.Derive(lanes, passwords_);
    const std::size_t bytes = group_.PasswordBytes();
    const std::size_t count = waiting_;
    waiting_ = 0;
    filled_ = 0;
    lane = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view id(ids_[i], sizes_[i]);
        if (id.empty()) {
            onRow_(id, {});
        } else {
            onRow_(id, std::string_view(passwords_ + lane++ * bytes, bytes));
        }
    }
}

void ListDeriver::Finish() {
    const std::size_t count = waiting_;
    waiting_ = 0;
    filled_ = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view id(ids_[i], sizes_[i]);
        const Bytes password = PasswordOfId(id, passPhrase_, length_, useChars_);
        onRow_(id, password);
    }
}

}  // namespace pelq
