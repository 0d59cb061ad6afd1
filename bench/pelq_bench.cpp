// The cost of every stage of a batch, each beside what the machine can do:
// our MD5 beside OpenSSL's (bench_openssl.cpp), the derivation beside two
// OpenSSL digests, and the batch engine's stages on lists of 10,000 and
// 1,000,000 IDs with items per second, so that linear growth can be read off:
// splitting as the engine splits, the rows of the desktop import, the export
// lines, the export batch of pelqpg, and the check for different IDs given
// one password, all on one thread from memory.
//
// Pairings. "OneBlock": MD5Init, MD5Update of 55 bytes, MD5Final on each
// side, the longest message that still takes a single compression; this is
// the shape of both digests of a derivation. "Update64": one 64-byte
// MD5Update into a running context, one compression and nothing else (ours
// copies the block into the context first, as its contract says).
// "TwoDigests": MD5 of 30 bytes, then MD5 of the 16-byte result, the work of
// a derivation. "MD5Lanes/PATH": kMd5Lanes one-block digests at once on each
// multi-lane path this machine has (the path's name in place of PATH), kMd5Lanes
// items per call; "GroupDerive/PATH": derivations kMd5Lanes at a time on it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "bench/idgen.h"
#include "derive/kigou.h"
#include "derive/md5.h"
#include "derive/md5_lanes.h"
#include "derive/password.h"
#include "main/batch/batch.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "main/batch/shared_passwords.h"
#include "tests/support/batch_expect.h"

namespace {

using pelq::bench::Block;
using pelq::bench::Micro;

constexpr std::string_view kPassPhrase = "bench common key";
constexpr int kLength = 8;
constexpr std::string_view kId = "student-2024-000123";

const std::string& UseChars() {
    static const std::string chars = pelq::BuildCharSet(pelq::CharSetChoice{});
    return chars;
}

// Lists are generated once for each size and shared by every benchmark.
const std::string& IdText(std::size_t n) {
    static std::map<std::size_t, std::string> texts;
    auto it = texts.find(n);
    if (it == texts.end()) it = texts.emplace(n, pelq::bench::GenerateIdList(n)).first;
    return it->second;
}

const std::vector<pelq::IdRow>& Rows(std::size_t n) {
    static std::map<std::size_t, std::vector<pelq::IdRow>> rows;
    auto it = rows.find(n);
    if (it == rows.end()) {
        it = rows.emplace(n,
                          pelq::test::RowsOf(pelq::test::IdsOf(IdText(n)), kPassPhrase, kLength, UseChars()))
                 .first;
    }
    return it->second;
}

// One thread, as `pelqpg batch --jobs 1` runs.
pelq::BatchJob OneJob() { return pelq::test::BatchSettings{kPassPhrase, kLength, UseChars()}.Job(); }

// --- MD5 -------------------------------------------------------------------

void BM_MD5_OneBlock_Ours(benchmark::State& state) {
    const auto block = Block();
    unsigned char digest[16];
    for (auto _ : state) {
        pelq::MD5_CTX ctx;
        pelq::MD5Init(&ctx);
        pelq::MD5Update(&ctx, block.data(), 55);
        pelq::MD5Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 55);
}

void BM_MD5_Update64_Ours(benchmark::State& state) {
    const auto block = Block();
    pelq::MD5_CTX ctx;
    pelq::MD5Init(&ctx);
    for (auto _ : state) {
        pelq::MD5Update(&ctx, block.data(), 64);
        benchmark::DoNotOptimize(ctx.state);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}

// --- One derivation --------------------------------------------------------

void BM_TwoDigests_Ours(benchmark::State& state) {
    const auto block = Block();
    unsigned char work[32];
    for (auto _ : state) {
        pelq::MD5_CTX ctx;
        pelq::MD5Init(&ctx);
        pelq::MD5Update(&ctx, block.data(), 30);
        pelq::MD5Final(work, &ctx);
        pelq::MD5Init(&ctx);
        pelq::MD5Update(&ctx, work, 16);
        pelq::MD5Final(work + 16, &ctx);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_DerivePassword(benchmark::State& state) {
    const std::string& chars = UseChars();
    for (auto _ : state) {
        pelq::Bytes password = pelq::DerivePassword(kPassPhrase, kId, kLength, chars);
        benchmark::DoNotOptimize(password);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

// --- Many digests at once (registered for each path the machine has) -------

void BM_MD5Lanes(benchmark::State& state, pelq::Md5Path path) {
    const auto bytes = Block();
    pelq::Md5LaneBlocks blocks{};
    for (std::size_t k = 0; k < 16; ++k) {
        for (std::size_t lane = 0; lane < pelq::kMd5Lanes; ++lane) {
            blocks.word[k][lane] = static_cast<std::uint32_t>(bytes[4 * k] + lane) * 0x01000193u;
        }
    }
    pelq::Md5LaneDigests digests;
    for (auto _ : state) {
        pelq::Md5CompressLanes(path, blocks, digests);
        benchmark::DoNotOptimize(digests);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pelq::kMd5Lanes));
}

void BM_GroupDerive(benchmark::State& state, pelq::Md5Path path) {
    std::vector<std::string> texts;
    for (std::size_t lane = 0; lane < pelq::kMd5Lanes; ++lane)
        texts.push_back(std::string(kId) + char('a' + lane));
    std::array<std::string_view, pelq::kMd5Lanes> ids;
    for (std::size_t lane = 0; lane < pelq::kMd5Lanes; ++lane) ids[lane] = texts[lane];
    pelq::GroupDeriver deriver(kPassPhrase, kLength, UseChars(), path);
    char passwords[pelq::kMd5Lanes * kLength];
    for (auto _ : state) {
        deriver.Derive(ids, passwords);
        benchmark::DoNotOptimize(passwords);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pelq::kMd5Lanes));
}

[[maybe_unused]] const bool kLanesRegistered = [] {
    for (const pelq::Md5Path path : pelq::kMd5Paths) {
        if (!pelq::Md5PathMissing(path).empty()) continue;
        const std::string name(pelq::NameOf(path));
        benchmark::RegisterBenchmark(("BM_MD5Lanes/" + name).c_str(), BM_MD5Lanes, path)->Apply(Micro);
        benchmark::RegisterBenchmark(("BM_GroupDerive/" + name).c_str(), BM_GroupDerive, path)->Apply(Micro);
    }
    return true;
}();

// --- Lists (argument: number of IDs) ----------------------------------------

void SetListCounters(benchmark::State& state, std::size_t n, std::size_t bytes) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

// The streaming path: the text arrives in 64 KiB pieces, as from a pipe.
void BM_SplitChunked(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string_view text = IdText(n);
    constexpr std::size_t kChunk = 64 * 1024;
    for (auto _ : state) {
        std::vector<pelq::Bytes> ids;
        pelq::IdListSplitter splitter;
        for (std::size_t pos = 0; pos < text.size(); pos += kChunk) {
            splitter.Feed(text.substr(pos, kChunk), ids);
        }
        splitter.Finish(ids);
        benchmark::DoNotOptimize(ids.data());
    }
    SetListCounters(state, n, text.size());
}

// The desktop import's rows: split and derived by the engine, the rows
// placed by the size of the text, as the import places them for a file.
void BM_RowBatch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& text = IdText(n);
    const pelq::BatchJob job = OneJob();
    for (auto _ : state) {
        std::vector<pelq::IdRow> rows = pelq::RunRowBatch(pelq::test::TextInput(text), job, text.size());
        benchmark::DoNotOptimize(rows.data());
    }
    SetListCounters(state, n, text.size());
}

// The export lines of derived rows, as the engine formats each chunk's lines.
void BM_ExportLines(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<pelq::IdRow>& rows = Rows(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        pelq::Bytes text;
        for (const pelq::IdRow& row : rows) pelq::AppendExportLine(text, row.id, row.password, "", ',');
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    SetListCounters(state, n, bytes);
}

// The export batch of pelqpg on one thread, from text in memory to pieces
// of export taken as pelqpg takes them, one at a time and let go: the whole
// batch without the file system (gathering the whole export in one string
// would time that string's growth).
void BM_Batch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& text = IdText(n);
    const pelq::BatchJob job = OneJob();
    for (auto _ : state) {
        std::size_t bytes = 0;
        pelq::RunExportBatch(pelq::test::TextInput(text), job, "", ',', [&bytes](std::string_view piece) {
            benchmark::DoNotOptimize(piece.data());
            bytes += piece.size();
        });
        benchmark::DoNotOptimize(bytes);
    }
    SetListCounters(state, n, text.size());
}

// The check for different IDs given one password, after a batch, over the
// IDs of the list as generated (its double-byte IDs among them), and over the
// same IDs each behind two double-byte characters, where every ID is hashed.
void SharedPasswordsOver(benchmark::State& state, const std::vector<pelq::Bytes>& ids) {
    std::size_t groups = 0;
    for (auto _ : state) {
        pelq::SharedPasswordFinder finder;
        for (const pelq::Bytes& id : ids) finder.Add(id);
        groups = finder.Groups().size();
        benchmark::DoNotOptimize(groups);
    }
    SetListCounters(state, ids.size(), 0);
}

void BM_SharedPasswords(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    SharedPasswordsOver(state, pelq::test::IdsOf(IdText(n)));
}

void BM_SharedPasswordsDoubleByte(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<pelq::Bytes> ids = pelq::test::IdsOf(IdText(n));
    for (pelq::Bytes& id : ids) {
        pelq::Bytes yamada = "\x8E\x52\x93\x63";  // 山田...
        yamada.append(id, 0, pelq::kMaxIdBytes - 4);
        id = std::move(yamada);
    }
    SharedPasswordsOver(state, ids);
}

void Lists(benchmark::internal::Benchmark* b) {
    for (const std::int64_t n : pelq::bench::ListSizes()) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
    if (pelq::bench::Quick()) {
        b->Repetitions(1)->MinTime(pelq::bench::kQuickMinTime);
    } else {
        b->Repetitions(pelq::bench::kListRepetitions)->MinTime(pelq::bench::kListMinTime);
        b->MinWarmUpTime(pelq::bench::kWarmUpTime);
    }
}

}  // namespace

BENCHMARK(BM_MD5_OneBlock_Ours)->Apply(Micro);
BENCHMARK(BM_MD5_Update64_Ours)->Apply(Micro);
BENCHMARK(BM_TwoDigests_Ours)->Apply(Micro);
BENCHMARK(BM_DerivePassword)->Apply(Micro);
BENCHMARK(BM_SplitChunked)->Apply(Lists);
BENCHMARK(BM_RowBatch)->Apply(Lists);
BENCHMARK(BM_ExportLines)->Apply(Lists);
BENCHMARK(BM_Batch)->Apply(Lists);
BENCHMARK(BM_SharedPasswords)->Apply(Lists);
BENCHMARK(BM_SharedPasswordsDoubleByte)->Apply(Lists);

BENCHMARK_MAIN();
