#pragma once
// Generated ID lists for the benchmarks. ASCII only (so that every byte is one
// character), with the variety of a real list: several shapes of ID, blanks
// inside and around some IDs, over-long lines that are cut, blank-only lines,
// and CR LF, lone LF and lone CR line ends. The same n gives the same bytes on
// every run and machine, and exactly n rows.
#include <cstddef>
#include <cstdio>
#include <string>

namespace pelq::bench {

inline void AppendIdLine(std::string& out, std::size_t i) {
    char id[64];
    int len = 0;
    if (i % 1000 == 999) {
        len = std::snprintf(id, sizeof id, "%s", i % 2000 == 999 ? "" : " \t ");
    } else if (i % 50 == 49) {
        // 44 bytes: only the first 30 reach the ID.
        len = std::snprintf(id, sizeof id, "longid-%09zu-abcdefghijklmnopqrstuvwxyz01", i);
    } else {
        switch (i % 4) {
        case 0: len = std::snprintf(id, sizeof id, "u%07zu", i); break;
        case 1: len = std::snprintf(id, sizeof id, "student-2024-%06zu", i % 1000000); break;
        case 2: len = std::snprintf(id, sizeof id, "yamada.taro%zu@example.ac.jp", i); break;
        default: len = std::snprintf(id, sizeof id, "EMP %05zu TOKYO", i % 100000); break;
        }
    }
    const bool padded = i % 16 == 5;
    if (padded) out.append("  ");
    out.append(id, static_cast<std::size_t>(len));
    if (padded) out.append("\t ");
    if (i % 97 == 13) {
        out.push_back('\r');
    } else if (i % 10 == 3) {
        out.push_back('\n');
    } else {
        out.append("\r\n");
    }
}

inline std::string GenerateIdList(std::size_t n) {
    std::string out;
    out.reserve(n * 26);
    for (std::size_t i = 0; i < n; ++i) AppendIdLine(out, i);
    return out;
}

}  // namespace pelq::bench
