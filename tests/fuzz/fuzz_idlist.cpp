// The ID list reader, and the rows and export the batch engine makes of a list.
//
// - the splitter fed in arbitrary pieces gives the IDs of the whole text, and
//   both agree with a plain reading of the line rules;
// - the engine's rows hold those IDs in order;
// - every ID is at most 30 bytes, with no byte of 0x20 or less at its start
//   nor, unless the cut made it, at its end;
// - every row with an ID has a password of the asked length from the set,
//   every row without one an empty password;
// - the export text has one CR LF line per row, and each line whose fields
//   hold neither the separator nor the quote parses back into its row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_util.h"
#include "main/batch/batch.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "tests/support/batch_expect.h"

namespace {

using pelq::fuzz::Escaped;

// Lines end at CR LF, CR or LF; the first NUL ends the text; a line end at
// the very end adds no empty line. Each ID is trimmed, then cut to 30 bytes.
std::vector<std::string> ReferenceIds(std::string_view data) {
    std::vector<std::string> ids;
    std::size_t pos = 0;
    while (pos < data.size() && data[pos] != '\0') {
        const std::size_t end = data.find_first_of(std::string_view("\r\n\0", 3), pos);
        const std::string_view line = data.substr(pos, end == std::string_view::npos ? end : end - pos);
        ids.emplace_back(pelq::fuzz::TrimBlanksAndControls(line).substr(0, 30));
        if (end == std::string_view::npos) break;
        pos = end;
        if (data[pos] == '\0') break;
        if (data[pos] == '\r') ++pos;
        if (pos < data.size() && data[pos] == '\n') ++pos;
    }
    return ids;
}

std::string Joined(const std::vector<std::string>& ids) {
    std::string s;
    for (const std::string& id : ids) s += "[" + Escaped(id) + "]";
    return s;
}

// One export line back into its two fields; false when it does not have the
// form Q field Q S Q field Q.
bool ParseExportLine(std::string_view line, std::string_view quote, char sep, pelq::IdRow& row) {
    const std::size_t at = line.find(sep);
    if (at == std::string_view::npos || line.find(sep, at + 1) != std::string_view::npos) return false;
    auto unquote = [&](std::string_view field, std::string& out) {
        if (field.size() < 2 * quote.size() || !field.starts_with(quote) || !field.ends_with(quote))
            return false;
        out = field.substr(quote.size(), field.size() - 2 * quote.size());
        return true;
    };
    return unquote(line.substr(0, at), row.id) && unquote(line.substr(at + 1), row.password);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> pieces(in.ConsumeIntegralInRange<std::size_t>(1, 6));
    for (std::size_t& p : pieces) p = in.ConsumeIntegralInRange<std::size_t>(0, 70);
    pieces.back() = std::max<std::size_t>(pieces.back(), 1);  // empty pieces, but never only those
    const int length = in.ConsumeIntegralInRange(0, 30);
    const auto mode = static_cast<pelq::QuoteMode>(in.ConsumeIntegralInRange(1, 3));
    const char sep = in.ConsumeBool() ? '\t' : ',';
    std::string set = in.ConsumeRandomLengthString(40);
    std::erase_if(set, [](char c) { return c == '\r' || c == '\n'; });
    if (set.empty()) set = "2345678acefghkrsuwxyz";
    const std::string pass = in.ConsumeRandomLengthString(40);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::vector<std::string> expected = ReferenceIds(text);
    const std::vector<std::string> whole = pelq::test::IdsOf(text);
    PELQ_FUZZ_CHECK(whole == expected,
                    Escaped(text) + " -> " + Joined(whole) + ", expected " + Joined(expected));

    pelq::IdListSplitter splitter;
    std::vector<std::string> fed;
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < text.size(); ++k) {
        const std::size_t n = std::min(pieces[k % pieces.size()], text.size() - pos);
        splitter.Feed(std::string_view(text).substr(pos, n), fed);
        pos += n;
    }
    splitter.Finish(fed);
    PELQ_FUZZ_CHECK(fed == whole,
                    Escaped(text) + " in pieces -> " + Joined(fed) + ", whole " + Joined(whole));

    for (const std::string& id : whole) {
        PELQ_FUZZ_CHECK(id.size() <= pelq::kMaxIdBytes, Escaped(id));
        // Trimmed, then cut: only a cut ID (30 bytes) can end in a blank.
        PELQ_FUZZ_CHECK(
            id.empty() || (!pelq::fuzz::IsBlankOrControl(id.front()) &&
                           (!pelq::fuzz::IsBlankOrControl(id.back()) || id.size() == pelq::kMaxIdBytes)),
            Escaped(id));
    }

    const pelq::BatchJob job = pelq::test::BatchSettings{pass, length, set}.Job();
    const std::vector<pelq::IdRow> rows = pelq::RunRowBatch(pelq::test::TextInput(text), job);
    PELQ_FUZZ_CHECK(rows.size() == whole.size(), Escaped(text));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PELQ_FUZZ_CHECK(rows[i].id == whole[i], Escaped(rows[i].id));
        const std::size_t want = whole[i].empty() ? 0 : static_cast<std::size_t>(length);
        PELQ_FUZZ_CHECK(rows[i].password.size() == want,
                        Escaped(rows[i].id) + " -> " + Escaped(rows[i].password));
        PELQ_FUZZ_CHECK(rows[i].password.find_first_not_of(set) == std::string::npos,
                        Escaped(rows[i].password));
    }

    const std::string_view quote = pelq::QuoteFor(mode);
    std::string exported;
    pelq::RunExportBatch(pelq::test::TextInput(text), job, quote, sep,
                         [&exported](std::string_view piece) { exported.append(piece); });
    std::size_t at = 0;
    for (const pelq::IdRow& row : rows) {
        const std::size_t end = exported.find("\r\n", at);
        PELQ_FUZZ_CHECK(end != std::string::npos, "export ends early: " + Escaped(exported));
        const std::string_view line = std::string_view(exported).substr(at, end - at);
        at = end + 2;
        auto clean = [&](const std::string& field) {
            return field.find(sep) == std::string::npos &&
                   (quote.empty() || field.find(quote.front()) == std::string::npos);
        };
        if (!clean(row.id) || !clean(row.password)) continue;
        pelq::IdRow back;
        PELQ_FUZZ_CHECK(ParseExportLine(line, quote, sep, back) && back == row,
                        "line " + Escaped(line) + " of row " + Escaped(row.id) + "," + Escaped(row.password));
    }
    PELQ_FUZZ_CHECK(at == exported.size(), "export has more than one line per row: " + Escaped(exported));
    return 0;
}
