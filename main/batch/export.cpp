#include "main/batch/export.h"

#include <cstring>

#include "platform/atomic_file.h"

namespace pelq {

std::string_view QuoteFor(QuoteMode mode) noexcept {
    switch (mode) {
    case QuoteMode::DoubleQuote: return "\"";
    case QuoteMode::SingleQuote: return "'";
    case QuoteMode::NoQuote: break;
    }
    return "";
}

char SeparatorForPath(std::string_view cp932Path) noexcept {
    // Walk by characters so that the second byte of a double-byte character
    // is never taken for a dot or a delimiter.
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < cp932Path.size(); i += Cp932CharLength(cp932Path, i)) {
        const char c = cp932Path[i];
        if (Cp932CharLength(cp932Path, i) == 2) continue;
        if (c == '.') {
            dot = i;
        } else if (c == '\\' || c == '/' || c == ':') {
            dot = std::string_view::npos;
        }
    }
    if (dot == std::string_view::npos) return ',';
    std::string_view ext = cp932Path.substr(dot);
    if (ext.size() != 4) return ',';
    static constexpr std::string_view kTab = ".TAB";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != kTab[i]) return ',';
    }
    return '\t';
}

void AppendExportLine(Bytes& out, std::string_view id, std::string_view password, std::string_view quote,
                      char separator) {
    // A list's line fits in a small buffer and goes into `out` in one piece.
    char line[128];
    const std::size_t size = 4 * quote.size() + id.size() + password.size() + 3;
    if (size <= sizeof line) {
        char* p = line;
        const auto put = [&p](std::string_view text) {
            if (!text.empty()) std::memcpy(p, text.data(), text.size());  // an empty view may hold null
            p += text.size();
        };
        put(quote);
        put(id);
        put(quote);
        *p++ = separator;
        put(quote);
        put(password);
        put(quote);
        put("\r\n");
        out.append(line, size);
        return;
    }
    out.append(quote).append(id).append(quote);
    out.push_back(separator);
    out.append(quote).append(password).append(quote);
    out.append("\r\n");
}

bool NothingToSave(const std::vector<IdRow>& rows) noexcept {
    return rows.empty() || (rows.size() == 1 && rows.front().id.empty());
}

void WriteExportFile(const std::filesystem::path& path, const std::vector<IdRow>& rows,
                     std::string_view quote, char separator) {
    // The writer buffers; one line at a time keeps memory flat.
    AtomicFileWriter writer(path);
    Bytes line;
    for (const IdRow& row : rows) {
        line.clear();
        AppendExportLine(line, row.id, row.password, quote, separator);
        writer.Write(line);
    }
    writer.Commit();
}

}  // namespace pelq
