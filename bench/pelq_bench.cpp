// The cost of every stage of a batch, each beside what the machine can do:
// our MD5 beside OpenSSL's (bench_openssl.cpp), the derivation beside two
// OpenSSL digests, and splitting, derivation and export on lists of 10,000
// and 1,000,000 IDs with items per second, so that linear growth can be read
// off.
//
// Pairings. "OneBlock": MD5Init, MD5Update of 55 bytes, MD5Final on each
// side, the longest message that still takes a single compression; this is
// the shape of both digests of a derivation. "Update64": one 64-byte
// MD5Update into a running context, one compression and nothing else (ours
// copies the block into the context first, as its contract says).
// "TwoDigests": MD5 of 30 bytes, then MD5 of the 16-byte result, the work of
// a derivation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_common.h"
#include "bench/idgen.h"
#include "derive/kigou.h"
#include "derive/md5.h"
#include "derive/password.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"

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

const std::vector<pelq::Bytes>& Ids(std::size_t n) {
    static std::map<std::size_t, std::vector<pelq::Bytes>> lists;
    auto it = lists.find(n);
    if (it == lists.end()) it = lists.emplace(n, pelq::ReadIdList(IdText(n))).first;
    return it->second;
}

const std::vector<pelq::IdRow>& Rows(std::size_t n) {
    static std::map<std::size_t, std::vector<pelq::IdRow>> rows;
    auto it = rows.find(n);
    if (it == rows.end()) {
        it = rows.emplace(n, pelq::DeriveRows(Ids(n), kPassPhrase, kLength, UseChars())).first;
    }
    return it->second;
}

// --- MD5 -------------------------------------------------------------------

void BM_MD5_OneBlock_Ours(benchmark::State& state) {
    const auto block = Block();
    unsigned char digest[16];
    for (auto _ : state) {
        MD5_CTX ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, block.data(), 55);
        MD5Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 55);
}

void BM_MD5_Update64_Ours(benchmark::State& state) {
    const auto block = Block();
    MD5_CTX ctx;
    MD5Init(&ctx);
    for (auto _ : state) {
        MD5Update(&ctx, block.data(), 64);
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
        MD5_CTX ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, block.data(), 30);
        MD5Final(work, &ctx);
        MD5Init(&ctx);
        MD5Update(&ctx, work, 16);
        MD5Final(work + 16, &ctx);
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

// --- Lists (argument: number of IDs) ----------------------------------------

void SetListCounters(benchmark::State& state, std::size_t n, std::size_t bytes) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void BM_ReadIdList(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& text = IdText(n);
    for (auto _ : state) {
        std::vector<pelq::Bytes> ids = pelq::ReadIdList(text);
        benchmark::DoNotOptimize(ids.data());
    }
    SetListCounters(state, n, text.size());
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

void BM_DeriveRows(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<pelq::Bytes>& ids = Ids(n);
    const std::string& chars = UseChars();
    for (auto _ : state) {
        std::vector<pelq::IdRow> rows = pelq::DeriveRows(ids, kPassPhrase, kLength, chars);
        benchmark::DoNotOptimize(rows.data());
    }
    SetListCounters(state, n, IdText(n).size());
}

void BM_BuildExportText(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<pelq::IdRow>& rows = Rows(n);
    std::size_t bytes = 0;
    for (auto _ : state) {
        pelq::Bytes text = pelq::BuildExportText(rows, "", ',');
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    SetListCounters(state, n, bytes);
}

// Split, derive and export in one thread, from text in memory to text in
// memory: the whole batch without the file system.
void BM_Batch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string& text = IdText(n);
    const std::string& chars = UseChars();
    for (auto _ : state) {
        const std::vector<pelq::Bytes> ids = pelq::ReadIdList(text);
        const std::vector<pelq::IdRow> rows = pelq::DeriveRows(ids, kPassPhrase, kLength, chars);
        pelq::Bytes out = pelq::BuildExportText(rows, "", ',');
        benchmark::DoNotOptimize(out.data());
    }
    SetListCounters(state, n, text.size());
}

void Lists(benchmark::internal::Benchmark* b) {
    b->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
    b->Repetitions(pelq::bench::kListRepetitions)->MinTime(pelq::bench::kListMinTime);
    b->MinWarmUpTime(pelq::bench::kWarmUpTime);
}

}  // namespace

BENCHMARK(BM_MD5_OneBlock_Ours)->Apply(Micro);
BENCHMARK(BM_MD5_Update64_Ours)->Apply(Micro);
BENCHMARK(BM_TwoDigests_Ours)->Apply(Micro);
BENCHMARK(BM_DerivePassword)->Apply(Micro);
BENCHMARK(BM_ReadIdList)->Apply(Lists);
BENCHMARK(BM_SplitChunked)->Apply(Lists);
BENCHMARK(BM_DeriveRows)->Apply(Lists);
BENCHMARK(BM_BuildExportText)->Apply(Lists);
BENCHMARK(BM_Batch)->Apply(Lists);

BENCHMARK_MAIN();
