#pragma once
// Settings shared by the benchmark files. Our MD5 (pelq::MD5_CTX) and
// OpenSSL's (a global MD5_CTX) each live in a file of their own, so that
// neither side's names are in reach of the other's calls.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace pelq::bench {

// PELQ_BENCH_QUICK=1 (bench/run --quick): one short repetition of every
// benchmark on small lists, a smoke test whose figures mean nothing.
inline bool Quick() {
    const char* quick = std::getenv("PELQ_BENCH_QUICK");
    return quick != nullptr && std::string_view(quick) == "1";
}

// Micro benchmarks are short: several repetitions, and the run script takes
// the fastest, the one least disturbed by whatever else the machine runs.
inline constexpr int kMicroRepetitions = 7;
inline constexpr double kMicroMinTime = 0.1;
inline constexpr int kListRepetitions = 3;
inline constexpr double kListMinTime = 0.2;
// Untimed runs first, so that the lists are timed with the allocator in its
// steady state (the first rounds page in fresh memory), as in a long batch.
inline constexpr double kWarmUpTime = 0.2;
inline constexpr double kQuickMinTime = 0.01;

// The lengths of the lists: the suite's, and those bench/run times the programs on
// (it reads them from the suite's list of benchmarks).
inline std::array<std::int64_t, 2> ListSizes() {
    if (Quick()) return {1'000, 20'000};
    return {10'000, 1'000'000};
}

inline void Micro(benchmark::internal::Benchmark* b) {
    if (Quick()) {
        b->Repetitions(1)->MinTime(kQuickMinTime);
    } else {
        b->Repetitions(kMicroRepetitions)->MinTime(kMicroMinTime);
    }
}

// The same message bytes on both sides.
inline std::array<unsigned char, 64> Block() {
    std::array<unsigned char, 64> block{};
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    return block;
}

}  // namespace pelq::bench
