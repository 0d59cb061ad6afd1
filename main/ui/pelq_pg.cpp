// The program block: the application, its two windows, the message loop.
// Every argument is checked before the application exists, so that
// --version, --help and a wrong command line need no display.
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "main/ui/main_window.h"
#include "platform/i18n.h"
#include "platform/process.h"
#include "platform/qt/guard.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/app_identity.h"
#include "platform/qt/translations.h"
#include "platform/version.h"
#include "settings/settings_location.h"
#include "settings/ui/settings_dialog.h"

namespace {

// On the terminal, in the locale's language; the windows speak Japanese.
constexpr std::string_view kHelp =
    N_("Usage: Pelq_PG [--ini FILE] [QT OPTION]...\n"
       "Opens the password generator's window: the password of the ID typed, and\n"
       "whole ID lists derived, shown and exported.\n"
       "\n"
       "Options:\n"
       "  --ini FILE  use the settings file FILE instead of the default one\n"
       "  --version   print the program's name and version\n"
       "  -h, --help  show this help\n"
       "Other options are Qt's own (for example -platform NAME, -style NAME).\n"
       "\n"
       "The default settings file is pass.ini, shared with pelqpg: beside the\n"
       "executable in a portable build, in ~/.config/pelqpg/ (or\n"
       "$XDG_CONFIG_HOME/pelqpg/) when installed as a package; 'pelqpg settings\n"
       "--path' shows which.\n");

struct StartOptions {
    std::optional<std::filesystem::path> ini;
    bool help = false;
    bool version = false;
    std::string error;          // a wrong command line
    std::vector<char*> qtArgs;  // argv without our options, for QApplication
};

// The options QApplication takes (one dash or two), from its documentation
// and the X11 platform's; Qt reads them only once it has a display.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"title", true},
    {"icon", true},
    {"name", true},
    {"style", true},
    {"stylesheet", true},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
};

const QtOption* FindQtOption(std::string_view arg) {
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (!arg.starts_with('-')) return nullptr;
    arg.remove_prefix(1);
    for (const QtOption& option : kQtOptions) {
        if (option.name == arg) return &option;
    }
    return nullptr;
}

// Qt's options written with their value after '=' (QApplication's own).
bool IsJoinedQtOption(std::string_view arg) {
    if (arg.starts_with("--")) arg.remove_prefix(1);
    for (std::string_view prefix : {"-style=", "-stylesheet=", "-qmljsdebugger="}) {
        if (arg.starts_with(prefix) && arg.size() > prefix.size()) return true;
    }
    return false;
}

StartOptions ReadOptions(int argc, char* argv[]) {
    StartOptions o;
    o.qtArgs.push_back(argv[0]);
    for (int i = 1; i < argc && o.error.empty(); ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--ini") {
            if (i + 1 >= argc) {
                o.error = pelq::Format(_("option '{option}' needs a value"), {{"option", "--ini"}});
                break;
            }
            o.ini = argv[++i];
        } else if (arg.starts_with("--ini=")) {
            o.ini = std::string(arg.substr(6));
        } else if (const QtOption* qt = FindQtOption(arg)) {
            o.qtArgs.push_back(argv[i]);
            if (!qt->takesValue) continue;
            if (i + 1 >= argc) {
                o.error = pelq::Format(_("option '{option}' needs a value"), {{"option", arg}});
                break;
            }
            o.qtArgs.push_back(argv[++i]);
        } else if (IsJoinedQtOption(arg)) {
            o.qtArgs.push_back(argv[i]);
        } else {
            o.error =
                pelq::Format(_("unknown argument '{argument}'"), {{"argument", pelq::LocaleToMessage(arg)}});
        }
    }
    if (o.ini && o.ini->empty())
        o.error = pelq::Format(_("option '{option}' needs a value"), {{"option", "--ini"}});
    o.qtArgs.push_back(nullptr);
    return o;
}

// "Pelq_PG: message" and the hint to --help, in the terminal's encoding.
std::string HelpHint() { return pelq::Format(_("try '{command}'"), {{"command", "Pelq_PG --help"}}); }

void PrintUsageError(const std::string& message, const std::string& hint = HelpHint()) {
    std::fputs(pelq::Utf8ToTerminal("Pelq_PG: " + message + "\n" + hint + "\n").c_str(), stderr);
}

// The settings file of --ini FILE or of the location rule. Where the rule
// knows no place, the error is shown and the program goes on without a file
// of its own: every load and save then fails with its reason.
std::filesystem::path SettingsFileInUse(const std::optional<std::filesystem::path>& ini) {
    std::filesystem::path path;
    pelq::qt::Guard([&] { path = pelq::SettingsPath(ini); });
    return path;
}

int ProgramMain(StartOptions& options) {
    // What the terminal may still be told, in the user's language; then the
    // process speaks Japanese, set while no other thread reads the
    // environment (the application starts threads).
    const std::string unknownArgument = _("unknown argument '{argument}'");
    const std::string hint = HelpHint();
    pelq::UseJapaneseMessages();
    int qtArgc = static_cast<int>(options.qtArgs.size()) - 1;
    QApplication app(qtArgc, options.qtArgs.data());
    // Qt has taken its own options out; one it left is a mistake too.
    if (qtArgc > 1) {
        PrintUsageError(
            pelq::Format(unknownArgument, {{"argument", pelq::LocaleToMessage(options.qtArgs[1])}}), hint);
        return 2;
    }
    // The windows and the core's messages in them are Japanese in every locale.
    pelq::qt::UseJapaneseCoreMessages();
    pelq::qt::InstallQtTranslations(app);  // Qt's own texts in Japanese too
    pelq::qt::SetApplicationIdentity();

    TF_Settings settings(SettingsFileInUse(options.ini));  // hidden until opened
    TF_Main main(settings);
    main.setWindowIcon(QApplication::windowIcon());  // every size, not the form's one picture
    main.show();                                     // FormShow runs before the window is on the screen
    // Nothing is written at exit: pass.ini changes only through the dialog's OK.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    pelq::ProtectProcessMemory();
    std::setlocale(LC_ALL, "");
    pelq::BindMessageCatalogue();
    StartOptions options = ReadOptions(argc, argv);
    if (!options.error.empty()) {
        PrintUsageError(options.error);
        return 2;
    }
    if (options.help) {
        const std::string help = pelq::Utf8ToTerminal(pelq::Translate(kHelp));
        std::fwrite(help.data(), 1, help.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (options.version) {
        std::printf("Pelq_PG %.*s\n", static_cast<int>(pelq::kVersion.size()), pelq::kVersion.data());
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return ProgramMain(options);
}
