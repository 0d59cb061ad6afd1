// pelqpg: the command line of Pelq's Password Generator. A table of named
// commands over the core; every command reads the same pass.ini as the
// desktop program.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/args.h"
#include "cli/batch_run.h"
#include "cli/terminal.h"
#include "derive/kigou.h"
#include "derive/password.h"
#include "main/export.h"
#include "platform/cp932.h"
#include "platform/error.h"
#include "platform/exepath.h"
#include "platform/safefile.h"
#include "settings/settings_check.h"
#include "settings/settings_file.h"

namespace pelq::cli {
namespace {

using std::string_literals::operator""s;

constexpr std::string_view kProgramHelp =
    "Usage: pelqpg COMMAND [OPTION]... [ARGUMENT]...\n"
    "Derives passwords from IDs and the pass phrase of the settings file.\n"
    "\n"
    "Commands:\n"
    "  derive     print the password of each ID given\n"
    "  settings   show the settings, or change them\n"
    "  batch      derive a whole ID list into an export file\n"
    "  help       show this help, or with a command's name that command's help\n"
    "\n"
    "Settings come from pass.ini beside the executable (shared with Pelq_PG), or\n"
    "from --ini FILE. IDs, ID files and exports are CP932 (Shift-JIS) bytes;\n"
    "arguments and terminal output use the locale's encoding.\n"
    "Exit status: 0 success, 1 failure, 2 wrong command line.\n"
    "Run 'pelqpg COMMAND --help' for the options of a command.\n";

constexpr std::string_view kDeriveHelp =
    "Usage: pelqpg derive [--ini FILE] [--] ID...\n"
    "Prints the password of each ID, one a line, in the order of the arguments.\n"
    "\n"
    "Each ID is taken exactly as given (no blanks removed, nothing cut) and\n"
    "converted from the locale's encoding to CP932; an ID that CP932 cannot\n"
    "represent is an error. An empty ID gives an empty line. The password length\n"
    "and the character set are those of the settings.\n"
    "\n"
    "Options:\n"
    "  --ini FILE   use the settings file FILE instead of pass.ini beside pelqpg\n"
    "  --           take every later argument as an ID (for IDs starting with '-')\n"
    "  -h, --help   show this help\n";

constexpr std::string_view kSettingsHelp =
    "Usage: pelqpg settings [--ini FILE]\n"
    "       pelqpg settings [--ini FILE] [--pass-stdin] [--set KEY=VALUE...]\n"
    "Without --set or --pass-stdin: lists the ten settings in force, one KEY=VALUE\n"
    "a line, in the order of the file. The pass phrase is never shown: the list\n"
    "says pass=<set> or pass=<not set>.\n"
    "\n"
    "With them: applies the given values to the file's current settings, checks\n"
    "the result as the settings dialog does (a pass phrase of 4 bytes or more; in\n"
    "mode 2 at least one group; in mode 3 at least 4 characters) and writes the\n"
    "file. Nothing is written when a check fails.\n"
    "\n"
    "Options:\n"
    "  --set KEY=VALUE...  the values to change:\n"
    "                        len     password length, 2 to 30\n"
    "                        quote   export quoting: 1 none, 2 double, 3 single\n"
    "                        r       character set: 1 original (2345678acefghkrsuwxyz),\n"
    "                                2 a selection, 3 your own characters (E3)\n"
    "                        C1      original: add the symbols !#$@ (0 or 1)\n"
    "                        C21 C22 C23 C24\n"
    "                                selection: lower-case letters, upper-case\n"
    "                                letters, digits, symbols (0 or 1 each)\n"
    "                        E3      your own characters; every byte is one entry\n"
    "  --pass-stdin        read the pass phrase as one line from standard input;\n"
    "                      it is never taken from an argument. Blank and control\n"
    "                      bytes at both ends are dropped, as the file drops them.\n"
    "  --ini FILE          use the settings file FILE instead of pass.ini beside pelqpg\n"
    "  -h, --help          show this help\n"
    "\n"
    "Example:\n"
    "  printf '%s\\n' 'my common key' | pelqpg settings --pass-stdin --set len=10\n";

constexpr std::string_view kBatchHelp =
    "Usage: pelqpg batch [--ini FILE] [--quote none|double|single] [--tab|--comma]\n"
    "                    [--jobs N] [-o OUT] IDFILE|-\n"
    "Reads an ID list, one ID a line ('-': standard input), and writes one line for\n"
    "each: the ID and its password, separated and optionally quoted, ended by CR LF.\n"
    "\n"
    "Lines end at CR LF, CR or LF; the first NUL byte ends the list. Each ID loses\n"
    "the blank and control bytes at both ends and is cut to 30 bytes; an empty line\n"
    "gives a line with an empty ID and no password. The list and the output are\n"
    "CP932 bytes as they stand.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT  write to the file OUT instead of standard output; OUT is\n"
    "                    replaced only when it is complete, and a new OUT is\n"
    "                    readable by its owner only\n"
    "  --quote MODE      none, double or single (default: the settings' quote)\n"
    "  --tab, --comma    the separator (default: TAB when the name of OUT ends in\n"
    "                    .tab in any letter case, else a comma)\n"
    "  --jobs N          derive on N threads (default: one per processor); the\n"
    "                    output is the same for every N\n"
    "  --ini FILE        use the settings file FILE instead of pass.ini beside pelqpg\n"
    "  -h, --help        show this help\n";

// Quoted for a POSIX shell, so that a hint can be pasted as it stands.
std::string ShellQuote(std::string_view text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') q += "'\\''";
        else q += c;
    }
    return q + "'";
}

std::string ForMessage(const std::filesystem::path& path) { return LocaleToUtf8Lossy(path.string()); }

struct LoadedSettings {
    std::filesystem::path path;
    bool pathGiven = false;  // by --ini
    PassSettings settings;
};

LoadedSettings LoadSettings(const Args& args) {
    LoadedSettings loaded;
    if (const auto ini = args.Last("--ini")) {
        loaded.path = *ini;
        loaded.pathGiven = true;
    } else {
        loaded.path = SettingsFilePath(ExecutableDir());
    }
    loaded.settings = ReadSettingsFile(loaded.path);
    return loaded;
}

void WarnFactoryPassPhrase() {
    std::string text(kFactoryWarningText);
    for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
    PrintMessage(std::string(kFactoryWarningTitle) + ": " + text);
}

// Deriving without a pass phrase would hand out passwords anyone can derive.
void RequirePassPhrase(const LoadedSettings& loaded) {
    const PassSettings& s = loaded.settings;
    if (s.pass.empty()) {
        std::string command = "pelqpg settings";
        if (loaded.pathGiven) command += " --ini " + ShellQuote(ForMessage(loaded.path));
        throw Error("no pass phrase is set in " + ForMessage(loaded.path) +
                    "\nset one (read from standard input) with:\n  printf '%s\\n' 'YOUR PASS PHRASE' | " +
                    command + " --pass-stdin");
    }
    if (IsFactoryPassPhrase(s.pass)) WarnFactoryPassPhrase();
}

// Locale text to CP932; `what` names the text in the error.
Bytes ToCp932(std::string_view text, const std::string& what) {
    std::optional<Bytes> bytes = LocaleToCp932(text);
    if (!bytes) throw Error(what + " holds characters that CP932 cannot represent");
    return std::move(*bytes);
}

// ---- derive

constexpr OptionDef kDeriveOptions[] = {{"--ini", 0, true}};

int RunDerive(const Args& args, StdoutWriter& out) {
    if (args.operands.empty()) throw UsageError("no ID given", "derive");
    const LoadedSettings loaded = LoadSettings(args);
    RequirePassPhrase(loaded);
    std::vector<Bytes> ids;
    ids.reserve(args.operands.size());
    for (const std::string& id : args.operands) {
        ids.push_back(ToCp932(id, "the ID '" + LocaleToUtf8Lossy(id) + "'"));
    }
    const PassSettings& s = loaded.settings;
    const Bytes useChars = BuildCharSet(ChoiceOf(s));
    // Every password first, so that a failure prints none of them.
    std::string text;
    for (const Bytes& id : ids) {
        // As in the desktop program, an empty ID has no password.
        if (!id.empty()) text += Cp932ToLocaleLossy(DerivePassword(s.pass, id, s.len, useChars));
        text += '\n';
    }
    out.Write(text);
    return 0;
}

// ---- settings

constexpr OptionDef kSettingsOptions[] = {
    {"--ini", 0, true}, {"--set", 0, false}, {"--pass-stdin", 0, false}};

void ListSettings(const PassSettings& s, StdoutWriter& out) {
    auto flag = [](bool b) { return b ? "1"s : "0"s; };
    std::string text;
    text += "pass="s + (s.pass.empty() ? "<not set>" : "<set>") + "\n";
    text += "len=" + std::to_string(s.len) + "\n";
    text += "quote=" + std::to_string(static_cast<int>(s.quote)) + "\n";
    text += "r=" + std::to_string(static_cast<int>(s.r)) + "\n";
    text += "C1=" + flag(s.C1) + "\n";
    text += "C21=" + flag(s.C21) + "\n";
    text += "C22=" + flag(s.C22) + "\n";
    text += "C23=" + flag(s.C23) + "\n";
    text += "C24=" + flag(s.C24) + "\n";
    text += "E3=" + Cp932ToLocaleLossy(s.E3) + "\n";
    out.Write(text);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A decimal number without sign or blanks, within [lo, hi].
std::optional<int> ParseNumber(std::string_view text, int lo, int hi) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

void ApplySetting(PassSettings& s, const std::string& assignment) {
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos) {
        // Not echoed: it may be a pass phrase typed where KEY=VALUE belongs
        // ("passMYKEY", "pass:MYKEY"), and stderr often ends up in logs.
        throw UsageError("--set needs KEY=VALUE (keys: len, quote, r, C1, C21, C22, C23, C24, E3)", "settings");
    }
    const std::string_view key = std::string_view(assignment).substr(0, eq);
    const std::string_view value = std::string_view(assignment).substr(eq + 1);
    const std::string shownKey = LocaleToUtf8Lossy(key);

    if (EqualsIgnoringCase(key, "pass")) {
        // An argument is seen by every user of the machine (ps, /proc) and
        // kept in shell histories: the pass phrase comes from stdin only.
        throw UsageError("the pass phrase is not taken from an argument; use --pass-stdin and give it "
                         "as one line on standard input",
                         "settings");
    }
    auto number = [&](int lo, int hi) {
        const std::optional<int> n = ParseNumber(value, lo, hi);
        if (!n) {
            throw Error(shownKey + " must be a whole number from " + std::to_string(lo) + " to " +
                        std::to_string(hi) + ", not '" + LocaleToUtf8Lossy(value) + "'");
        }
        return *n;
    };
    auto boolean = [&] { return number(0, 1) == 1; };

    if (EqualsIgnoringCase(key, "len")) {
        s.len = number(2, kMaxPasswordLength);
    } else if (EqualsIgnoringCase(key, "quote")) {
        s.quote = static_cast<QuoteMode>(number(1, 3));
    } else if (EqualsIgnoringCase(key, "r")) {
        s.r = static_cast<CharMode>(number(1, 3));
    } else if (EqualsIgnoringCase(key, "C1")) {
        s.C1 = boolean();
    } else if (EqualsIgnoringCase(key, "C21")) {
        s.C21 = boolean();
    } else if (EqualsIgnoringCase(key, "C22")) {
        s.C22 = boolean();
    } else if (EqualsIgnoringCase(key, "C23")) {
        s.C23 = boolean();
    } else if (EqualsIgnoringCase(key, "C24")) {
        s.C24 = boolean();
    } else if (EqualsIgnoringCase(key, "E3")) {
        if (value.find_first_of("\r\n") != std::string_view::npos) {
            throw Error("E3 cannot hold a line break");
        }
        s.E3 = ToCp932(value, "E3");
    } else {
        throw UsageError("unknown settings key '" + shownKey +
                             "' (keys: len, quote, r, C1, C21, C22, C23, C24, E3)",
                         "settings");
    }
}

// Turns terminal echo off while the pass phrase is typed.
class EchoOff {
public:
    EchoOff() {
        if (::isatty(STDIN_FILENO) != 1 || ::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        std::fputs("pass phrase: ", stderr);
        std::fflush(stderr);
    }
    ~EchoOff() {
        if (!active_) return;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fputs("\n", stderr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

Bytes ReadPassPhrase() {
    constexpr std::size_t kMaxLine = 64 * 1024;
    std::string line;
    {
        EchoOff echoOff;
        for (;;) {
            char c;
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw Error("cannot read the pass phrase from standard input ("s + std::strerror(errno) + ")");
            }
            if (n == 0 || c == '\n') break;
            line.push_back(c);
            if (line.size() > kMaxLine) throw Error("the pass phrase line is too long");
        }
    }
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<Bytes> converted = LocaleToCp932(line);
    ::explicit_bzero(line.data(), line.size());
    if (!converted) throw Error("the pass phrase holds characters that CP932 cannot represent");
    // The file drops these bytes at both ends when it is read; the checks
    // must judge what will be read back.
    Bytes pass(TrimBlankBytes(*converted));
    if (pass.find('\0') != Bytes::npos) throw Error("the pass phrase cannot hold a NUL byte");
    return pass;
}

int RunSettings(const Args& args, StdoutWriter& out) {
    const bool change = args.Has("--set") || args.Has("--pass-stdin");
    if (!change) {
        if (!args.operands.empty()) throw UsageError("unexpected argument; did you mean --set?", "settings");
        ListSettings(LoadSettings(args).settings, out);
        return 0;
    }
    if (args.Has("--set") && args.operands.empty()) throw UsageError("--set needs KEY=VALUE", "settings");
    if (!args.Has("--set") && !args.operands.empty()) {
        throw UsageError("unexpected argument; give values with --set KEY=VALUE", "settings");
    }

    LoadedSettings loaded = LoadSettings(args);
    PassSettings& s = loaded.settings;
    for (const std::string& assignment : args.operands) ApplySetting(s, assignment);
    const bool passGiven = args.Has("--pass-stdin");
    if (passGiven) {
        s.pass = ReadPassPhrase();
        if (s.pass.size() > static_cast<std::size_t>(kMaxPasswordLength)) {
            PrintMessage("warning: only the first 30 bytes of the pass phrase take part in the derivation");
        }
    }

    // The checks of the settings dialog's OK, in its order.
    if (IsFactoryPassPhrase(s.pass)) WarnFactoryPassPhrase();
    if (const std::optional<std::string_view> failed = FirstFailedCheck(s)) {
        std::string message(*failed);
        if (*failed == kMsgPassTooShort && !passGiven) {
            message += "\n(no pass phrase is set in " + ForMessage(loaded.path) + "; give one with --pass-stdin)";
        }
        throw Error(message + "\nnothing was written");
    }
    WriteSettingsFile(loaded.path, s);
    ::explicit_bzero(s.pass.data(), s.pass.size());
    return 0;
}

// ---- batch

constexpr OptionDef kBatchOptions[] = {{"--ini", 0, true},   {"--quote", 0, true},
                                        {"--tab", 0, false},  {"--comma", 0, false},
                                        {"--jobs", 'j', true}, {"--output", 'o', true}};

class InputFile {
public:
    explicit InputFile(const std::string& name) {
        if (name == "-") {
            fd_ = STDIN_FILENO;
            name_ = "standard input";
            return;
        }
        name_ = LocaleToUtf8Lossy(name);
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw Error("cannot read " + name_ + " ("s + std::strerror(errno) + ")");
        owned_ = true;
    }
    ~InputFile() {
        if (owned_) ::close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    int Fd() const noexcept { return fd_; }
    const std::string& Name() const noexcept { return name_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    std::string name_;
};

int RunBatchCommand(const Args& args, StdoutWriter& out) {
    if (args.operands.size() != 1) {
        throw UsageError(args.operands.empty() ? "no ID file given (use - for standard input)"
                                               : "more than one ID file given",
                         "batch");
    }
    std::optional<QuoteMode> quote;
    if (const auto q = args.Last("--quote")) {
        if (*q == "none") quote = QuoteMode::NoQuote;
        else if (*q == "double") quote = QuoteMode::DoubleQuote;
        else if (*q == "single") quote = QuoteMode::SingleQuote;
        else throw UsageError("--quote takes none, double or single", "batch");
    }
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    if (const auto j = args.Last("--jobs")) {
        const std::optional<int> n = ParseNumber(*j, 1, 1024);
        if (!n) throw UsageError("--jobs takes a whole number from 1 to 1024", "batch");
        jobs = static_cast<unsigned>(*n);
    }
    const std::optional<std::string> output = args.Last("--output");
    char separator = output ? SeparatorForPath(Utf8ToCp932Lossy(*output)) : ',';
    for (const auto& [name, value] : args.options) {
        if (name == "--tab") separator = '\t';
        if (name == "--comma") separator = ',';
    }

    const LoadedSettings loaded = LoadSettings(args);
    RequirePassPhrase(loaded);
    const PassSettings& s = loaded.settings;
    BatchJob job;
    job.passPhrase = s.pass;
    job.length = s.len;
    job.useChars = BuildCharSet(ChoiceOf(s));
    job.quote = QuoteFor(quote.value_or(s.quote));
    job.separator = separator;
    job.jobs = jobs;

    InputFile input(args.operands.front());
    if (output) {
        AtomicFileWriter writer(*output);
        RunBatch(input.Fd(), input.Name(), job, [&writer](std::string_view text) { writer.Write(text); });
        writer.Commit();
    } else {
        RunBatch(input.Fd(), input.Name(), job, [&out](std::string_view text) { out.Write(text); });
    }
    return 0;
}

// ---- the table

struct Command {
    std::string_view name;
    std::string_view help;
    std::span<const OptionDef> options;
    int (*run)(const Args&, StdoutWriter&);
};

const Command kCommands[] = {
    {"derive", kDeriveHelp, kDeriveOptions, RunDerive},
    {"settings", kSettingsHelp, kSettingsOptions, RunSettings},
    {"batch", kBatchHelp, kBatchOptions, RunBatchCommand},
};

const Command* FindCommand(std::string_view name) {
    for (const Command& c : kCommands) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

int Run(std::span<const std::string> argv, StdoutWriter& out) {
    if (argv.empty()) throw UsageError("no command given", "");
    const std::string& name = argv.front();
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && argv.size() > 1) {
            const Command* c = FindCommand(argv[1]);
            if (c == nullptr) throw UsageError("unknown command '" + LocaleToUtf8Lossy(argv[1]) + "'", "");
            out.Write(c->help);
        } else {
            out.Write(kProgramHelp);
        }
        return 0;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        if (name.starts_with("-")) throw UsageError("unknown option '" + name.substr(0, name.find('=')) + "'", "");
        throw UsageError("unknown command '" + LocaleToUtf8Lossy(name) + "'", "");
    }
    const Args args = ParseArgs(argv.subspan(1), command->options, std::string(command->name));
    if (args.Has("--help")) {
        out.Write(command->help);
        return 0;
    }
    return command->run(args, out);
}

}  // namespace
}  // namespace pelq::cli

int main(int argc, char** argv) {
    using namespace pelq::cli;
    std::setlocale(LC_ALL, "");
    // A closed pipe must show as a failed write (EPIPE), not kill us silently.
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> args(argv + 1, argv + argc);
    StdoutWriter out;
    int status = 0;
    try {
        status = Run(args, out);
        out.Flush();
    } catch (const UsageError& e) {
        PrintMessage(e.what());
        const std::string help = e.Command().empty() ? "pelqpg --help" : "pelqpg " + e.Command() + " --help";
        PrintMessage("try '" + help + "'");
        status = 2;
    } catch (const std::exception& e) {
        PrintMessage(e.what());
        status = 1;
    }
    return status;
}
