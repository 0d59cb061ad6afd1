// The UTF-8 list decoder against a line-by-line conversion of the whole text.
//
// - whatever the sizes its source returns, the size it converts at a time and
//   the sizes the engine pulls, the decoder hands on what converting each line
//   of the whole text by itself gives (a byte-order mark at the very start
//   dropped, CR, LF and CR LF kept, the list ending at its first NUL);
// - a line that does not convert stops it with ListLineError naming exactly
//   that line, counted as the batch counts line ends, after handing on a
//   beginning of the text before it and at most a piece of that line without
//   its line end (which the engine never hands on as a line).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_util.h"
#include "main/batch/batch_encoding.h"
#include "platform/cp932.h"

namespace {

using pelq::fuzz::Escaped;
using pelq::fuzz::PiecesOf;

struct Expected {
    std::string text;              // the CP932 text up to the first NUL or failing line
    std::uint64_t failedLine = 0;  // 0: every line converts
};

// Each line converted on its own; written plainly, apart from the decoder.
Expected ConvertLineByLine(std::string_view t) {
    Expected e;
    if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
    t = t.substr(0, t.find('\0'));
    std::uint64_t line = 1;
    std::size_t pos = 0;
    for (;;) {
        std::size_t end = pos;
        while (end < t.size() && t[end] != '\r' && t[end] != '\n') ++end;
        const std::optional<pelq::Bytes> converted = pelq::Utf8ToCp932(t.substr(pos, end - pos));
        if (!converted) {
            e.failedLine = line;
            return e;
        }
        e.text += *converted;
        if (end == t.size()) return e;
        e.text += t[end];
        if (t[end] == '\r' && end + 1 < t.size() && t[end + 1] == '\n') e.text += t[++end];
        pos = end + 1;
        ++line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> reads(in.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (std::size_t& r : reads) r = in.ConsumeIntegralInRange<std::size_t>(1, 13);
    const std::size_t convertBytes = in.ConsumeIntegralInRange<std::size_t>(4, 64);
    const std::size_t pull = in.ConsumeIntegralInRange<std::size_t>(1, 40);
    const std::string text = in.ConsumeRemainingBytesAsString();
    const Expected expected = ConvertLineByLine(text);
    const std::string what = "text [" + Escaped(text) + "], convert " + std::to_string(convertBytes) +
                             ", pull " + std::to_string(pull);

    const pelq::BatchInput decoder = pelq::Utf8ListInput(PiecesOf(text, reads), "list", convertBytes);
    std::string out;
    std::optional<std::uint64_t> failedLine;
    try {
        std::vector<char> buf(pull);
        for (std::size_t n; (n = decoder(buf.data(), buf.size())) != 0;) out.append(buf.data(), n);
    } catch (const pelq::ListLineError& e) {
        failedLine = e.Line();
    }

    if (expected.failedLine != 0) {
        PELQ_FUZZ_CHECK(failedLine == expected.failedLine,
                        what + ": line " + std::to_string(expected.failedLine) +
                            " does not convert, the decoder said " +
                            (failedLine ? "line " + std::to_string(*failedLine) : std::string("nothing")));
        const std::string_view before =
            std::string_view(out).substr(0, std::min(out.size(), expected.text.size()));
        const std::string_view beyond = std::string_view(out).substr(before.size());
        PELQ_FUZZ_CHECK(std::string_view(expected.text).starts_with(before) &&
                            beyond.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos,
                        what + ": handed on [" + Escaped(out) + "] before the failing line");
    } else {
        PELQ_FUZZ_CHECK(!failedLine, what + ": failed at line " + std::to_string(failedLine.value_or(0)));
        PELQ_FUZZ_CHECK(out.substr(0, out.find('\0')) == expected.text,
                        what + ": [" + Escaped(out) + "], not [" + Escaped(expected.text) + "]");
    }
    return 0;
}
