#pragma once
#include <filesystem>

namespace pelq {

// The folder of the running executable (from /proc/self/exe).
std::filesystem::path ExecutableDir();

}  // namespace pelq
