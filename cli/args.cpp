/*
 * Reads a command's arguments in one left-to-right pass, matching each option against the caller's
 * table and then against the built-in help entry. Matches are stored under their long name
 * whichever form was typed, so Has and Last must be asked for the long name. Errors leave
 * ParseArgs as UsageError, so the caller gets a complete Args or none. OptionsHelp walks the same
 * table and leaves the layout of continuation lines to IndentLines.
 */
#include "cli/args.h"

#include "cli/terminal.h"
#include "platform/i18n.h"

namespace pelq::cli {

bool Args::Has(std::string_view name) const {
    for (const auto& [n, v] : options) {
        if (n == name) return true;
    }
    return false;
}

// Scans to the end so that a later occurrence replaces an earlier one. The result is empty only if
// the option was absent; a flag that was given yields an empty string.
std::optional<std::string> Args::Last(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [n, v] : options) {
        if (n == name) value = v;
    }
    return value;
}

namespace {

// Known to every command, listed last.
constexpr OptionDef kHelp{"--help", 'h', {}, N_("show this help")};

// Where the text of each option starts; a longer option stands on a line of
// its own.
constexpr std::size_t kHelpColumn = 22;

}  // namespace

// Blank lines get no trailing spaces, and a final line break adds no extra line: "a\n\nb" at
// column 2 becomes "  a\n\n  b\n". Empty text gives an empty string.
std::string IndentLines(std::string_view text, std::size_t column) {
    std::string out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) out.append(column, ' ').append(line);
        out += '\n';
        // Needed to end the loop: npos + 1 wraps to 0, so nothing would be removed from the last
        // line.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string OptionsHelp(std::span<const OptionDef> defs) {
    std::string out = std::string(_("Options:")) + "\n";
    auto entry = [&out](const OptionDef& d) {
        std::string usage = "  ";
        if (d.shortName != 0) usage += std::string{'-', d.shortName} + ", ";
        usage += d.name;
        if (!d.value.empty()) usage += " " + std::string(d.value);
        // Held in a named string because the view below points into it.
        const std::string translated = Translate(d.help);
        std::string_view help = translated;
        // At least two spaces must separate usage and help, so usage may take up to 20 characters.
        // "  -h, --help" has 12 and gets 10 spaces; at 21 the whole help text moves below.
        if (usage.size() + 2 <= kHelpColumn) {
            const std::size_t end = help.find('\n');
            usage.append(kHelpColumn - usage.size(), ' ').append(help.substr(0, end));
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
        out += usage + "\n" + IndentLines(help, kHelpColumn);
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
    args.given.assign(argv.begin(), argv.end());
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
            // "--ini=" counts as an inline value, an empty one, so the following argument is not
            // consumed.
            if (def != nullptr && eq != std::string::npos) {
                if (!def->TakesValue()) {
                    throw UsageError(Format(_("option '{option}' takes no value"), {{"option", def->name}}),
                                     command);
                }
                inlineValue = arg.substr(eq + 1);
            }
        } else {
            // Index 1 exists, since a lone "-" was taken as an operand above.
            def = findShort(arg[1]);
            if (def != nullptr && arg.size() > 2) {
                // Text after a flag's letter makes the whole argument unknown: "-hx" is refused,
                // not read as "-h".
                if (!def->TakesValue()) def = nullptr;  // no grouped flags
                else inlineValue = arg.substr(2);
            }
        }
        if (def == nullptr) {
            // What was given is not repeated: it may be a pass phrase typed
            // in the wrong place. The options the command knows are named.
            std::string known;
            for (const OptionDef& d : defs) known += std::string(d.name) + ", ";
            known += kHelp.name;
            throw UsageError(Format(_("unknown option (options of {command}: {options})"),
                                    {{"command", command}, {"options", known}}),
                             command);
        }

        std::string value;
        if (def->TakesValue()) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argv.size()) {
                // Advancing i keeps the value from being parsed again. It is taken whatever it
                // looks like, even "--" or another option's name.
                value = argv[++i];
            } else {
                throw UsageError(Format(_("option '{option}' needs a value"), {{"option", def->name}}),
                                 command);
            }
        }
        args.options.emplace_back(std::string(def->name), std::move(value));
    }
    return args;
}

}  // namespace pelq::cli
