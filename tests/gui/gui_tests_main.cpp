#include <QApplication>

#include "gui_tests.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    failed += RunSettingsDialogTests(argc, argv);
    failed += RunMainWindowTests(argc, argv);
    failed += RunBatchTests(argc, argv);
    return failed == 0 ? 0 : 1;
}
