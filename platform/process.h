#pragma once
// Protection of the secrets in this process's memory.

namespace pelq {

// Called first thing in main: the process cannot be core-dumped (core size
// limit 0, soft and hard) and no other process of the same user may trace it
// or read its memory (not dumpable), as password managers do. The pass
// phrase is in memory as long as the program runs.
void ProtectProcessMemory() noexcept;

}  // namespace pelq
