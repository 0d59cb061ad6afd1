#pragma once
// What a test's child program is started with: its argument vector, and an
// environment of LC_ALL=C.UTF-8 (or the locale variables given) and a plain
// PATH (no display), keeping the
// sanitizers' options so that a sanitizer build's child reports as the test
// process does and a report does not pass for an expected failure's status.
#include <cstdlib>
#include <string>
#include <vector>

namespace pelq::test {

class ExecArgs {
public:
    ExecArgs(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& locale = {"LC_ALL=C.UTF-8"})
        : argStore_{program}, envStore_(locale) {
        argStore_.insert(argStore_.end(), args.begin(), args.end());
        envStore_.push_back("PATH=/usr/bin:/bin");
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) envStore_.push_back(std::string(name) + "=" + value);
        }
        for (std::string& a : argStore_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : envStore_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    ExecArgs(const ExecArgs&) = delete;
    ExecArgs& operator=(const ExecArgs&) = delete;

    char* const* Argv() const noexcept { return argv_.data(); }
    char* const* Envp() const noexcept { return envp_.data(); }

private:
    std::vector<std::string> argStore_;
    std::vector<std::string> envStore_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

}  // namespace pelq::test
