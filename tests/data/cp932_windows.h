#pragma once
// Reader for cp932_windows.txt: code page 932's round trip through UTF-16 as
// Windows makes it, from the published tables (see the file's header).
#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelq::test {

struct Cp932Windows {
    std::array<bool, 256> single{};  // a character of one byte
    // [lead << 8 | trail]: the code that comes back, or -1 for no character.
    std::vector<int> pair = std::vector<int>(0x10000, -1);
};

namespace cp932_windows_detail {

inline unsigned Hex(const std::string& text) {
    std::size_t used = 0;
    const unsigned long value = std::stoul(text, &used, 16);
    if (used != text.size()) throw std::invalid_argument("bad hex '" + text + "'");
    return static_cast<unsigned>(value);
}

// "XX-YY" or "XX"
inline void Range(const std::string& text, unsigned& from, unsigned& to) {
    const std::size_t dash = text.find('-');
    from = Hex(text.substr(0, dash));
    to = dash == std::string::npos ? from : Hex(text.substr(dash + 1));
    if (to < from) throw std::invalid_argument("range '" + text + "' runs backwards");
}

}  // namespace cp932_windows_detail

// Throws std::runtime_error naming the file and line for a line it cannot read.
inline Cp932Windows LoadCp932Windows(const std::string& path) {
    using namespace cp932_windows_detail;
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open");
    Cp932Windows t;
    std::vector<int> assigned;  // codes that are characters, in code order once sorted
    struct Same {
        unsigned from, to, canonFrom, canonTo;
    };
    std::vector<Same> sames;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        try {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            if (kind == "single") {
                std::string r;
                words >> r;
                unsigned a = 0, b = 0;
                Range(r, a, b);
                for (unsigned x = a; x <= b && x < 256; ++x) t.single[x] = true;
            } else if (kind == "lead") {
                std::string l;
                words >> l;
                const unsigned lead = Hex(l);
                for (std::string r; words >> r;) {
                    unsigned a = 0, b = 0;
                    Range(r, a, b);
                    for (unsigned x = a; x <= b; ++x) t.pair[lead << 8 | x] = static_cast<int>(lead << 8 | x);
                }
            } else if (kind == "same") {
                std::string a, b;
                words >> a >> b;
                Same s{};
                Range(a, s.from, s.to);
                Range(b, s.canonFrom, s.canonTo);
                sames.push_back(s);
            } else {
                throw std::invalid_argument("unknown line '" + line + "'");
            }
        } catch (const std::exception& e) {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    // The characters of a range of codes, in code order.
    const auto charactersIn = [&t](unsigned from, unsigned to) {
        std::vector<unsigned> codes;
        for (unsigned c = from; c <= to; ++c) {
            if (t.pair[c] >= 0) codes.push_back(c);
        }
        return codes;
    };
    for (const Same& s : sames) {
        const std::vector<unsigned> from = charactersIn(s.from, s.to);
        const std::vector<unsigned> canon = charactersIn(s.canonFrom, s.canonTo);
        if (from.size() != canon.size() || from.empty()) {
            throw std::runtime_error(path +
                                     ": the ranges of a 'same' line hold different numbers of characters");
        }
        for (std::size_t i = 0; i < from.size(); ++i) t.pair[from[i]] = static_cast<int>(canon[i]);
    }
    return t;
}

// The text's characters as they come back from UTF-16: a byte that is a
// character of its own is one; a lead byte and the byte after it are one,
// written in Windows' form, or 81 45 when they make no character; a lead
// byte at the end is 81 45.
inline std::vector<std::string> CharactersOf(const Cp932Windows& table, const std::string& text) {
    const std::string defaultCharacter = "\x81\x45";
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (table.single[b]) {
            chars.push_back(text.substr(i, 1));
            i += 1;
        } else if (i + 1 == text.size()) {
            chars.push_back(defaultCharacter);
            i += 1;
        } else {
            const int back =
                table.pair[static_cast<unsigned>(b) << 8 | static_cast<unsigned char>(text[i + 1])];
            chars.push_back(back < 0
                                ? defaultCharacter
                                : std::string{static_cast<char>(back >> 8), static_cast<char>(back & 0xFF)});
            i += 2;
        }
    }
    return chars;
}

}  // namespace pelq::test
