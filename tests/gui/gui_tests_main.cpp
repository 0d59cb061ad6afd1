#include <QApplication>

#include "gui_tests.h"
#include "platform/qt/translations.h"

int main(int argc, char** argv) {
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
    int failed = 0;
    failed += RunSettingsDialogTests(argc, argv);
    failed += RunMainWindowTests(argc, argv);
    failed += RunBatchTests(argc, argv);
    failed += RunNativeTextTests(argc, argv);
    failed += RunAccessibilityTests(argc, argv);
    failed += RunSlipsTests(argc, argv);
    failed += RunSharedFileTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
