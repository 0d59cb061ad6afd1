#pragma once
// Finding a file one name at a time, as the kernel would, with the rules of
// folders that other users can write.
//
// A folder is shared when the group or others have write permission on it,
// or another user than root owns it: someone other than the caller can add,
// remove or swap names in it. There a symlink, a FIFO or a file belonging to
// another user may have been planted to redirect a read or a write; it is
// refused (the rules of the kernel's protected_symlinks, protected_fifos and
// protected_regular, which many systems leave off). Root's nodes cannot have
// been planted and pass.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/fd.h"

namespace pelq {

// The caller or root.
bool TrustedOwner(uid_t owner);

// Whether someone other than the caller (and root) can add, remove or swap
// names in the folder.
bool OthersCanWrite(const struct stat& folder);

bool SameNode(const struct stat& a, const struct stat& b);

// Where a path leads.
struct PathEnd {
    Fd dir;             // the folder of the final name (O_PATH), found once
    std::string name;   // the final name in it
    bool shared = false;  // OthersCanWrite(dir)
    bool exists = false;  // a node of that name is there (not a symlink)
    struct stat info {};  // that node, when it exists
    Fd own;             // set when the path names one of this process's open
                        // descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N):
                        // a duplicate of it, and nothing else is set
};

// Walks `path` from "/" or the working folder, following symlinks (at most
// 40) and applying the shared-folder rules to every symlink met and to the
// final node. A final name that does not exist is no failure (exists false);
// a folder at the end is (EISDIR). Throws FileFault.
PathEnd WalkPath(const std::filesystem::path& path);

// Up to 200 bytes of `name`, so that what is added to it for a hidden or a
// lock file's name stays within NAME_MAX.
std::string Shortened(const std::string& name);

}  // namespace pelq
