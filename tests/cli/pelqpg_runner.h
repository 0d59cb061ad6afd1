#pragma once
// Runs the built pelqpg (or another program) as a child process under
// LC_ALL=C.UTF-8, with given standard input and no display, and collects its
// exit status, standard output and standard error.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/exec_args.h"
#include "tests/support/temp_dir.h"

#ifndef PELQPG_PATH
#error "PELQPG_PATH must name the pelqpg executable"
#endif

namespace pelq::test {

struct RunResult {
    int status = -1;  // exit status; 128 + signal number when killed
    std::string out;
    std::string err;
};

struct RunOptions {
    std::string input;              // standard input
    std::string stdoutPath;         // non-empty: standard output goes to this file (e.g. /dev/full)
    bool stdoutClosedPipe = false;  // standard output is a pipe nobody reads
    bool stdoutAppends = false;     // stdoutPath is opened to append, as by >>
    std::vector<std::string> locale = {"LC_ALL=C.UTF-8"};  // the locale variables of the child
};

// Options with only standard input given.
inline RunOptions Input(std::string text) {
    RunOptions options;
    options.input = std::move(text);
    return options;
}

inline RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {}) {
    TempDir io;
    const auto inPath = io / "stdin";
    const auto outPath =
        options.stdoutPath.empty() ? io / "stdout" : std::filesystem::path(options.stdoutPath);
    const auto errPath = io / "stderr";
    WriteBytes(inPath, options.input);

    int pipeFds[2] = {-1, -1};
    if (options.stdoutClosedPipe) {
        if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    }

    const ExecArgs exec(program, args, options.locale);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        int out;
        if (options.stdoutClosedPipe) {
            ::close(pipeFds[0]);
            out = pipeFds[1];
        } else {
            out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | (options.stdoutAppends ? O_APPEND : O_TRUNC),
                         0600);
        }
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(exec.Argv()[0], exec.Argv(), exec.Envp());
        ::_exit(127);
    }
    if (options.stdoutClosedPipe) {
        // Nobody will read: every write of the child meets a closed pipe.
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (options.stdoutPath.empty() && !options.stdoutClosedPipe) r.out = ReadBytes(outPath);
    r.err = ReadBytes(errPath);
    return r;
}

inline RunResult RunPelqpg(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunProgram(PELQPG_PATH, args, options);
}

}  // namespace pelq::test
