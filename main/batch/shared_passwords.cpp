#include "main/batch/shared_passwords.h"

#include <algorithm>

#include "derive/password.h"

namespace pelq {
namespace {

// The derived part of `id` as the user reads it: its whole characters, and
// a character of which it holds only the first byte named as such.
std::string PartText(std::string_view id) {
    const std::string_view part = DerivedPartOfId(id);
    const auto from = static_cast<std::size_t>(part.data() - id.data());
    std::size_t whole = 0;
    while (whole < part.size()) {
        const std::size_t n = Cp932CharLength(id, from + whole);
        if (whole + n > part.size()) break;
        whole += n;
    }
    std::string text = "「" + Cp932ToUtf8Lossy(part.substr(0, whole)) + "」";
    if (whole < part.size()) {
        const std::size_t n = Cp932CharLength(id, from + whole);
        text += "と「" + Cp932ToUtf8Lossy(id.substr(from + whole, n)) + "」の1バイト目";
    }
    return text;
}

}  // namespace

bool SharedPasswordFinder::MayShare(std::string_view id) noexcept {
    if (id.size() >= 30) return true;
    return std::any_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void SharedPasswordFinder::Add(std::string_view id) {
    if (id.empty() || !MayShare(id)) return;
    const std::string_view part = DerivedPartOfId(id);
    auto [at, added] = byPart_.try_emplace(Bytes(part));
    Entry& entry = at->second;
    if (added) entry.order = byPart_.size();
    if (!entry.distinct.emplace(id).second) return;  // the same ID again
    if (entry.first.size() < kSharedIdsKept) entry.first.emplace_back(id);
}

std::vector<SharedPasswordGroup> SharedPasswordFinder::Groups() const {
    std::vector<std::pair<std::size_t, SharedPasswordGroup>> found;
    for (const auto& [part, entry] : byPart_) {
        if (entry.distinct.size() < 2) continue;
        found.push_back({entry.order, SharedPasswordGroup{part, entry.first, entry.distinct.size()}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SharedPasswordGroup> groups;
    groups.reserve(found.size());
    for (auto& [order, group] : found) groups.push_back(std::move(group));
    return groups;
}

std::string SharedPasswordReport(const std::vector<SharedPasswordGroup>& groups, std::size_t maxGroups) {
    if (groups.empty()) return {};
    std::string text = "次の ID は互いに異なりますが、同じパスワードになりました"
                       "（パスワードは ID の一部だけから生成されます）。\n";
    const std::size_t shown = std::min(groups.size(), maxGroups);
    for (std::size_t g = 0; g < shown; ++g) {
        const SharedPasswordGroup& group = groups[g];
        text += "・";
        for (std::size_t i = 0; i < group.ids.size(); ++i) {
            if (i > 0) text += "、";
            text += Cp932ToUtf8Lossy(group.ids[i]);
        }
        if (group.count > group.ids.size()) text += " ほか " + std::to_string(group.count - group.ids.size()) + " 件";
        text += "（" + PartText(group.ids.front()) + "が共通）\n";
    }
    if (groups.size() > shown) text += "ほかに " + std::to_string(groups.size() - shown) + " 組あります。\n";
    text += "同じパスワードを別の人に渡さないよう、ID を見直してください。";
    return text;
}

std::string DerivedPartNote(std::string_view id) {
    if (DerivedPartOfId(id).size() == id.size()) return {};
    return "パスワードは ID のうち" + PartText(id) + "だけで決まります";
}

}  // namespace pelq
