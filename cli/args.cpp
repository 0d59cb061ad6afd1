#include "cli/args.h"

#include "cli/terminal.h"

namespace pelq::cli {

bool Args::Has(std::string_view name) const {
    for (const auto& [n, v] : options) {
        if (n == name) return true;
    }
    return false;
}

std::optional<std::string> Args::Last(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [n, v] : options) {
        if (n == name) value = v;
    }
    return value;
}

namespace {

// Known to every command, listed last.
constexpr OptionDef kHelp{"--help", 'h', {}, "show this help"};

// Where the text of each option starts; a longer option stands on a line of
// its own.
constexpr std::size_t kHelpColumn = 22;

}  // namespace

std::string IndentLines(std::string_view text, std::size_t column) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) out.append(column, ' ').append(line);
        out += '\n';
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string OptionsHelp(std::span<const OptionDef> defs) {
    std::string out = "Options:\n";
    auto entry = [&out](const OptionDef& d) {
        std::string spec = "  ";
        if (d.shortName != 0) spec += std::string{'-', d.shortName} + ", ";
        spec += d.name;
        if (!d.value.empty()) spec += " " + std::string(d.value);
        std::string_view help = d.help;
        if (spec.size() + 2 <= kHelpColumn) {
            const std::size_t end = help.find('\n');
            spec.append(kHelpColumn - spec.size(), ' ').append(help.substr(0, end));
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
        out += spec + "\n" + IndentLines(help, kHelpColumn);
        if (d.moreHelp != nullptr) out += IndentLines(d.moreHelp(), kHelpColumn + 2);
    };
    for (const OptionDef& d : defs) entry(d);
    entry(kHelp);
    return out;
}

Args ParseArgs(std::span<const std::string> argv, std::span<const OptionDef> defs,
               const std::string& command) {
    auto findLong = [&](std::string_view name) -> const OptionDef* {
        if (name == kHelp.name) return &kHelp;
        for (const OptionDef& s : defs) {
            if (s.name == name) return &s;
        }
        return nullptr;
    };
    auto findShort = [&](char c) -> const OptionDef* {
        if (c == kHelp.shortName) return &kHelp;
        for (const OptionDef& s : defs) {
            if (s.shortName != 0 && s.shortName == c) return &s;
        }
        return nullptr;
    };

    Args args;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            args.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionDef* def = nullptr;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            def = findLong(std::string_view(arg).substr(0, eq));
            if (def != nullptr && eq != std::string::npos) {
                if (!def->TakesValue()) {
                    throw UsageError("option '" + std::string(def->name) + "' takes no value", command);
                }
                inlineValue = arg.substr(eq + 1);
            }
        } else {
            def = findShort(arg[1]);
            if (def != nullptr && arg.size() > 2) {
                if (!def->TakesValue()) def = nullptr;  // no grouped flags
                else inlineValue = arg.substr(2);
            }
        }
        if (def == nullptr) {
            // What was given is not repeated: it may be a pass phrase typed
            // in the wrong place. The options the command knows are named.
            std::string known;
            for (const OptionDef& d : defs) known += std::string(d.name) + ", ";
            throw UsageError("unknown option (options of " + command + ": " + known + "--help)", command);
        }

        std::string value;
        if (def->TakesValue()) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argv.size()) {
                value = argv[++i];
            } else {
                throw UsageError("option '" + std::string(def->name) + "' needs a value", command);
            }
        }
        args.options.emplace_back(std::string(def->name), std::move(value));
    }
    return args;
}

}  // namespace pelq::cli
