// The program block: the application, its two windows, the message loop.
#include <QApplication>
#include <QIcon>

#include "main/ui/main_window.h"
#include "platform/process.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"
#include "settings/ui/settings_dialog.h"

namespace {

int ProgramMain(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(pelq::qt::FromUtf8(pelq::kApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/pelq/icon.xpm")));

    TF_Main main;          // first: FormCreate sets ExeDir and routes the hints
    TF_Settings settings;  // hidden until opened
    main.show();           // FormShow runs before the window is on the screen
    // Nothing is written at exit: pass.ini changes only through the dialog's OK.
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    pelq::ProtectProcessMemory();
    return ProgramMain(argc, argv);
}
