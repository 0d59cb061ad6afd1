#pragma once
// The MD5 paths as test parameters, named as PELQ_MD5_LANES names them; a
// path this machine lacks skips its tests with the reason.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "derive/md5_lanes.h"

namespace pelq {

// Shows a path by its name in test reports.
inline void PrintTo(Md5Path path, std::ostream* os) { *os << NameOf(path); }

namespace test {

// Skips the running test when the machine lacks `path`. Called from SetUp,
// so that the test body does not run (a skip from a helper called in a body
// would only leave the helper).
inline void SkipWithoutPath(Md5Path path) {
    const std::string_view missing = Md5PathMissing(path);
    if (!missing.empty()) GTEST_SKIP() << "no " << NameOf(path) << " path: " << missing;
}

inline std::string PathName(const ::testing::TestParamInfo<Md5Path>& info) {
    return std::string(NameOf(info.param));
}

// A test run once on every path:
// INSTANTIATE_TEST_SUITE_P(Paths, T, ::testing::ValuesIn(kMd5Paths), PathName).
class Md5PathTest : public ::testing::TestWithParam<Md5Path> {
protected:
    void SetUp() override { SkipWithoutPath(GetParam()); }
};

}  // namespace test
}  // namespace pelq
