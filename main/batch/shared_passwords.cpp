/*
 * Finds different IDs in a list that get the same password because their derivation keys are
 * equal, and words the report about them. IDs go one by one through Add, which looks up the key in
 * an open-addressing table: slots_ holds numbers into entries_, and an entry locates its key and
 * first ID in firstIds_. A key gets a record in groups_ only once a second, different ID turns up.
 * Groups() then gives the result that SharedPasswordReport turns into text, while DerivedPartNote
 * works on a single ID without the table. Passwords themselves are never compared, only keys.
 */
#include "main/batch/shared_passwords.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "derive/password.h"
#include "platform/cp932.h"
#include "platform/i18n.h"

namespace pelq {
namespace {

// The derived part of `id` as the user reads it: its whole characters, and
// a character of which it gives only the first byte named as such.
std::string PartText(std::string_view id) {
    const IdPart part = DerivedPartOfId(id);
    std::size_t whole = part.length;
    std::size_t last = 0;
    if (part.cut) {
        // The last character of the part, which the key holds only the first byte of.
        for (std::size_t at = part.from; at < part.from + part.length; at += Cp932CharLength(id, at))
            last = at;
        // For a cut part of three double-byte characters from 0 (length 6), the walk stops with
        // last = 4, so 4 bytes are shown whole and bytes 4 and 5 are named as the cut character.
        whole = last - part.from;
    }
    const std::string shown = Cp932ToUtf8Lossy(id.substr(part.from, whole));
    if (!part.cut) return Format(_("'{part}'"), {{"part", shown}});
    return Format(
        _("'{part}' and the first byte of '{character}'"),
        {{"part", shown}, {"character", Cp932ToUtf8Lossy(id.substr(last, part.from + part.length - last))}});
}

}  // namespace

// The slot count must stay a power of two, since Add and Grow use size - 1 as a mask; Grow keeps
// this by doubling.
SharedPasswordFinder::SharedPasswordFinder() : slots_(64) {}
SharedPasswordFinder::~SharedPasswordFinder() = default;

bool SharedPasswordFinder::MayShare(std::string_view id) noexcept {
    if (id.size() > kBlockBytes) return true;  // its last 30 characters count
    if (IsAsciiText(id)) return false;         // lead bytes are above 0x80: most IDs are done here
    return std::any_of(id.begin(), id.end(),
                       [](char c) { return IsCp932LeadByte(static_cast<unsigned char>(c)); });
}

void SharedPasswordFinder::Add(std::string_view id) {
    if (id.empty() || !MayShare(id)) return;
    const Bytes key = DerivationKeyOfId(id);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    // The low bits of the hash choose the slot and the high 32 become the tag, so most foreign
    // keys are passed over without reading entries_.
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.entry == 0) {                              // a key not seen before
            if (entries_.size() >= UINT32_MAX - 1) return;  // beyond any list that fits in memory
            // The offset is taken before the appends below; it is an offset and not a pointer
            // because firstIds_ may move as it grows.
            entries_.push_back(Entry{hash, firstIds_.size(), static_cast<std::uint32_t>(key.size()),
                                     static_cast<std::uint32_t>(id.size()), 0});
            firstIds_.append(key);
            firstIds_.append(id);
            // Entry numbers count from 1, as 0 marks a free slot.
            slot = Slot{tag, static_cast<std::uint32_t>(entries_.size())};
            // At most half the slots stay filled, so every probe ends at a free one: with 64 slots
            // the 33rd key doubles the table. Grow replaces slots_, so `slot` is not to be used
            // afterwards.
            if (entries_.size() * 2 > slots_.size()) Grow();
            return;
        }
        if (slot.tag != tag) continue;
        Entry& entry = entries_[slot.entry - 1];
        if (entry.hash != hash || std::string_view(firstIds_.data() + entry.offset, entry.keyLength) != key) {
            continue;  // another key of a like hash
        }
        const std::string_view first(firstIds_.data() + entry.offset + entry.keyLength, entry.idLength);
        if (entry.group == 0) {
            if (first == id) return;  // the same ID again
            Group group;
            // The number of the key's entry, not of the group, so that Groups() can sort by where
            // each key first appeared.
            group.order = slot.entry;
            group.part = key;
            group.AddId(std::hash<std::string_view>{}(first));
            group.first.emplace_back(first);
            groups_.push_back(std::move(group));
            entry.group = groups_.size();
        }
        Group& group = groups_[entry.group - 1];
        // AddId runs first, so an ID beyond kSharedIdsKept is still counted though its bytes are
        // not kept.
        if (group.AddId(std::hash<std::string_view>{}(id)) && group.first.size() < kSharedIdsKept) {
            group.first.emplace_back(id);
        }
        return;
    }
}

// IDs are told apart by a hash of their bytes: two different IDs of one key
// with one 64-bit hash would count as one.
bool SharedPasswordFinder::Group::AddId(std::size_t idHash) {
    constexpr std::size_t kFew = 32;
    // An empty `many` means the short list is in use; the 33rd different hash moves all of them to
    // the set, for good.
    if (many.empty()) {
        if (std::find(few.begin(), few.end(), idHash) != few.end()) return false;
        if (few.size() < kFew) {
            few.push_back(idHash);
            return true;
        }
        many.insert(few.begin(), few.end());
        few.clear();
    }
    return many.insert(idHash).second;
}

void SharedPasswordFinder::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0) continue;
        // The slot has only the tag, so the full hash comes from the entry: hash 70 sat at 6 under
        // mask 63 and goes to 70 under mask 127. Keys are all different, so none is compared.
        std::size_t at = entries_[slot.entry - 1].hash & mask;
        while (slots_[at].entry != 0) at = (at + 1) & mask;
        slots_[at] = slot;
    }
}

std::vector<SharedPasswordGroup> SharedPasswordFinder::Groups() const {
    std::vector<const Group*> sorted;
    sorted.reserve(groups_.size());
    for (const Group& g : groups_) sorted.push_back(&g);
    std::sort(sorted.begin(), sorted.end(),
              [](const Group* a, const Group* b) { return a->order < b->order; });
    std::vector<SharedPasswordGroup> out;
    out.reserve(sorted.size());
    for (const Group* g : sorted) out.push_back(SharedPasswordGroup{g->part, g->first, g->Count()});
    return out;
}

std::string SharedPasswordReport(const std::vector<SharedPasswordGroup>& groups, std::size_t maxGroups) {
    if (groups.empty()) return {};
    std::string text =
        std::string(_("These different IDs received the same password (a password is made from a part of its "
                      "ID only).")) +
        "\n";
    const std::size_t shown = std::min(groups.size(), maxGroups);
    for (std::size_t g = 0; g < shown; ++g) {
        const SharedPasswordGroup& group = groups[g];
        std::string ids;
        for (std::size_t i = 0; i < group.ids.size(); ++i) {
            // TRANSLATORS: between the IDs of a group.
            if (i > 0) ids += _(", ");
            ids += Cp932ToUtf8Lossy(group.ids[i]);
        }
        if (group.count > group.ids.size()) {
            ids +=
                Format(_(" and {count} more"), {{"count", std::to_string(group.count - group.ids.size())}});
        }
        // The IDs of a group have one key, so the first stands for all; `ids` must not be empty
        // here.
        text +=
            Format(_("- {ids} ({part} in common)"), {{"ids", ids}, {"part", PartText(group.ids.front())}}) +
            "\n";
    }
    if (groups.size() > shown) {
        text += Format(_("Groups not shown: {count}."), {{"count", std::to_string(groups.size() - shown)}}) +
                "\n";
    }
    text += _("Check the IDs, so that no two people are given the same password.");
    return text;
}

std::string DerivedPartNote(std::string_view id) {
    const IdPart part = DerivedPartOfId(id);
    // A cut part can span the whole ID and still leave out its last byte, so the lengths alone do
    // not decide.
    if (part.from == 0 && part.length == id.size() && !part.cut) return {};
    return Format(_("the password depends on {part} of the ID only"), {{"part", PartText(id)}});
}

}  // namespace pelq
