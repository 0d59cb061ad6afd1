#include "main/batch/clipboard_text.h"

#include <cstddef>

namespace pelq {

Bytes BuildClipboardText(const std::vector<IdRow>& rows, int left, int top, int right, int bottom) {
    // A bound outside the grid reads as empty cells rather than past the end.
    auto cell = [&rows](int column, int row) -> std::string_view {
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return {};
        const IdRow& r = rows[static_cast<std::size_t>(row)];
        if (column == 0) return r.id;
        if (column == 1) return r.password;
        return {};
    };
    Bytes text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            text.append(cell(column, row));
            if (column != right) text.push_back('\t');
        }
        text.append("\r\n");
    }
    return text;
}

}  // namespace pelq
