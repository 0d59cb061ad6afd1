#pragma once
// Command-line options of one command: long options ("--ini FILE",
// "--ini=FILE"), short ones ("-o OUT", "-oOUT"), "--" ending the options,
// and "-" as an ordinary argument. Options may come before or after the
// other arguments. A command's table of options is also what its --help
// lists; the shell completions and the manual are tested against that list.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelq::cli {

struct OptionDef {
    std::string_view name;   // long form, e.g. "--ini"
    char shortName = 0;      // e.g. 'o' for "-o"; 0 for none
    std::string_view value;  // what follows, as the help shows it: "FILE", or the
                             // choices "none|double|single"; empty for a flag
    std::string_view help;   // plain English (N_, translated when shown); each '\n' starts another line
    // Further lines of help below the option's own (the keys of --set).
    std::string (*moreHelp)() = nullptr;
    // What `value` shows are the command's operands, which the option only
    // announces: --set KEY=VALUE... is itself a flag.
    bool valueIsOperands = false;

    constexpr bool TakesValue() const noexcept { return !value.empty() && !valueIsOperands; }
};

// The "Options:" section of a command's help: one entry per option in table
// order, then -h, --help.
std::string OptionsHelp(std::span<const OptionDef> defs);

// `text` after `column` spaces, every line of it; a line break at the end.
std::string IndentLines(std::string_view text, std::size_t column);

struct Args {
    // Every option given, in command-line order, by its long name.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;
    // The command's arguments as they were given.
    std::vector<std::string> given;

    bool Has(std::string_view name) const;
    // The value of the last occurrence.
    std::optional<std::string> Last(std::string_view name) const;
};

// Throws UsageError naming `command` for an unknown option or a missing
// value. "-h" and "--help" are known to every command.
Args ParseArgs(std::span<const std::string> argv, std::span<const OptionDef> defs,
               const std::string& command);

}  // namespace pelq::cli
