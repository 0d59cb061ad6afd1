#pragma once
// What the tests of pelqpg's commands share: a settings file in a fresh
// folder filled through pelqpg itself, and the table test of usage errors
// that every command's file instantiates with its own rows.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base64.h"
#include "settings/settings_file.h"
#include "tests/cli/pelqpg_runner.h"

namespace pelq::test {

using Strings = std::vector<std::string>;

inline bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The character set of mode 1 without symbols: the default settings'.
inline const Bytes kOriginal = "2345678acefghkrsuwxyz";

// A settings file as edited by hand: mode Select with every group off.
inline std::string NoCharactersIni(const std::string& pass) {
    return "[PelqPass]\r\npass=" + EncodePassPhrase(pass) + "\r\nlen=12\r\nr=2\r\nC21=0\r\nC23=0\r\n";
}

// A settings file in a fresh folder, with helpers to fill it through pelqpg.
class PelqpgTest : public ::testing::Test {
protected:
    std::string Ini() const { return (dir_ / "pass.ini").string(); }

    RunResult Run(Strings args, const RunOptions& options = {}) {
        RunResult r = RunPelqpg(args, options);
        outputs_.push_back(r.out + r.err);
        return r;
    }

    // `settings --pass-stdin --set ...` on this test's file.
    RunResult Set(const std::string& pass, const Strings& keys = {}) {
        Strings args{"settings", "--ini", Ini(), "--pass-stdin"};
        if (!keys.empty()) {
            args.push_back("--set");
            args.insert(args.end(), keys.begin(), keys.end());
        }
        return Run(args, Input(pass + "\n"));
    }

    void SetOrFail(const std::string& pass, const Strings& keys = {}) {
        const RunResult r = Set(pass, keys);
        ASSERT_EQ(r.status, 0) << r.err;
    }

    TempDir dir_;
    std::vector<std::string> outputs_;  // every stdout and stderr seen
};

// A command line that pelqpg refuses before it reads or writes anything.
// "INI" in the arguments stands for the test's settings file.
struct UsageCase {
    const char* name;
    Strings args;
    const char* message;  // part of the first stderr line
};

inline void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

inline std::string UsageCaseName(const ::testing::TestParamInfo<UsageCase>& info) { return info.param.name; }

// Defined in pelqpg_test.cpp; each command's test file instantiates it.
class UsageTest : public PelqpgTest, public ::testing::WithParamInterface<UsageCase> {};

}  // namespace pelq::test
