#pragma once
// The ten keys of pass.ini: name, kind, default and range, in the order they
// are written, and the settings record they fill. Reading and writing the file, the command line's listing and
// its --set all go by this table, and a default PassSettings takes its
// values from it, so a key or a bound changes in this one place. The length
// bounds and the default character-set choice are the derivation's
// (derive/password.h, derive/kigou.h), which the table names.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "derive/kigou.h"
#include "derive/password.h"
#include "platform/cp932.h"

namespace pelq {

enum class SettingKind {
    PassPhrase,  // stored encoded (EncodePassPhrase); never listed or taken in clear
    Number,      // decimal; a value read outside the range becomes the nearer bound
    Choice,      // decimal; a value read outside the range becomes the default
    Flag,        // written "1" or "0"; any integer other than 0 reads as true
    Text,        // stored unchanged
};

// Names the fields of PassSettings; also the row of each key in the table.
enum class SettingId : std::size_t { pass, len, quote, r, C1, C21, C22, C23, C24, E3 };

struct SettingKey {
    SettingId id;
    std::string_view name;  // as written in the file
    SettingKind kind;
    int def = 0;  // Number, Choice, Flag (0 or 1)
    int lo = 0;   // Number, Choice, Flag: the values that may be given
    int hi = 0;
    std::string_view defText = {};  // PassPhrase, Text

    // The value an integer read from the file stands for.
    constexpr int FromFile(int read) const noexcept {
        switch (kind) {
        case SettingKind::Number: return read < lo ? lo : read > hi ? hi : read;
        case SettingKind::Choice: return read < lo || read > hi ? def : read;
        case SettingKind::Flag: return read != 0 ? 1 : 0;
        default: return read;
        }
    }
};

inline constexpr std::array<SettingKey, 10> kSettingKeys = {{
    {SettingId::pass, "pass", SettingKind::PassPhrase},
    {SettingId::len, "len", SettingKind::Number, kDefaultPasswordLength, kMinPasswordLength,
     kMaxPasswordLength},
    {SettingId::quote, "quote", SettingKind::Choice, 1, 1, 3},                          // QuoteMode
    {SettingId::r, "r", SettingKind::Choice, static_cast<int>(kDefaultFlags.r), 1, 3},  // CharMode
    {SettingId::C1, "C1", SettingKind::Flag, kDefaultFlags.C1, 0, 1},
    {SettingId::C21, "C21", SettingKind::Flag, kDefaultFlags.C21, 0, 1},
    {SettingId::C22, "C22", SettingKind::Flag, kDefaultFlags.C22, 0, 1},
    {SettingId::C23, "C23", SettingKind::Flag, kDefaultFlags.C23, 0, 1},
    {SettingId::C24, "C24", SettingKind::Flag, kDefaultFlags.C24, 0, 1},
    {SettingId::E3, "E3", SettingKind::Text, 0, 0, 0, kDefaultE3},
}};

constexpr const SettingKey& KeyOf(SettingId id) noexcept {
    return kSettingKeys[static_cast<std::size_t>(id)];
}

static_assert(
    [] {
        for (std::size_t i = 0; i < kSettingKeys.size(); ++i) {
            if (static_cast<std::size_t>(kSettingKeys[i].id) != i) return false;
        }
        return true;
    }(),
    "every key sits in the row of its SettingId");

// The key of that name in any letter case, or nullptr.
const SettingKey* FindSettingKey(std::string_view name) noexcept;

// "len, quote, r, ..." : the keys --set takes, for messages.
std::string SettableKeyNames();

// How exported fields are quoted (settings key `quote`).
enum class QuoteMode : int { NoQuote = 1, DoubleQuote = 2, SingleQuote = 3 };

// The ten settings, in the order their keys are written; each starts at its
// key's default.
struct PassSettings {
    Bytes pass;  // pass phrase in clear; empty: none set
    int len = KeyOf(SettingId::len).def;
    QuoteMode quote = static_cast<QuoteMode>(KeyOf(SettingId::quote).def);
    CharMode r = static_cast<CharMode>(KeyOf(SettingId::r).def);
    bool C1 = KeyOf(SettingId::C1).def != 0;
    bool C21 = KeyOf(SettingId::C21).def != 0;
    bool C22 = KeyOf(SettingId::C22).def != 0;
    bool C23 = KeyOf(SettingId::C23).def != 0;
    bool C24 = KeyOf(SettingId::C24).def != 0;
    Bytes E3 = Bytes(KeyOf(SettingId::E3).defText);

    bool operator==(const PassSettings&) const = default;
};

// The field of a key: as an integer for Number, Choice and Flag keys, as
// bytes for the pass phrase and Text keys. Throw pelq::Error for a key of
// the other sort.
int NumberOf(const PassSettings& s, SettingId id);
void SetNumber(PassSettings& s, SettingId id, int value);
const Bytes& TextOf(const PassSettings& s, SettingId id);
Bytes& TextOf(PassSettings& s, SettingId id);

// The character-set choice the settings make.
CharSetChoice ChoiceOf(const PassSettings& s);

}  // namespace pelq
