#pragma once
// Different IDs that receive one password: IDs of one derivation key (what
// of the ID the derivation uses, DerivationKeyOfId) get the same password
// under the same settings. A batch reports such groups after it has run; the
// export itself is unchanged.
//
// Only an ID holding a double-byte lead byte can share its key with a
// different ID of at most 30 bytes (as every batch ID is): an ID of
// single-byte characters is its own key, while the key of an ID with a
// double-byte character holds a lead byte. So the common
// lists cost one look at each byte; the others one hash of the key and one
// probe of an open-addressing table of small slots.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/cp932.h"

namespace pelq {

// One password shared by `count` different IDs; `ids` are the first of them
// in input order (at most kSharedIdsKept).
struct SharedPasswordGroup {
    Bytes part;  // the derivation key they have in common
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
    // A key seen: where its bytes and its first ID are, and its group.
    struct Entry {
        std::size_t hash = 0;
        std::size_t offset = 0;  // of the key, then its first ID, in firstIds_
        std::uint32_t keyLength = 0;
        std::uint32_t idLength = 0;
        std::size_t group = 0;  // index into groups_ + 1; 0: one ID so far
    };
    // A slot of the table: part of the key's hash and its entry + 1 (0:
    // empty), small so that the table stays in cache as long as it can.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t entry = 0;
    };
    struct Group {
        std::size_t order = 0;
        Bytes part;
        // Hashes of every different ID of the key: looked through while few,
        // then kept in a set.
        std::vector<std::size_t> few;
        std::unordered_set<std::size_t> many;
        std::vector<Bytes> first;  // the first kSharedIdsKept of them

        bool AddId(std::size_t idHash);  // true when the ID is new
        std::size_t Count() const noexcept { return many.empty() ? few.size() : many.size(); }
    };

    void Grow();

    std::vector<Slot> slots_;     // a power of two, at most half full
    std::vector<Entry> entries_;  // in the order the keys came
    std::string firstIds_;        // each key and its first ID, one after another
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
