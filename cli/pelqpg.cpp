// pelqpg: the command line of Pelq's Password Generator. A table of named
// commands over the core; every command reads the same pass.ini as the
// desktop program. Each command lives in a file of its own.
#include <clocale>
#include <csignal>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common.h"
#include "platform/i18n.h"
#include "platform/process.h"
#include "platform/version.h"

namespace pelq::cli {
namespace {

constexpr std::string_view kProgramUsage =
    N_("Usage: pelqpg COMMAND [OPTION]... [ARGUMENT]...\n"
       "Derives passwords from IDs and the pass phrase of the settings file.\n");

constexpr std::string_view kProgramEpilog =
    N_("Settings come from pass.ini, shared with Pelq_PG: beside the executable in a\n"
       "portable build, in ~/.config/pelqpg/ (or $XDG_CONFIG_HOME/pelqpg/) when\n"
       "installed as a package; 'pelqpg settings --path' shows which. Each command\n"
       "takes --ini FILE for another file. IDs, ID files and exports are CP932\n"
       "(Shift-JIS) bytes; arguments and terminal output use the locale's encoding.\n"
       "Exit status: 0 success, 1 failure, 2 wrong command line.\n"
       "Run 'pelqpg COMMAND --help' for the options of a command.\n");

// Before a command: only these and -h, --help.
constexpr OptionDef kProgramOptions[] = {{"--version", 0, {}, N_("print the program's name and version")}};

const Command* const kCommands[] = {&kDeriveCommand, &kSettingsCommand, &kBatchCommand, &kSlipsCommand};

std::string ProgramHelp() {
    constexpr std::size_t kSummaryColumn = 13;
    std::string help = Translate(kProgramUsage) + "\n" + _("Commands:") + "\n";
    auto entry = [&help](std::string_view name, std::string_view summary) {
        help += "  " + std::string(name);
        help.append(kSummaryColumn - 2 - name.size(), ' ').append(summary) += "\n";
    };
    for (const Command* c : kCommands) entry(c->name, Translate(c->summary));
    entry("help", _("show this help, or with a command's name that command's help"));
    return help + "\n" + OptionsHelp(kProgramOptions) + "\n" + Translate(kProgramEpilog);
}

const Command* FindCommand(std::string_view name) {
    for (const Command* c : kCommands) {
        if (c->name == name) return c;
    }
    return nullptr;
}

// The word given is not repeated: a pass phrase typed as the first argument
// would otherwise land on the terminal and in logs of stderr.
UsageError UnknownCommand() {
    std::string names;
    for (const Command* c : kCommands) names += std::string(names.empty() ? "" : ", ") + std::string(c->name);
    return UsageError(Format(_("unknown command (commands: {commands}, help)"), {{"commands", names}}), "");
}

// A help text in the terminal's encoding.
void WriteHelp(const std::string& help, StdoutWriter& out) { out.Write(pelq::Utf8ToTerminal(help)); }

int Run(std::span<const std::string> argv, StdoutWriter& out) {
    if (argv.empty()) throw UsageError(_("no command given"), "");
    const std::string& name = argv.front();
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && argv.size() > 1) {
            const Command* c = FindCommand(argv[1]);
            if (c == nullptr) throw UnknownCommand();
            WriteHelp(CommandHelp(*c), out);
        } else {
            WriteHelp(ProgramHelp(), out);
        }
        return 0;
    }
    if (name == "--version") {
        out.Write("pelqpg " + std::string(kVersion) + "\n");
        return 0;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        if (name.starts_with("-")) {
            std::string known = "--help";
            for (const OptionDef& d : kProgramOptions) known += ", " + std::string(d.name);
            throw UsageError(
                Format(_("unknown option (before the command: {options})"), {{"options", known}}), "");
        }
        throw UnknownCommand();
    }
    const Args args = ParseArgs(argv.subspan(1), command->options, std::string(command->name));
    if (args.Has("--help")) {
        WriteHelp(CommandHelp(*command), out);
        return 0;
    }
    return command->run(args, out);
}

}  // namespace
}  // namespace pelq::cli

int main(int argc, char** argv) {
    using namespace pelq::cli;
    pelq::ProtectProcessMemory();
    std::setlocale(LC_ALL, "");
    pelq::BindMessageCatalogue();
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
        PrintMessage(pelq::Format(_("try '{command}'"), {{"command", help}}));
        status = 2;
    } catch (const std::exception& e) {
        PrintMessage(e.what());
        status = 1;
    }
    return status;
}
