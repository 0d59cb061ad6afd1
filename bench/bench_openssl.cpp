// The reference side of the MD5 pairs: OpenSSL's libcrypto, through the same
// Init / Update / Final sequence and message sizes as ours in pelq_bench.cpp.
// The MD5_* calls are deprecated since OpenSSL 3 but are still its fastest
// path (no provider lookup per digest), so they are the fair reference.
#include <openssl/md5.h>

#include <cstdint>

#include "bench/bench_common.h"

namespace {

using pelq::bench::Block;

void BM_MD5_OneBlock_OpenSSL(benchmark::State& state) {
    const auto block = Block();
    unsigned char digest[16];
    for (auto _ : state) {
        MD5_CTX ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, block.data(), 55);
        MD5_Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 55);
}

void BM_MD5_Update64_OpenSSL(benchmark::State& state) {
    const auto block = Block();
    MD5_CTX ctx;
    MD5_Init(&ctx);
    for (auto _ : state) {
        MD5_Update(&ctx, block.data(), 64);
        benchmark::DoNotOptimize(ctx.A);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}

void BM_TwoDigests_OpenSSL(benchmark::State& state) {
    const auto block = Block();
    unsigned char work[32];
    for (auto _ : state) {
        MD5_CTX ctx;
        MD5_Init(&ctx);
        MD5_Update(&ctx, block.data(), 30);
        MD5_Final(work, &ctx);
        MD5_Init(&ctx);
        MD5_Update(&ctx, work, 16);
        MD5_Final(work + 16, &ctx);
        benchmark::DoNotOptimize(work);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_MD5_OneBlock_OpenSSL)->Apply(pelq::bench::Micro);
BENCHMARK(BM_MD5_Update64_OpenSSL)->Apply(pelq::bench::Micro);
BENCHMARK(BM_TwoDigests_OpenSSL)->Apply(pelq::bench::Micro);
