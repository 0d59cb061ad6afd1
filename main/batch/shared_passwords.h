#pragma once
// Different IDs that receive one password: IDs whose derived part (the bytes
// of the ID the derivation uses, DerivedPartOfId) is the same get the same
// password under the same settings. A batch reports such groups after it has
// run; the export itself is unchanged. Found through a hash of the derived
// part, and only for IDs that can share it with another: an ID of ASCII
// bytes shorter than 30 is used whole and no other ID's part is that text
// (another's part holds a double-byte lead byte, or is 30 bytes long), so
// the common lists cost one pass over their bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/cp932.h"

namespace pelq {

// One password shared by `count` different IDs; `ids` are the first of them
// in input order (at most kSharedIdsKept).
struct SharedPasswordGroup {
    Bytes part;  // the derived part they have in common
    std::vector<Bytes> ids;
    std::size_t count = 0;
};

inline constexpr std::size_t kSharedIdsKept = 5;

class SharedPasswordFinder {
public:
    // An ID of the batch, in input order; the empty ID (no password) is
    // passed over.
    void Add(std::string_view id);
    // True when the ID could share its password with a different ID, so it
    // needs to be Added; the rest may be left out.
    static bool MayShare(std::string_view id) noexcept;

    // The groups of two or more different IDs, in the order of their first ID.
    std::vector<SharedPasswordGroup> Groups() const;

private:
    struct Entry {
        std::size_t order = 0;               // of its first ID
        std::unordered_set<Bytes> distinct;  // every different ID of the part
        std::vector<Bytes> first;            // the first kSharedIdsKept of them
    };
    std::unordered_map<Bytes, Entry> byPart_;
};

// The report of the groups, UTF-8, for a message box or standard error: up
// to `maxGroups` groups with their IDs, then how many more. Empty when there
// are no groups.
std::string SharedPasswordReport(const std::vector<SharedPasswordGroup>& groups, std::size_t maxGroups = 10);

// The note on one ID whose password depends on a part of it only, UTF-8;
// empty when the whole ID is used.
std::string DerivedPartNote(std::string_view id);

}  // namespace pelq
