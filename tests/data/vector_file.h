#pragma once
// Reader for the pinned derivation vectors (derivation_vectors.txt), shared by
// the core and the command-line tests. Format: see the file's header comment.
#include <charconv>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "derive/kigou.h"
#include "platform/cp932.h"

namespace pelq::test {

struct Vector {
    Bytes id, pass;
    int length = 0;
    CharSetChoice choice;
    Bytes password;
    std::string charsetText;  // the charset field as written, for messages
    int line = 0;             // 1-based line number in the file
};

namespace vector_file_detail {

inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes 0x20..0x7E stand for themselves, except '\', which only starts \xHH.
inline Bytes Unescape(std::string_view field) {
    Bytes out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\') {
            if (field.size() - i < 4 || field[i + 1] != 'x' || HexDigit(field[i + 2]) < 0 ||
                HexDigit(field[i + 3]) < 0) {
                throw std::invalid_argument("bad escape (want \\xHH)");
            }
            out.push_back(static_cast<char>(HexDigit(field[i + 2]) * 16 + HexDigit(field[i + 3])));
            i += 3;
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E) {
            out.push_back(c);
        } else {
            throw std::invalid_argument("raw byte outside 0x20..0x7E (write it as \\xHH)");
        }
    }
    return out;
}

inline CharSetChoice ParseCharset(std::string_view text) {
    CharSetChoice choice;
    if (text == "original" || text == "original+kigou") {
        choice.r = CharMode::Original;
        choice.C1 = text == "original+kigou";
        return choice;
    }
    constexpr std::string_view kSelect = "select:";
    constexpr std::string_view kOrder = "order:";
    if (text.substr(0, kSelect.size()) == kSelect) {
        const std::string_view flags = text.substr(kSelect.size());
        if (flags.size() != 4 || flags.find_first_not_of("01") != std::string_view::npos) {
            throw std::invalid_argument("select: wants four 0/1 flags");
        }
        choice.r = CharMode::Select;
        choice.C21 = flags[0] == '1';
        choice.C22 = flags[1] == '1';
        choice.C23 = flags[2] == '1';
        choice.C24 = flags[3] == '1';
        return choice;
    }
    if (text.substr(0, kOrder.size()) == kOrder) {
        choice.r = CharMode::Order;
        choice.E3 = Unescape(text.substr(kOrder.size()));
        return choice;
    }
    throw std::invalid_argument("unknown charset '" + std::string(text) + "'");
}

inline Vector ParseLine(std::string_view text, int lineNumber) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = text.find('\t', start);
        fields.push_back(
            text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    if (fields.size() != 5) {
        throw std::invalid_argument("want 5 TAB-separated fields, found " + std::to_string(fields.size()));
    }

    Vector v;
    v.line = lineNumber;
    v.id = Unescape(fields[0]);
    v.pass = Unescape(fields[1]);
    const std::string_view len = fields[2];
    const auto [end, ec] = std::from_chars(len.data(), len.data() + len.size(), v.length);
    if (len.empty() || ec != std::errc() || end != len.data() + len.size()) {
        throw std::invalid_argument("bad length '" + std::string(len) + "'");
    }
    v.charsetText = std::string(fields[3]);
    v.choice = ParseCharset(fields[3]);
    v.password = Unescape(fields[4]);
    // A password of the wrong size is a typo in the file, not a vector.
    const std::size_t want = v.length > 0 ? static_cast<std::size_t>(v.length) : 0;
    if (v.password.size() != want) {
        throw std::invalid_argument("password has " + std::to_string(v.password.size()) +
                                    " bytes, length says " + std::to_string(want));
    }
    return v;
}

}  // namespace vector_file_detail

// Every vector of the file, in file order. Throws std::runtime_error naming
// the file and line for a line that does not follow the format, or when the
// file cannot be read.
inline std::vector<Vector> LoadVectors(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open");
    std::vector<Vector> vectors;
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        if (!text.empty() && text.back() == '\r') text.pop_back();  // tolerate CR LF
        if (text.empty() || text[0] == '#') continue;
        try {
            vectors.push_back(vector_file_detail::ParseLine(text, lineNumber));
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    if (in.bad()) throw std::runtime_error(path + ": read error");
    return vectors;
}

}  // namespace pelq::test
