#pragma once
// Different IDs that receive one password: IDs whose derived part (the bytes
// of the ID the derivation uses, DerivedPartOfId) is the same get the same
// password under the same settings. A batch reports such groups after it has
// run; the export itself is unchanged.
//
// Only an ID holding a double-byte lead byte can share its derived part with
// a different ID of at most 30 bytes (as every batch ID is): an ID of
// single-byte characters is used whole, while the part of an ID with a
// double-byte character holds that character's lead byte. So the common
// lists cost one look at each byte; the others one hash of the part and one
// probe of an open-addressing table, and no allocation per ID.
#include <cstddef>
#include <string>
#include <string_view>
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
    SharedPasswordFinder();
    ~SharedPasswordFinder();

    // An ID of the batch, in input order; the empty ID (no password) is
    // passed over.
    void Add(std::string_view id);
    // True when the ID could share its password with a different ID, so it
    // needs to be Added; the rest may be left out.
    static bool MayShare(std::string_view id) noexcept;

    // The groups of two or more different IDs, in the order of their first ID.
    std::vector<SharedPasswordGroup> Groups() const;

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t order = 0;   // of the part's first ID, from 1; 0: empty slot
        std::size_t offset = 0;  // of the part's first ID in firstIds_
        std::size_t length = 0;
        std::size_t group = 0;  // index into groups_ + 1; 0: one ID so far
    };
    struct Group {
        std::size_t order = 0;
        Bytes part;
        std::unordered_set<Bytes> distinct;  // every different ID of the part
        std::vector<Bytes> first;            // the first kSharedIdsKept of them
    };

    void Grow();

    std::vector<Slot> slots_;  // a power of two, at most half full
    std::size_t used_ = 0;
    std::string firstIds_;  // the first ID of each part, one after another
    std::vector<Group> groups_;
};

// The report of the groups, UTF-8, for a message box or standard error: up
// to `maxGroups` groups with their IDs, then how many more. Empty when there
// are no groups.
std::string SharedPasswordReport(const std::vector<SharedPasswordGroup>& groups, std::size_t maxGroups = 10);

// The note on one ID whose password depends on a part of it only, UTF-8;
// empty when the whole ID is used.
std::string DerivedPartNote(std::string_view id);

}  // namespace pelq
