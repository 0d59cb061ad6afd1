#pragma once
// What an ID list must give, built the plainest way the rules allow: the whole
// text in one IdListSplitter feed, PasswordOfId for each ID, AppendExportLine
// for each row. Tests and benchmarks hold the engine's chunked, threaded
// output against these, and build its jobs and feed it text from memory.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "main/batch/batch.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"

namespace pelq::test {

// The settings of a batch; Job() makes a job of them.
struct BatchSettings {
    std::string_view passPhrase;  // both must outlive the jobs
    int length = kDefaultPasswordLength;
    std::string_view useChars;

    // `jobs` threads, chunks of `chunkBytes` (0 for the default).
    BatchJob Job(unsigned jobs = 1, std::size_t chunkBytes = 0) const {
        BatchJob job;
        job.passPhrase = passPhrase;
        job.length = length;
        job.useChars = useChars;
        job.jobs = jobs;
        job.chunkBytes = chunkBytes;
        return job;
    }
};

// The IDs of a whole text, split in one piece.
inline std::vector<Bytes> IdsOf(std::string_view text) {
    std::vector<Bytes> ids;
    IdListSplitter splitter;
    splitter.Feed(text, ids);
    splitter.Finish(ids);
    return ids;
}

// A row for each ID, its password by PasswordOfId.
inline std::vector<IdRow> RowsOf(const std::vector<Bytes>& ids, std::string_view passPhrase, int length,
                                 std::string_view useChars) {
    std::vector<IdRow> rows;
    rows.reserve(ids.size());
    for (const Bytes& id : ids) rows.push_back(IdRow{id, PasswordOfId(id, passPhrase, length, useChars)});
    return rows;
}

// The export text of the rows.
inline Bytes ExportOf(const std::vector<IdRow>& rows, std::string_view quote, char separator) {
    Bytes out;
    for (const IdRow& row : rows) AppendExportLine(out, row.id, row.password, quote, separator);
    return out;
}

// A batch input that hands out `text` (which must outlive it) as fast as it
// is asked for.
inline BatchInput TextInput(std::string_view text) {
    return [text, pos = std::size_t{0}](char* to, std::size_t room) mutable {
        const std::size_t n = std::min(room, text.size() - pos);
        std::copy_n(text.data() + pos, n, to);
        pos += n;
        return n;
    };
}

}  // namespace pelq::test
