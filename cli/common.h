#pragma once
// What pelqpg's commands share: finding and reading the settings file, the
// pass phrase requirement, and conversions of arguments for messages and for
// the core.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/args.h"
#include "cli/terminal.h"
#include "platform/cp932.h"
#include "platform/fd.h"
#include "settings/settings_file.h"

namespace pelq::cli {

// One command of pelqpg: its name, help texts, options and run function.
struct Command {
    std::string_view name;
    std::string_view summary;  // its line in the program's help
    std::string_view usage;    // the usage lines and what the command does
    std::span<const OptionDef> options;
    std::string_view epilog;  // after the options (examples); may be empty
    int (*run)(const Args&, StdoutWriter&);
};

// `pelqpg COMMAND --help`: the usage, the options of the command's table
// and the epilog.
std::string CommandHelp(const Command& command);

extern const Command kDeriveCommand;
extern const Command kSettingsCommand;
extern const Command kBatchCommand;
extern const Command kSlipsCommand;

// What `pelqpg slips` runs: in pelqpg-slips the command itself
// (slips_render.cpp); in pelqpg the same arguments handed to pelqpg-slips
// (slips_exec.cpp), so that only slips map cairo, Pango and their libraries.
int RunSlipsCommand(const Args& args, StdoutWriter& out);

// Quoted for a POSIX shell, so that a hint can be pasted as it stands.
std::string ShellQuote(std::string_view text);

// A native path as UTF-8 text for a message (bytes that do not decode are
// kept, for PrintMessage to escape).
std::string ForMessage(const std::filesystem::path& path);

struct LoadedSettings {
    std::filesystem::path path;
    bool pathGiven = false;  // by --ini
    PassSettings settings;
};

// The absolute path of --ini FILE, or of the default settings file.
std::filesystem::path SettingsPathOf(const Args& args);

// The settings of --ini FILE, or of the default settings file (beside the
// executable, or in the user's config folder in the installed layout).
// A stored character set that holds a control character is reported on
// standard error, with the file named, unless `reportStored` is false (a
// change refuses such a set with its own message).
LoadedSettings LoadSettings(const Args& args, bool reportStored = true);

void WarnFactoryPassPhrase();

// Deriving without a pass phrase would hand out passwords anyone can derive.
void RequirePassPhrase(const LoadedSettings& loaded);

// Locale text to CP932; `what` names the text in the error (in the user's
// language).
Bytes ToCp932(std::string_view text, const std::string& what);

// The ID list a command reads: the file named, or standard input for "-".
class InputFile {
public:
    // Throws SystemError "cannot read <name>" when the file does not open.
    explicit InputFile(const std::string& name);
    int Fd() const noexcept { return fd_; }
    // For messages: the file's name as UTF-8, or "standard input".
    const std::string& Name() const noexcept { return name_; }

private:
    int fd_ = -1;
    pelq::Fd owned_;  // the file opened, closed with it; not standard input
    std::string name_;
};

// A decimal number without sign or blanks, within [lo, hi].
std::optional<int> ParseNumber(std::string_view text, int lo, int hi);

}  // namespace pelq::cli
