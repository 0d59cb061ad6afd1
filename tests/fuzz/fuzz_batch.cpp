// The batch engine's chunked reading against the whole-text splitter.
//
// - whatever the chunk size, the number of threads and the sizes the reads
//   return, the engine gives a row for each ID of the whole text split in one
//   piece, in its order, each with the password PasswordOfId gives it;
// - its export text is those rows' export lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
using pelq::fuzz::PiecesOf;

constexpr std::string_view kPass = "fuzz key";
constexpr std::string_view kChars = "abcdefgh";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    pelq::BatchJob job;
    job.passPhrase = kPass;
    job.useChars = kChars;
    job.length = in.ConsumeIntegralInRange(0, 4);
    job.jobs = in.ConsumeIntegralInRange(1u, 3u);
    // Odd sizes from the smallest chunk up, so line ends, CR LF pairs and
    // lines longer than a chunk fall at every place of a chunk.
    job.chunkBytes = in.ConsumeIntegralInRange<std::size_t>(1, 300);
    std::vector<std::size_t> reads(in.ConsumeIntegralInRange<std::size_t>(1, 4));
    for (std::size_t& r : reads) r = in.ConsumeIntegralInRange<std::size_t>(1, 97);
    const std::string text = in.ConsumeRemainingBytesAsString();

    const std::vector<pelq::IdRow> expected =
        pelq::test::RowsOf(pelq::test::IdsOf(text), kPass, job.length, kChars);
    const std::string what = "text [" + Escaped(text) + "], chunk " + std::to_string(job.chunkBytes) + ", " +
                             std::to_string(job.jobs) + " jobs";

    // The size of the text as the row count hint, as the import gives it.
    const std::vector<pelq::IdRow> rows = pelq::RunRowBatch(PiecesOf(text, reads), job, text.size());
    PELQ_FUZZ_CHECK(rows.size() == expected.size(), what + ": " + std::to_string(rows.size()) +
                                                        " rows, not " + std::to_string(expected.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        PELQ_FUZZ_CHECK(rows[i] == expected[i], what + ": row " + std::to_string(i) + " [" +
                                                    Escaped(rows[i].id) + "], not [" +
                                                    Escaped(expected[i].id) + "]");
    }

    std::string exported;
    pelq::RunExportBatch(PiecesOf(text, reads), job, "\"", '\t',
                         [&exported](std::string_view piece) { exported.append(piece); });
    PELQ_FUZZ_CHECK(exported == pelq::test::ExportOf(expected, "\"", '\t'), what + ": export differs");
    return 0;
}
