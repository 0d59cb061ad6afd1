#include "main/batch/shared_passwords.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "derive/password.h"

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
        whole = last - part.from;
    }
    std::string text = "「" + Cp932ToUtf8Lossy(id.substr(part.from, whole)) + "」";
    if (part.cut) {
        text += "と「" + Cp932ToUtf8Lossy(id.substr(last, part.from + part.length - last)) + "」の1バイト目";
    }
    return text;
}

}  // namespace

SharedPasswordFinder::SharedPasswordFinder() : slots_(64) {}
SharedPasswordFinder::~SharedPasswordFinder() = default;

bool SharedPasswordFinder::MayShare(std::string_view id) noexcept {
    if (id.size() > kBlockBytes) return true;  // its last 30 characters count
    return std::any_of(id.begin(), id.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    });
}

void SharedPasswordFinder::Add(std::string_view id) {
    if (id.empty() || !MayShare(id)) return;
    const Bytes key = DerivationKeyOfId(id);
    const std::string_view part = key;
    const std::size_t hash = std::hash<std::string_view>{}(part);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (slot.order == 0) {  // a part not seen before
            slot.hash = hash;
            slot.order = ++used_;
            slot.offset = firstIds_.size();
            slot.length = id.size();
            firstIds_.append(id);
            if (used_ * 2 > slots_.size()) Grow();
            return;
        }
        if (slot.hash != hash) continue;
        const std::string_view first(firstIds_.data() + slot.offset, slot.length);
        if (DerivationKeyOfId(first) != part) continue;  // another key of the same hash
        if (slot.group == 0) {
            if (first == id) return;  // the same ID again
            Group group;
            group.order = slot.order;
            group.part = Bytes(part);
            group.distinct.emplace(first);
            group.first.emplace_back(first);
            groups_.push_back(std::move(group));
            slot.group = groups_.size();
        }
        Group& group = groups_[slot.group - 1];
        if (group.distinct.emplace(id).second && group.first.size() < kSharedIdsKept)
            group.first.emplace_back(id);
        return;
    }
}

void SharedPasswordFinder::Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.order == 0) continue;
        std::size_t at = slot.hash & mask;
        while (slots_[at].order != 0) at = (at + 1) & mask;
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
    for (const Group* g : sorted) out.push_back(SharedPasswordGroup{g->part, g->first, g->distinct.size()});
    return out;
}

std::string SharedPasswordReport(const std::vector<SharedPasswordGroup>& groups, std::size_t maxGroups) {
    if (groups.empty()) return {};
    std::string text =
        "次の ID は互いに異なりますが、同じパスワードになりました"
        "（パスワードは ID の一部だけから生成されます）。\n";
    const std::size_t shown = std::min(groups.size(), maxGroups);
    for (std::size_t g = 0; g < shown; ++g) {
        const SharedPasswordGroup& group = groups[g];
        text += "・";
        for (std::size_t i = 0; i < group.ids.size(); ++i) {
            if (i > 0) text += "、";
            text += Cp932ToUtf8Lossy(group.ids[i]);
        }
        if (group.count > group.ids.size())
            text += " ほか " + std::to_string(group.count - group.ids.size()) + " 件";
        text += "（" + PartText(group.ids.front()) + "が共通）\n";
    }
    if (groups.size() > shown) text += "ほかに " + std::to_string(groups.size() - shown) + " 組あります。\n";
    text += "同じパスワードを別の人に渡さないよう、ID を見直してください。";
    return text;
}

std::string DerivedPartNote(std::string_view id) {
    const IdPart part = DerivedPartOfId(id);
    if (part.from == 0 && part.length == id.size() && !part.cut) return {};
    return "パスワードは ID のうち" + PartText(id) + "だけで決まります";
}

}  // namespace pelq
