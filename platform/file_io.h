#pragma once
// Whole-file reads, and every byte of a buffer written to a descriptor.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/i18n.h"

namespace pelq {

// The messages of a failed read and a failed write name the file; the
// reason follows in brackets: "cannot read <path> (<reason>)".
inline constexpr std::string_view kMsgCannotRead = N_("cannot read {file}");
inline constexpr std::string_view kMsgCannotWrite = N_("cannot write {file}");

// Those messages for `path` (shown Printable), in the user's language.
std::string CannotReadText(const std::filesystem::path& path);
std::string CannotWriteText(const std::filesystem::path& path);

// Reads every byte of the file, found as a save finds its target (WalkPath,
// path_walk.h): in a folder that other users can write, another user's
// file, symlink or FIFO is refused, so that nothing planted there is taken
// for the caller's own settings, and so is a file or FIFO of the caller's
// that others can write (UntrustedContentText). Opened without waiting for a writer: a FIFO
// that nobody writes reads as empty instead of hanging. nullopt when there
// is no such file (its name, or a folder on the way, is missing). Throws
// pelq::Error "cannot read <path> (<reason>)" on any other failure, and
// (reason EFBIG) for a file of more than `maxBytes`, so that an endless
// source such as /dev/zero cannot take all memory.
std::optional<std::string> ReadFileIfPresent(const std::filesystem::path& path,
                                             std::size_t maxBytes = SIZE_MAX);

// The whole content of `fd`, read 64 KiB at a time, into `content`: 0, the
// errno that stopped the read, or EFBIG beyond maxBytes.
int ReadAll(int fd, std::size_t maxBytes, std::string& content);

// Writes every byte to `fd`, going on after signals and short writes.
// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

}  // namespace pelq
