// Helpers for bench/run, so that the script needs nothing but bash:
//   pelq_bench_tool genids N FILE        the generated list of N IDs (idgen.h)
//   pelq_bench_tool cp932ids FILE        a short list with double-byte IDs
//   pelq_bench_tool ini FILE PASS LEN    a pass.ini with that pass phrase and length
//   pelq_bench_tool measure [-o FILE] -- PROGRAM ARGS...
//       runs the program (standard output into FILE), then prints
//       "<wall seconds> <peak RSS in KiB> <exit status>"
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "bench/idgen.h"
#include "settings/settings_file.h"

namespace {

int Usage() {
    std::fputs(
        "usage: pelq_bench_tool genids N FILE | cp932ids FILE | ini FILE PASS LEN |\n"
        "       measure [-o FILE] -- PROGRAM ARGS...\n",
        stderr);
    return 2;
}

bool WriteFile(const char* path, const std::string& bytes) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::perror(path);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Well-formed CP932 only, so that every reading of "character" agrees.
std::string Cp932Ids() {
    const char* const lines[] = {
        "\x8e\x52\x93\x63\x91\xbe\x98\x59",      // 山田太郎
        "  \x8e\x52\x93\x63 taro\t",             // blanks around, a space inside
        "\x81\x40user\x81\x40",                  // full-width spaces stay
        "\xb1\xb2\xb3\xb4\xb5",                  // half-width katakana
        "abcdefghijklmnopqrstuvwxyz01\x8e\x52",  // 30 bytes, ends in a character
        "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf"
        "\x82\xb1\x82\xb3\x82\xb5\x82\xb7\x82\xb9\x82\xbb\x82\xbd\x82\xbf",  // 17 characters
        "user\x95\x5c",                                                      // trail byte 0x5C
        "",
        "mixed\x83\x65\x83\x58\x83\x67"
        "123",
    };
    std::string out;
    for (const char* line : lines) out.append(line).append("\r\n");
    return out;
}

int Measure(int argc, char** argv) {
    int i = 2;
    const char* outPath = nullptr;
    if (i + 1 < argc && std::strcmp(argv[i], "-o") == 0) {
        outPath = argv[i + 1];
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) return Usage();
    char** const program = argv + i + 1;

    // Opened (and an old file truncated) before the clock starts: freeing the
    // blocks of a large old output is not the program's time.
    int outFd = -1;
    if (outPath != nullptr) {
        outFd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (outFd < 0) {
            std::perror(outPath);
            return 1;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (outFd >= 0 && dup2(outFd, STDOUT_FILENO) < 0) _exit(127);
        execvp(program[0], program);
        std::perror(program[0]);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("wait4");
        return 1;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (outFd >= 0) close(outFd);
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %d\n", wall.count(), usage.ru_maxrss, exitStatus);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string_view command = argv[1];
    try {
        if (command == "genids" && argc == 4) {
            const auto n = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
            return WriteFile(argv[3], pelq::bench::GenerateIdList(n)) ? 0 : 1;
        }
        if (command == "cp932ids" && argc == 3) return WriteFile(argv[2], Cp932Ids()) ? 0 : 1;
        if (command == "ini" && argc == 5) {
            pelq::PassSettings settings;
            settings.pass = argv[3];
            settings.len = std::atoi(argv[4]);
            pelq::WriteSettingsFile(argv[2], settings);
            return 0;
        }
        if (command == "measure") return Measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelq_bench_tool: %s\n", e.what());
        return 1;
    }
    return Usage();
}
