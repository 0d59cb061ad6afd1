#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string_view>

#include "gui_tests.h"
#include "platform/i18n.h"
#include "platform/qt/translations.h"

// gui_tests [--suite CLASS] [Qt Test arguments]: every class, or the one
// named (NativeTextTest, ...), with the test functions and options given.
int main(int argc, char** argv) {
    // Qt keeps the file dialogs' state (column widths, folders) in the
    // user's QtProject.conf: a folder of this run's own, so that no earlier
    // run, and no other program, decides what the dialogs show.
    QTemporaryDir config;
    if (!config.isValid()) qFatal("no temporary folder for the configuration");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    pelq::UseJapaneseMessages();  // as the program: before the application starts threads
    QApplication app(argc, argv);
    // As the program starts: Qt's own texts and the core's messages in Japanese.
    if (!pelq::qt::InstallQtTranslations(app)) {
        qCritical("Qt's Japanese catalogue qtbase_ja is missing (Debian: qt6-translations-l10n)");
        return 1;
    }
    if (!pelq::qt::UseJapaneseCoreMessages()) {
        qCritical("the program's Japanese catalogue is missing from its resources");
        return 1;
    }
    std::string_view only;
    if (argc >= 3 && std::strcmp(argv[1], "--suite") == 0) {
        only = argv[2];
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    struct Suite {
        std::string_view name;
        int (*run)(int, char**);
    };
    const Suite suites[] = {
        {"SettingsDialogTest", RunSettingsDialogTests},
        {"MainWindowTest", RunMainWindowTests},
        {"BatchTest", RunBatchTests},
        {"NativeTextTest", RunNativeTextTests},
        {"AccessibilityTest", RunAccessibilityTests},
        {"SlipsTest", RunSlipsTests},
        {"SharedFileTest", RunSharedFileTests},
    };
    int failed = 0;
    bool ran = false;
    for (const Suite& suite : suites) {
        if (!only.empty() && suite.name != only) continue;
        ran = true;
        failed += suite.run(argc, argv);
    }
    if (!ran) {
        qCritical("no test class %.*s", static_cast<int>(only.size()), only.data());
        return 1;
    }
    return failed == 0 ? 0 : 1;
}
