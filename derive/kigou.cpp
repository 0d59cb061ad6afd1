#include "derive/kigou.h"

namespace pelq {

// Every password ever issued depends on these bytes and their order: never
// reorder, add or remove an entry.

const std::array<unsigned char, 25> T_alpha_l = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M',
    'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y',
};

const std::array<unsigned char, 25> T_alpha_s = {
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
    'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y',
};

const std::array<unsigned char, 10> T_num = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
};

// Printable ASCII symbols in ascending order, without " ' and , which would
// clash with the quoting of exported files.
const std::array<unsigned char, 29> T_kigou = {
    0x21, 0x23, 0x24, 0x25, 0x26, 0x28, 0x29, 0x2A, 0x2B, 0x2D, 0x2E, 0x2F, 0x3A, 0x3B, 0x3C,
    0x3D, 0x3E, 0x3F, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E,
};

// Characters that are hard to mistake for one another.
const std::array<unsigned char, 21> T_original = {
    '2', '3', '4', '5', '6', '7', '8', 'a', 'c', 'e', 'f', 'g', 'h', 'k', 'r', 's', 'u', 'w', 'x', 'y', 'z',
};

const std::array<unsigned char, 4> T_1_kigou = {'!', '#', '$', '@'};

namespace {

template <std::size_t N>
void Append(Bytes& set, const std::array<unsigned char, N>& table) {
    set.append(table.begin(), table.end());
}

}  // namespace

Bytes BuildCharSet(const CharSetChoice& choice) {
    Bytes set;
    switch (choice.r) {
    case CharMode::Original:
        if (choice.C1) Append(set, T_1_kigou);
        Append(set, T_original);
        break;
    case CharMode::Select:
        // Fixed table order, whatever order the boxes were ticked in.
        if (choice.C21) Append(set, T_alpha_s);
        if (choice.C22) Append(set, T_alpha_l);
        if (choice.C23) Append(set, T_num);
        if (choice.C24) Append(set, T_kigou);
        break;
    case CharMode::Order:
        // Byte by byte: a double-byte character gives its two bytes as two
        // entries, repeats stay.
        set = choice.E3;
        break;
    }
    // Any other mode value selects nothing and leaves the set empty.
    return set;
}

}  // namespace pelq
