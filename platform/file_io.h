#pragma once
// Whole-file reads, and every byte of a buffer written to a descriptor.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace pelq {

// The messages of a failed read and a failed write follow the file's path:
// "<path><message> (<reason>)".
inline constexpr std::string_view kMsgCannotRead = " を読み込めません";
inline constexpr std::string_view kMsgCannotWrite = " に書き込めません";

// Reads every byte of the file. Throws pelq::Error
// "<path> を読み込めません (<reason>)" on any failure, a missing file included,
// and (reason EFBIG) for a file of more than `maxBytes`, so that an endless
// source such as /dev/zero cannot take all memory.
std::string ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes = SIZE_MAX);

// The whole content of `fd`, read 64 KiB at a time, into `content`: 0, the
// errno that stopped the read, or EFBIG beyond maxBytes.
int ReadAll(int fd, std::size_t maxBytes, std::string& content);

// Writes every byte to `fd`, going on after signals and short writes.
// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

}  // namespace pelq
