#pragma once
// The export file: one line a row, Q ID Q S Q password Q CR LF, no escaping.
#include <filesystem>
#include <string_view>
#include <vector>

#include "main/batch/idlist.h"
#include "settings/settings_file.h"

namespace pelq {

// "", "\"" or "'".
std::string_view QuoteFor(QuoteMode mode) noexcept;

// TAB when the path's extension (from its last '.', with no '\\', '/' or ':'
// after it, found by CP932 characters) is ".TAB" in any letter case; else ','.
char SeparatorForPath(std::string_view cp932Path) noexcept;

void AppendExportLine(Bytes& out, std::string_view id, std::string_view password, std::string_view quote,
                      char separator);

// A grid that holds only its one initial empty row has nothing to save.
bool NothingToSave(const std::vector<IdRow>& rows) noexcept;

// Writes the export all or nothing (temporary file, renamed when complete);
// a new file is owner-only. Throws pelq::Error naming the file and the reason.
void WriteExportFile(const std::filesystem::path& path, const std::vector<IdRow>& rows,
                     std::string_view quote, char separator);

}  // namespace pelq
