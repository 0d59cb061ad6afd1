#include "main/batch/batch_encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "platform/cp932.h"

namespace pelq {

namespace {

// UTF-8 read and CP932 made at a time. CP932 is never longer than the UTF-8
// it comes from, so an output buffer as large as the input one takes a whole
// read at once.
constexpr std::size_t kDefaultReadBytes = 16 * 1024;
// Room for the longest character either way, and behind the start of a
// character left over from the last read, for at least one byte more.
constexpr std::size_t kMinReadBytes = 4;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string MessageOf(const std::string& name, std::uint64_t line, ListLineError::Kind kind,
                      char32_t codePoint) {
    const bool notUtf8 = kind == ListLineError::Kind::NotUtf8;
    std::string text = Format(Translate(notUtf8 ? kMsgLineNotUtf8 : kMsgLineNotCp932),
                              {{"file", name}, {"line", std::to_string(line)}});
    if (notUtf8) return text;
    char cp[16];
    std::snprintf(cp, sizeof cp, " (U+%04X)", static_cast<unsigned>(codePoint));
    return text.append(cp);
}

// Converts the UTF-8 list as it is pulled, keeping only a read's worth of
// each side: the bytes read and not yet converted (at most the start of one
// character once a read is used up), and the CP932 made and not yet taken.
class Utf8ListDecoder {
public:
    Utf8ListDecoder(BatchInput utf8, std::string name, std::size_t readBytes)
        : source_(std::move(utf8)),
          name_(std::move(name)),
          capacity_(readBytes == 0 ? kDefaultReadBytes : std::max(readBytes, kMinReadBytes)),
          in_(new char[capacity_]),
          out_(new char[capacity_]),
          conversion_(kCp932Codeset, kUtf8Codeset) {}

    std::size_t Read(char* to, std::size_t room) {
        if (room == 0) return 0;
        while (outPos_ == outFill_) {
            if (!Produce()) return 0;
        }
        const std::size_t n = std::min(room, outFill_ - outPos_);
        std::memcpy(to, out_.get() + outPos_, n);
        outPos_ += n;
        return n;
    }

private:
    // Fills the output with at least one byte; false at the end of the list.
    bool Produce() {
        outPos_ = outFill_ = 0;
        for (;;) {
            if (!bomDone_ && !DropBom()) continue;
            std::string_view in(in_.get() + inPos_, inLimit_ - inPos_);
            const Conversion::Step step = conversion_.Convert(in, out_.get(), capacity_);
            Consumed(inLimit_ - inPos_ - in.size());
            outFill_ = step.made;
            if (step.stop == EILSEQ) Fail();
            // A full output (E2BIG) always holds something: it has room for
            // any character.
            if (outFill_ > 0) return true;
            // All converted, or the start of a character waits for its rest.
            if (ended_) {
                if (inPos_ < inLimit_) Fail();
                return false;
            }
            Refill();
        }
    }

    // Drops a byte-order mark at the start of the list, reading until its
    // first three bytes are known; false while more must be read.
    bool DropBom() {
        const std::string_view head(in_.get() + inPos_, inLimit_ - inPos_);
        if (head.starts_with(kBom)) {
            inPos_ += kBom.size();
        } else if (!ended_ && kBom.starts_with(head)) {
            Refill();
            return false;
        }
        bomDone_ = true;
        return true;
    }

    // Moves what is left of the input to the front and reads behind it. The
    // list ends at the end of the source or at its first NUL.
    void Refill() {
        const std::size_t left = inLimit_ - inPos_;
        std::memmove(in_.get(), in_.get() + inPos_, left);
        inPos_ = 0;
        inLimit_ = left;
        const std::size_t got = source_(in_.get() + left, capacity_ - left);
        if (got == 0) {
            ended_ = true;
        } else if (const void* nul = std::memchr(in_.get() + left, '\0', got)) {
            ended_ = true;
            inLimit_ = static_cast<std::size_t>(static_cast<const char*>(nul) - in_.get());
            return;
        }
        inLimit_ += got;
    }

    // Counts the line ends of the `n` bytes converted: CR LF is one, and a
    // line begins after it. The BOM is not converted, so it counts nothing.
    void Consumed(std::size_t n) {
        for (const char c : std::string_view(in_.get() + inPos_, n)) {
            if (c == '\r' || (c == '\n' && !afterCr_)) ++line_;
            afterCr_ = c == '\r';
        }
        inPos_ += n;
    }

    [[noreturn]] void Fail() const {
        const std::optional<char32_t> cp =
            Utf8CharAt(std::string_view(in_.get() + inPos_, inLimit_ - inPos_));
        throw ListLineError(name_, line_, cp ? ListLineError::Kind::NotCp932 : ListLineError::Kind::NotUtf8,
                            cp.value_or(0));
    }

    BatchInput source_;
    std::string name_;
    std::size_t capacity_;
    std::unique_ptr<char[]> in_;   // [inPos_, inLimit_) read, not yet converted
    std::unique_ptr<char[]> out_;  // [outPos_, outFill_) made, not yet taken
    std::size_t inPos_ = 0;
    std::size_t inLimit_ = 0;
    std::size_t outPos_ = 0;
    std::size_t outFill_ = 0;
    Conversion conversion_;
    bool bomDone_ = false;
    bool ended_ = false;  // the source is used up or a NUL was read
    std::uint64_t line_ = 1;
    bool afterCr_ = false;
};

}  // namespace

ListLineError::ListLineError(const std::string& name, std::uint64_t line, Kind kind, char32_t codePoint)
    : Error(MessageOf(name, line, kind, codePoint)), line_(line), kind_(kind) {}

BatchInput Utf8ListInput(BatchInput utf8, std::string name, std::size_t readBytes) {
    // A BatchInput is copied by value; the decoder's state must stay one.
    auto decoder = std::make_shared<Utf8ListDecoder>(std::move(utf8), std::move(name), readBytes);
    return [decoder](char* to, std::size_t room) { return decoder->Read(to, room); };
}

bool CharSetHasUtf8Form(std::string_view useChars) {
    const bool anyLead = std::any_of(useChars.begin(), useChars.end(),
                                     [](char c) { return IsCp932LeadByte(static_cast<unsigned char>(c)); });
    // Without lead bytes every byte is a character of its own.
    return !anyLead && Cp932ToUtf8(useChars).has_value();
}

std::string ExportTextToUtf8(std::string_view lines) { return Cp932ToUtf8Lossy(lines); }

}  // namespace pelq
