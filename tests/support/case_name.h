#pragma once
// Test names for cases given by a text alone (an encoded form, a value as
// the file holds it): letters and digits stay, every other byte is spelled
// out, so that ctest lists "Forms/IniInteger.Reads/0x0C" rather than "/1".
// A name two cases share stops the suite at its start with gtest's own error.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace pelq::test {

inline std::string CaseNameOf(std::string_view text) {
    if (text.empty()) return "Empty";
    std::string name;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 && b < 0x80) {
            name += c;
            continue;
        }
        switch (c) {
        case ' ': name += "_"; break;
        case '-': name += "Minus"; break;
        case '+': name += "Plus"; break;
        case '=': name += "Eq"; break;
        case '"': name += "Dq"; break;
        case '\'': name += "Sq"; break;
        case '\t': name += "Tab"; break;
        default: {
            char hex[4];
            std::snprintf(hex, sizeof hex, "x%02X", b);
            name += hex;
        }
        }
    }
    return name;
}

}  // namespace pelq::test
