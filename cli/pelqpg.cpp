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
#include "platform/process.h"
#include "platform/version.h"

namespace pelq::cli {
namespace {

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
    "Options:\n"
    "  -h, --help  show this help\n"
    "  --version   print the program's name and version\n"
    "\n"
    "Settings come from pass.ini, shared with Pelq_PG: beside the executable in a\n"
    "portable build, in ~/.config/pelqpg/ (or $XDG_CONFIG_HOME/pelqpg/) when\n"
    "installed as a package; 'pelqpg settings --path' shows which. Each command\n"
    "takes --ini FILE for another file. IDs, ID files and exports are CP932\n"
    "(Shift-JIS) bytes; arguments and terminal output use the locale's encoding.\n"
    "Exit status: 0 success, 1 failure, 2 wrong command line.\n"
    "Run 'pelqpg COMMAND --help' for the options of a command.\n";

const Command* const kCommands[] = {&kDeriveCommand, &kSettingsCommand, &kBatchCommand, &kSlipsCommand};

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
    return UsageError("unknown command (commands: " + names + ", help)", "");
}

int Run(std::span<const std::string> argv, StdoutWriter& out) {
    if (argv.empty()) throw UsageError("no command given", "");
    const std::string& name = argv.front();
    if (name == "--help" || name == "-h" || name == "help") {
        if (name == "help" && argv.size() > 1) {
            const Command* c = FindCommand(argv[1]);
            if (c == nullptr) throw UnknownCommand();
            out.Write(c->help);
        } else {
            out.Write(kProgramHelp);
        }
        return 0;
    }
    if (name == "--version") {
        out.Write("pelqpg " + std::string(kVersion) + "\n");
        return 0;
    }
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        if (name.starts_with("-")) throw UsageError("unknown option (before the command: --help, --version)", "");
        throw UnknownCommand();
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
    pelq::ProtectProcessMemory();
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
