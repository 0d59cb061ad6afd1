#pragma once
// Reading an ID list: bytes as they stand, lines split at CR, LF and NUL
// (CR LF, lone CR and lone LF each end one line; the first NUL ends the
// text), each ID trimmed of bytes up to 0x20 at both ends and cut to 30 bytes.
// Empty IDs are kept: they become rows without a password.
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "derive/password.h"
#include "platform/cp932.h"

namespace pelq {

inline constexpr std::size_t kMaxIdBytes = 30;

// CR, LF and NUL end a line; the first NUL also ends the text.
constexpr bool EndsLine(char c) noexcept { return c == '\r' || c == '\n' || c == '\0'; }

// One line (without its line end) -> its ID, as a view into the line.
constexpr std::string_view IdOfLine(std::string_view line) noexcept {
    return TrimBlankBytes(line).substr(0, kMaxIdBytes);
}

// Receives each ID as a view that lasts until the call returns.
class IdCallback {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, IdCallback>) IdCallback(F&& f)
    noexcept  // NOLINT: made from any callable, as std::function is
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, std::string_view id) { (*static_cast<std::remove_reference_t<F>*>(o))(id); }) {}
    void operator()(std::string_view id) const { call_(object_, id); }

private:
    void* object_;
    void (*call_)(void*, std::string_view);
};

// Splits input that arrives in pieces, keeping only what an ID needs of each
// line, so memory does not grow with the length of a line or of the list.
class IdListSplitter {
public:
    // Hands over the ID of every line completed by this chunk.
    void Feed(std::string_view chunk, IdCallback onId);
    // End of input: hands over the ID of an unterminated last line.
    void Finish(IdCallback onId);
    // The same, appending the IDs to `out`.
    void Feed(std::string_view chunk, std::vector<Bytes>& out);
    void Finish(std::vector<Bytes>& out);

private:
    enum class State { LineStart, InLine, AfterCR };
    void EndLine(IdCallback onId);

    State state_ = State::LineStart;
    bool done_ = false;
    Bytes window_;          // up to 30 bytes from the first byte above 0x20
    std::size_t keep_ = 0;  // bytes of window_ up to its last byte above 0x20
};

// A grid row: the ID and its password (empty for an empty ID).
struct IdRow {
    Bytes id;
    Bytes password;
    bool operator==(const IdRow&) const = default;
};

// The password of an ID of a list: an empty ID (an empty or blank line)
// gets the empty password without a derivation, so it needs no pass phrase
// or character set.
inline Bytes PasswordOfId(std::string_view id, std::string_view passPhrase, int length,
                          std::string_view useChars) {
    if (id.empty()) return {};
    return DerivePassword(passPhrase, id, length, useChars);
}

// Receives an ID and its password, as views that last until the call returns.
using RowCallback = std::function<void(std::string_view id, std::string_view password)>;

// The passwords of a list's IDs, as PasswordOfId gives them, derived
// kMd5Lanes at a time on the chosen MD5 path and handed on in list order.
// IDs wait until a group is full, and Finish() derives the rest one by
// one. An empty ID with no ID waiting before it goes out at once, so the
// calls and failures come in the order PasswordOfId would give them.
class ListDeriver {
public:
    // `path`: one the machine has (BatchJob::md5Path, ChosenMd5Path()).
    ListDeriver(std::string_view passPhrase, int length, std::string_view useChars, Md5Path path,
                RowCallback onRow);
    ~ListDeriver();
    ListDeriver(const ListDeriver&) = delete;
    ListDeriver& operator=(const ListDeriver&) = delete;

    void Add(std::string_view id);
    // Hands on every ID still waiting.
    void Finish();

private:
    void DeriveGroup();

    // Enough room for a full group between blank lines.
    static constexpr std::size_t kRoom = 2 * kMd5Lanes;
    std::string_view passPhrase_;
    std::string_view useChars_;
    int length_;
    RowCallback onRow_;
    GroupDeriver group_;
    std::size_t waiting_ = 0;  // IDs in ids_
    std::size_t filled_ = 0;   // of them not empty
    char ids_[kRoom][kMaxIdBytes];
    unsigned char sizes_[kRoom];
    char passwords_[kMd5Lanes * kMaxPasswordLength];
};

}  // namespace pelq
