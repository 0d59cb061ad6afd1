// pelqpg settings: lists the settings, or changes them with the checks of
// the settings dialog.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "cli/common.h"
#include "derive/password.h"
#include "platform/error.h"
#include "platform/fatal_signal.h"
#include "platform/i18n.h"
#include "settings/setting_keys.h"
#include "settings/settings_check.h"

namespace pelq::cli {
namespace {

// Prints the settings file's path, lists the settings, or changes them, as RunSettings decides
// from the parsed options. Each KEY=VALUE word arrives as an operand and goes through
// ApplySetting, which throws on a bad one. A change applies the words twice: first to a loaded
// copy, to find errors early, then inside the callback of UpdateSettingsFile, where the result is
// also checked. kSettingKeys drives the listing, the parsing and the help alike, so a new key that
// --set takes needs a row in kKeyHelp too.
constexpr std::string_view kSettingsUsage =
    N_("Usage: pelqpg settings [--ini FILE]\n"
       "       pelqpg settings [--ini FILE] [--pass-stdin] [--set KEY=VALUE...]\n"
       "       pelqpg settings [--ini FILE] --path\n"
       "Without --set or --pass-stdin: lists the ten settings in force, one KEY=VALUE\n"
       "a line, in the order of the file. The pass phrase is never shown: the list\n"
       "says pass=<set> or pass=<not set>.\n"
       "\n"
       "With them: applies the given values to the file's current settings, checks\n"
       "the result as the settings dialog does (a pass phrase of 4 bytes or more; in\n"
       "mode 2 at least one group; in mode 3 at least 4 characters) and writes the\n"
       "file. Nothing is written when a check fails.\n");

constexpr std::string_view kSettingsEpilog =
    N_("Examples:\n"
       "  pelqpg settings --pass-stdin --set len=10    (asks for the pass phrase)\n"
       "  pelqpg settings --pass-stdin < key.txt       (its first line)\n");

// What --set's help says of each key it takes; the names and the values
// come from kSettingKeys. '\n' starts another line.
struct KeyHelp {
    SettingId id;
    // Held untranslated, since the table is constexpr; SetKeysHelp translates it when the help is
    // built.
    std::string_view help;
};

// The order of the rows does not matter: SetKeysHelp walks kSettingKeys and looks up each row by
// id.
constexpr KeyHelp kKeyHelp[] = {
    {SettingId::len, N_("password length")},
    {SettingId::quote, N_("export quoting: 1 none, 2 double, 3 single")},
    {SettingId::r, N_("character set: 1 original\n"
                      "(2345678acefghkrsuwxyz), 2 a selection,\n"
                      "3 your own characters (E3)")},
    {SettingId::C1, N_("original: add the symbols !#$@")},
    {SettingId::C21, N_("selection: lower-case letters")},
    {SettingId::C22, N_("selection: upper-case letters")},
    {SettingId::C23, N_("selection: digits")},
    {SettingId::C24, N_("selection: symbols")},
    {SettingId::E3, N_("your own characters; every byte is\none entry")},
};

// Stops the build when the two tables drift apart. A settable key without a row fails inside the
// loop; a row too many, whether a duplicate or one for the pass phrase, fails the count at the
// end. With nine settable keys and ten rows, described is 9 and the comparison is false.
static_assert(
    [] {
        std::size_t described = 0;
        for (const SettingKey& k : kSettingKeys) {
            if (k.kind == SettingKind::PassPhrase) continue;
            bool found = false;
            for (const KeyHelp& h : kKeyHelp) found = found || h.id == k.id;
            if (!found) return false;
            ++described;
        }
        return described == std::size(kKeyHelp);
    }(),
    "kKeyHelp describes every key that --set takes, once");

// "2..30", "1|2|3", "0|1" or "TEXT": what --set takes for the key.
std::string ValuesOf(const SettingKey& k) {
    // Choice and Flag spell out each value from lo to hi, so lo 1 and hi 3 give "1|2|3", while
    // Number shows only its two ends. PassPhrase yields an empty string, which SetKeysHelp does
    // not meet because it skips that key.
    switch (k.kind) {
    case SettingKind::Number: return std::to_string(k.lo) + ".." + std::to_string(k.hi);
    case SettingKind::Choice:
    case SettingKind::Flag: {
        std::string values;
        for (int v = k.lo; v <= k.hi; ++v) values += (values.empty() ? "" : "|") + std::to_string(v);
        return values;
    }
    case SettingKind::Text: return "TEXT";
    case SettingKind::PassPhrase: break;
    }
    return {};
}

// One entry per key in the order of the file: KEY=VALUES and what it is.
std::string SetKeysHelp() {
    constexpr std::size_t kTextColumn = 13;
    std::string out;
    for (const SettingKey& k : kSettingKeys) {
        if (k.kind == SettingKind::PassPhrase) continue;
        std::string_view help;
        for (const KeyHelp& h : kKeyHelp) {
            if (h.id == k.id) help = h.help;
        }
        // The view help is pointed at this string next, so the string has to live until the end of
        // the loop body.
        const std::string translated = Translate(help);
        help = translated;
        std::string entry = std::string(k.name) + "=" + ValuesOf(k);
        const std::size_t end = help.find('\n');
        // Pads the entry so that its text starts at column 13: an entry of 7 characters gets 6
        // spaces. One of 13 or more gets a single space, which keeps it apart from its text and
        // also keeps the subtraction from wrapping below zero.
        entry.append(entry.size() < kTextColumn ? kTextColumn - entry.size() : 1, ' ')
            .append(help.substr(0, end));
        out += entry + "\n";
        // Further lines of the help text are indented to the same column, so they stand under the
        // first one.
        if (end != std::string_view::npos) out += IndentLines(help.substr(end + 1), kTextColumn);
    }
    return out;
}

// SetKeysHelp is given as a function and not as text, because its result depends on the
// translation chosen at run time.
constexpr OptionDef kSettingsOptions[] = {
    {"--ini", 0, "FILE", N_("use the settings file FILE instead of the default one")},
    {"--set", 0, "KEY=VALUE...", N_("the values to change, each KEY=VALUE:"), SetKeysHelp, true},
    {"--pass-stdin",
     0,
     {},
     N_("read the pass phrase as one line from standard input;\n"
        "it is never taken from an argument. On a terminal it\n"
        "is asked for with the echo off. Blank and control\n"
        "bytes at both ends are dropped, as the file drops them.")},
    {"--path",
     0,
     {},
     N_("print the absolute path of the settings file in use (it\n"
        "need not exist yet) and change nothing")},
};

// The file is not read: its path is wanted also when it is missing or broken.
int PrintSettingsPath(const Args& args, StdoutWriter& out) {
    // Refused rather than ignored, so that nobody takes a change given together with --path for
    // done.
    if (args.Has("--set") || args.Has("--pass-stdin") || !args.operands.empty()) {
        throw UsageError(_("--path changes nothing and takes no other argument"), "settings");
    }
    out.Write(SettingsPathOf(args).string() + "\n");
    return 0;
}

void ListSettings(const PassSettings& s, StdoutWriter& out) {
    std::string text;
    for (const SettingKey& k : kSettingKeys) {
        // All lines are gathered first and handed to the writer in one call.
        text += k.name;
        text += '=';
        switch (k.kind) {
        case SettingKind::PassPhrase: text += TextOf(s, k.id).empty() ? "<not set>" : "<set>"; break;
        // The stored bytes are CP932 and the terminal may use another encoding; the conversion is
        // for display only and can lose characters.
        case SettingKind::Text: text += Cp932ToLocaleLossy(TextOf(s, k.id)); break;
        case SettingKind::Number:
        case SettingKind::Choice:
        case SettingKind::Flag: text += std::to_string(NumberOf(s, k.id)); break;
        }
        text += '\n';
    }
    out.Write(text);
}

// Neither the value nor an unknown key is repeated in a message: either may
// be a pass phrase typed in the wrong place, and stderr often ends up in
// logs. A known key is named.
void ApplySetting(PassSettings& s, const std::string& assignment) {
    // Only the first '=' separates, so a value may hold more of them: "E3=a=b" gives the key E3
    // and the value "a=b".
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        throw UsageError(Format(_("--set needs KEY=VALUE (keys: {keys})"), {{"keys", SettableKeyNames()}}),
                         "settings");
    }
    const std::string_view value = std::string_view(assignment).substr(eq + 1);
    const SettingKey* key = FindSettingKey(std::string_view(assignment).substr(0, eq));
    if (key == nullptr) {
        throw UsageError(Format(_("unknown settings key (keys: {keys})"), {{"keys", SettableKeyNames()}}),
                         "settings");
    }
    const std::string name(key->name);
    switch (key->kind) {
    case SettingKind::PassPhrase:
        // An argument is seen by every user of the machine (ps, /proc) and
        // kept in shell histories: the pass phrase comes from stdin only.
        throw UsageError(_("the pass phrase is not taken from an argument; use --pass-stdin and give it "
                           "as one line on standard input"),
                         "settings");
    case SettingKind::Text:
        // A break in the value would spread one setting over two lines, while the listing promises
        // one KEY=VALUE a line.
        if (value.find_first_of("\r\n") != std::string_view::npos)
            throw Error(Format(_("{key} cannot hold a line break"), {{"key", name}}));
        TextOf(s, key->id) = ToCp932(value, name);
        return;
    case SettingKind::Number:
    case SettingKind::Choice:
    case SettingKind::Flag:
        // Text that is no number and a number outside lo..hi both come back empty and share the
        // error below. That error is an Error and not a UsageError, so the program ends with
        // status 1 and gives no hint about --help.
        if (const std::optional<int> n = ParseNumber(value, key->lo, key->hi)) {
            SetNumber(s, key->id, *n);
            return;
        }
        throw Error(
            Format(_("{key} must be a whole number from {min} to {max}"),
                   {{"key", name}, {"min", std::to_string(key->lo)}, {"max", std::to_string(key->hi)}}));
    }
}

// Returns the phrase as CP932 bytes, trimmed at both ends. It may come back empty, for instance at
// an immediate end of input; the length is judged later by FirstFailedCheck.
Bytes ReadPassPhrase() {
    constexpr std::size_t kMaxLine = 64 * 1024;
    std::string line;
    {
        // The inner block ends the echo-off state as soon as the line is read, also when a read
        // error or an overlong line throws.
        EchoOff echoOff(Utf8ToTerminal(_("pass phrase: ")).c_str());
        for (;;) {
            char c;
            // One byte at a time, so that nothing after the newline is taken from standard input.
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0) {
                // A signal handled during the read is no failure; the same read is tried again.
                if (errno == EINTR) continue;
                throw SystemError(_("cannot read the pass phrase from standard input"), errno);
            }
            // The end of input closes the line just as a newline does, so a file without a final
            // newline works. n is tested first because c has no value when nothing was read.
            if (n == 0 || c == '\n') break;
            line.push_back(c);
            // Bounds the memory used when the input has no newline: 65536 bytes are accepted, one
            // more is refused.
            if (line.size() > kMaxLine) throw Error(_("the pass phrase line is too long"));
        }
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<Bytes> converted = LocaleToCp932(line);
    ::explicit_bzero(line.data(), line.size());
    if (!converted) throw Error(_("the pass phrase holds characters that CP932 cannot represent"));
    // The file drops these bytes at both ends when it is read; the checks
    // must judge what will be read back.
    Bytes pass(TrimBlankBytes(*converted));
    // Looked for after trimming, in the very bytes that would be stored.
    if (pass.find('\0') != Bytes::npos) throw Error(_("the pass phrase cannot hold a NUL byte"));
    return pass;
}

int RunSettings(const Args& args, StdoutWriter& out) {
    // Handled before anything loads the settings, so --path also answers for a file that cannot be
    // read.
    if (args.Has("--path")) return PrintSettingsPath(args, out);
    const bool change = args.Has("--set") || args.Has("--pass-stdin");
    if (!change) {
        if (!args.operands.empty())
            throw UsageError(_("unexpected argument; did you mean --set?"), "settings");
        ListSettings(LoadSettings(args).settings, out);
        return 0;
    }
    if (args.Has("--set") && args.operands.empty()) throw UsageError(_("--set needs KEY=VALUE"), "settings");
    // Without this, "--pass-stdin len=10" would set the length although --set was not given.
    if (!args.Has("--set") && !args.operands.empty()) {
        throw UsageError(_("unexpected argument; give values with --set KEY=VALUE"), "settings");
    }

    // Every value is checked before the pass phrase is asked for, and
    // applied again below to the settings as they are when the lock is held.
    LoadedSettings loaded = LoadSettings(args, false);
    // Applied in the order given, so with "len=8 len=10" the last one wins. This copy is not
    // written; it serves to reject bad words, and its path is used below.
    for (const std::string& assignment : args.operands) ApplySetting(loaded.settings, assignment);
    const bool passGiven = args.Has("--pass-stdin");
    Bytes pass;
    if (passGiven) {
        pass = ReadPassPhrase();
        // Only a warning: the phrase is still stored at its full length.
        if (pass.size() > kBlockBytes) {
            PrintMessage(
                _("warning: only the first 30 bytes of the pass phrase take part in the derivation"));
        }
    }

    // The callback changes the settings it is handed, and an exception from it abandons the
    // update.
    UpdateSettingsFile(loaded.path, [&](PassSettings& s) {
        // Applying the words again, instead of storing the copy loaded earlier, keeps changes that
        // another program made to other keys while the pass phrase was being typed.
        for (const std::string& assignment : args.operands) ApplySetting(s, assignment);
        if (passGiven) s.pass = pass;
        // The checks of the settings dialog's OK, in its order.
        if (IsFactoryPassPhrase(s.pass)) WarnFactoryPassPhrase();
        // The whole result is judged, not just the keys given, so a change of len alone also fails
        // when the file has too short a pass phrase.
        if (const std::optional<std::string_view> failed = FirstFailedCheck(s)) {
            std::string message = Translate(*failed);
            // The hint is added only when the short phrase came from the file. The comparison uses
            // the untranslated message, so it works in any language.
            if (*failed == kMsgPassTooShort && !passGiven) {
                message += "\n" + Format(_("(no pass phrase is set in {file}; give one with --pass-stdin)"),
                                         {{"file", ForMessage(loaded.path)}});
            }
            throw Error(message + "\n" + _("nothing was written"));
        }
    });
    ::explicit_bzero(pass.data(), pass.size());
    return 0;
}

}  // namespace

// The table in pelqpg.cpp finds the command by the name here and calls RunSettings after the
// options are parsed.
const Command kSettingsCommand = {"settings",      N_("show the settings, or change them"),
                                  kSettingsUsage,  kSettingsOptions,
                                  kSettingsEpilog, RunSettings};

}  // namespace pelq::cli
