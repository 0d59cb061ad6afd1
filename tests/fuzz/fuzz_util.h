#pragma once
// Helpers shared by the fuzz targets: a property check that stops the run
// with a message, printing of byte strings for that message, and a batch
// input that hands out a text in reads of chosen sizes.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/batch/batch.h"
#include "tests/data/cp932_windows.h"

namespace pelq::fuzz {

// Code page 932's round trip as Windows makes it, read from the published
// table in tests/data, never from the conversion under test.
inline const pelq::test::Cp932Windows& WindowsTable() {
    static const pelq::test::Cp932Windows table =
        pelq::test::LoadCp932Windows(PELQ_TEST_DATA_DIR "/cp932_windows.txt");
    return table;
}

// The first `count` characters of `text` after that round trip.
inline std::string FirstChars(const std::string& text, std::size_t count) {
    std::vector<std::string> chars = pelq::test::CharactersOf(WindowsTable(), text);
    if (chars.size() > count) chars.resize(count);
    std::string out;
    for (const std::string& c : chars) out += c;
    return out;
}

// Bytes as C-style escapes, so that a failing input can be read.
inline std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return out;
}

// Hands out the text in reads of the sizes given, round and round.
inline BatchInput PiecesOf(std::string_view text, std::vector<std::size_t> sizes) {
    return [text, sizes = std::move(sizes), pos = std::size_t{0}, turn = std::size_t{0}](
               char* to, std::size_t room) mutable -> std::size_t {
        const std::size_t n = std::min({room, text.size() - pos, sizes[turn++ % sizes.size()]});
        std::memcpy(to, text.data() + pos, n);
        pos += n;
        return n;
    };
}

[[noreturn]] inline void Fail(const char* file, int line, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, what, detail.c_str());
    std::abort();
}

// Bytes of 0x20 or less are blanks and control bytes to every trimming rule here.
constexpr bool IsBlankOrControl(char c) noexcept { return static_cast<unsigned char>(c) <= 0x20; }

inline std::string_view TrimBlanksAndControls(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace pelq::fuzz

#define PELQ_FUZZ_CHECK(cond, detail)                                         \
    do {                                                                      \
        if (!(cond)) ::pelq::fuzz::Fail(__FILE__, __LINE__, #cond, (detail)); \
    } while (false)
