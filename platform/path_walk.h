#pragma once
// Finding a file one name at a time, as the kernel would, with the rules of
// folders that other users can write.
//
// A folder is shared when the group or others have write permission on it,
// or another user than root owns it: someone other than the caller can add,
// remove or swap names in it. A node met there that belongs to another user
// may have been planted to redirect a read or a write (a symlink, a FIFO, a
// file, a folder swapped in by a rename) and is refused: the rules of the
// kernel's protected_symlinks, protected_fifos and protected_regular, which
// many systems leave off, applied by the program itself. Root's nodes pass,
// unless they have another name: where protected_hardlinks is off anyone
// can make a hard link to root's symlink or FIFO (or the caller's).
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fd.h"

namespace pelq {

// The caller or root.
bool TrustedOwner(uid_t owner);

// Whether someone other than the caller (and root) can add, remove or swap
// names in the folder.
bool OthersCanWrite(const struct stat& folder);

bool SameNode(const struct stat& a, const struct stat& b);

// The user's login name, else "uid N".
std::string OwnerName(uid_t uid);

// "symbolic link", "FIFO", "folder", ... for the node's type, in the
// user's language.
std::string KindOf(const struct stat& st);

// The refusal of `node` (a path, already Printable) that another user owns in
// a shared folder, naming its owner; `what` words the node's part in the
// user's language (empty: its type, KindOf).
std::string ForeignNodeText(const std::string& node, const struct stat& st, std::string_view what = {});

// Whether what a regular file holds, met in a shared folder, is the
// caller's (or root's) alone: the refusal of `node` (Printable) when
// another user owns it, when other users can write it (what it holds may be
// theirs: one of the caller's own group-writable files renamed there and
// filled), or when it has more than one name and others can read it
// (another user may have made that name: a hard link to a file of root's or
// the caller's whose content they know, which the kernel allows where
// protected_hardlinks is off); empty when it is. `what` words the node's part, as for ForeignNodeText.
// The refusal of `node` (Printable), met in a shared folder, that has more
// than one name.
std::string MoreNamesText(const std::string& node, const struct stat& st, std::string_view what = {});

std::string UntrustedContentText(const std::string& node, const struct stat& st, std::string_view what = {});

// Where a path leads.
struct PathEnd {
    Fd dir;                // the folder of the final name (O_PATH), found once
    std::string dirShown;  // its path as walked, Printable, for messages
    std::string name;      // the final name in it
    bool shared = false;   // OthersCanWrite(dir)
    bool exists = false;   // a node of that name is there (not a symlink)
    Fd node;               // that node (O_PATH), when it exists
    struct stat info {};   // and what it is
    Fd own;                // set when the path names one of this process's open
                           // descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N):
                           // a duplicate of it, and nothing else is set

    // The final node's path, for messages.
    std::string Shown() const;
};

// Walks `path` from "/" or the working folder, following symlinks (at most
// 40). Each name is opened once (O_PATH | O_NOFOLLOW) and what was opened is
// what is judged and walked on, so nothing swapped in between a check and
// a use is taken. The shared-folder rules apply to every symlink met, to the
// final node and to the folder that holds it. A final name that does not
// exist is no failure (exists false); a folder at the end is (EISDIR).
// Throws FileFault.
PathEnd WalkPath(const std::filesystem::path& path);

// Opens the final node the walk found (end.node) with `flags`, through
// /proc/self/fd: the very file, not whatever has its name by now. -1 and
// errno on a failure.
int ReopenNode(const PathEnd& end, int flags);

// Up to 200 bytes of `name`, so that what is added to it for a hidden or a
// lock file's name stays within NAME_MAX.
std::string Shortened(const std::string& name);

}  // namespace pelq
