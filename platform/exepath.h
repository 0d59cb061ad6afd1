#pragma once
#include <filesystem>

namespace pelq {

// The folder of the running program (from /proc/self/exe): the
// executable's own, and for pelqpg-slips, which works for pelqpg, pelqpg's.
std::filesystem::path ExecutableDir();

}  // namespace pelq
