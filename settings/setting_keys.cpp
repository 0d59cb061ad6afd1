/*
 * Looks up rows of the settings table by name and moves single values in and out of a PassSettings
 * record by SettingId. A caller holding a key's text gets its row first, then uses the row's id
 * and kind to pick the number or the text accessors. Asking for the wrong sort throws Error.
 */
#include "settings/setting_keys.h"

#include "platform/error.h"

namespace pelq {

namespace {

// Folds only ASCII A to Z, whatever the locale, so "c21" matches "C21" while bytes outside that
// range must be equal.
bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

// The result points into the constant table, so it stays valid and is not to be freed.
const SettingKey* FindSettingKey(std::string_view name) noexcept {
    for (const SettingKey& k : kSettingKeys) {
        if (SameIgnoringCase(k.name, name)) return &k;
    }
    return nullptr;
}

std::string SettableKeyNames() {
    std::string names;
    for (const SettingKey& k : kSettingKeys) {
        // The pass phrase is never offered as a settable key.
        if (k.kind == SettingKind::PassPhrase) continue;
        if (!names.empty()) names += ", ";
        names += k.name;
    }
    return names;
}

int NumberOf(const PassSettings& s, SettingId id) {
    switch (id) {
    case SettingId::len: return s.len;
    case SettingId::quote: return static_cast<int>(s.quote);
    case SettingId::r: return static_cast<int>(s.r);
    case SettingId::C1: return s.C1 ? 1 : 0;
    case SettingId::C21: return s.C21 ? 1 : 0;
    case SettingId::C22: return s.C22 ? 1 : 0;
    case SettingId::C23: return s.C23 ? 1 : 0;
    case SettingId::C24: return s.C24 ? 1 : 0;
    case SettingId::pass:
    // Text keys leave the switch and reach the throw.
    case SettingId::E3: break;
    }
    throw Error("not a number setting: " + std::string(KeyOf(id).name));
}

// Stores the number without a range check, so bring it into range first: FromFile turns a quote of
// 7 into 1, whereas here 7 would be kept. A flag given 5 becomes true and reads back as 1.
void SetNumber(PassSettings& s, SettingId id, int value) {
    switch (id) {
    case SettingId::len: s.len = value; return;
    case SettingId::quote: s.quote = static_cast<QuoteMode>(value); return;
    case SettingId::r: s.r = static_cast<CharMode>(value); return;
    case SettingId::C1: s.C1 = value != 0; return;
    case SettingId::C21: s.C21 = value != 0; return;
    case SettingId::C22: s.C22 = value != 0; return;
    case SettingId::C23: s.C23 = value != 0; return;
    case SettingId::C24: s.C24 = value != 0; return;
    case SettingId::pass:
    case SettingId::E3: break;
    }
    throw Error("not a number setting: " + std::string(KeyOf(id).name));
}

const Bytes& TextOf(const PassSettings& s, SettingId id) {
    if (id == SettingId::pass) return s.pass;
    if (id == SettingId::E3) return s.E3;
    throw Error("not a text setting: " + std::string(KeyOf(id).name));
}

Bytes& TextOf(PassSettings& s, SettingId id) {
    // Casting const away is sound because the record came in as non-const.
    return const_cast<Bytes&>(TextOf(static_cast<const PassSettings&>(s), id));
}

CharSetChoice ChoiceOf(const PassSettings& s) {
    // Values go in by position, and the five flags are all bool, so a swapped pair would still
    // compile.
    return CharSetChoice{s.r, s.C1, s.C21, s.C22, s.C23, s.C24, s.E3};
}

}  // namespace pelq
