#pragma once
// Command-line options of one command: long options ("--ini FILE",
// "--ini=FILE"), short ones ("-o OUT", "-oOUT"), "--" ending the options,
// and "-" as an ordinary argument. Options may come before or after the
// other arguments.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelq::cli {

struct OptionDef {
    std::string_view name;  // long form, e.g. "--ini"
    char shortName = 0;     // e.g. 'o' for "-o"; 0 for none
    bool takesValue = false;
};

struct Args {
    // Every option given, in command-line order, by its long name.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The value of the last occurrence.
    std::optional<std::string> Last(std::string_view name) const;
};

// Throws UsageError naming `command` for an unknown option or a missing
// value. "-h" and "--help" are known to every command.
Args ParseArgs(std::span<const std::string> argv, std::span<const OptionDef> defs,
               const std::string& command);

}  // namespace pelq::cli
