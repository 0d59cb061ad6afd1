#pragma once
// The fixed character tables and the active character set built from them.
// Every password character is an entry of the set, chosen by position, so the
// tables' content and order are part of every password ever issued.
#include <array>
#include <string_view>

#include "platform/cp932.h"

namespace pelq {

// Upper-case A..Y (no Z), lower-case a..y (no z), digits, symbols without
// the two quotes and the comma, the "original" easy-to-read set, its symbols.
extern const std::array<unsigned char, 25> T_alpha_l;
extern const std::array<unsigned char, 25> T_alpha_s;
extern const std::array<unsigned char, 10> T_num;
extern const std::array<unsigned char, 29> T_kigou;
extern const std::array<unsigned char, 21> T_original;
extern const std::array<unsigned char, 4> T_1_kigou;

// The characters of mode Order until the user types others.
inline constexpr std::string_view kDefaultE3 = "2345678ACEFGHKRSUWXYZ";

// How the active character set is built (settings key `r`).
enum class CharMode : int { Original = 1, Select = 2, Order = 3 };

// The mode and boxes of the character-set choice, named after the settings
// keys.
struct CharSetFlags {
    CharMode r;
    bool C1;   // Original: the four symbols in front
    bool C21;  // Select: lower-case letters
    bool C22;  // Select: upper-case letters
    bool C23;  // Select: digits
    bool C24;  // Select: symbols
};

// The choice a new settings file starts with.
inline constexpr CharSetFlags kDefaultFlags{CharMode::Original, false, true, false, true, false};

// The character-set choice; starts as the default one.
struct CharSetChoice {
    CharMode r = kDefaultFlags.r;
    bool C1 = kDefaultFlags.C1;
    bool C21 = kDefaultFlags.C21;
    bool C22 = kDefaultFlags.C22;
    bool C23 = kDefaultFlags.C23;
    bool C24 = kDefaultFlags.C24;
    Bytes E3 = Bytes(kDefaultE3);  // Order: every byte is one entry
};

// The active character set for a choice: a byte array, possibly empty,
// entries possibly repeated (mode Order).
Bytes BuildCharSet(const CharSetChoice& choice);

}  // namespace pelq
