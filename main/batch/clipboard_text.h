#pragma once
// Clipboard text of a block of grid cells: TAB between cells, CR LF after
// every row, cells unchanged.
#include <vector>

#include "main/batch/idlist.h"

namespace pelq {

// Columns 0 (ID) and 1 (password); rows index `rows` (data rows, from 0).
// Bounds are inclusive and already ordered (left <= right, top <= bottom).
Bytes BuildClipboardText(const std::vector<IdRow>& rows, int left, int top, int right, int bottom);

}  // namespace pelq
