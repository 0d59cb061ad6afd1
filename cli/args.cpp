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

Args ParseArgs(std::span<const std::string> argv, std::span<const OptionSpec> specs,
               const std::string& command) {
    static constexpr OptionSpec kHelp{"--help", 'h', false};
    auto findLong = [&](std::string_view name) -> const OptionSpec* {
        if (name == kHelp.name) return &kHelp;
        for (const OptionSpec& s : specs) {
            if (s.name == name) return &s;
        }
        return nullptr;
    };
    auto findShort = [&](char c) -> const OptionSpec* {
        if (c == kHelp.shortName) return &kHelp;
        for (const OptionSpec& s : specs) {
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
        const OptionSpec* spec = nullptr;
        std::optional<std::string> inlineValue;
        if (arg.starts_with("--")) {
            const std::size_t eq = arg.find('=');
            spec = findLong(std::string_view(arg).substr(0, eq));
            if (spec != nullptr && eq != std::string::npos) {
                if (!spec->takesValue) {
                    throw UsageError("option '" + std::string(spec->name) + "' takes no value", command);
                }
                inlineValue = arg.substr(eq + 1);
            }
        } else {
            spec = findShort(arg[1]);
            if (spec != nullptr && arg.size() > 2) {
                if (!spec->takesValue) spec = nullptr;  // no grouped flags
                else inlineValue = arg.substr(2);
            }
        }
        if (spec == nullptr) {
            // Only the option's name: what follows it may be a secret typed in the wrong place.
            const std::string name = arg.starts_with("--") ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
            throw UsageError("unknown option '" + name + "'", command);
        }

        std::string value;
        if (spec->takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argv.size()) {
                value = argv[++i];
            } else {
                throw UsageError("option '" + std::string(spec->name) + "' needs a value", command);
            }
        }
        args.options.emplace_back(std::string(spec->name), std::move(value));
    }
    return args;
}

}  // namespace pelq::cli
