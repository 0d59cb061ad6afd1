// The desktop program's import of a long ID list, timed as the user sees it:
// from the import button's handler until the grid has been laid out and
// painted with the new rows, deriving on every processor the process may use;
// then select-all and the jump to the last row, each until painted; then
// closing the window.
//
//   pelq_bench_gui DIR IDFILE     DIR holds the pass.ini to use
//
// Prints "<import s> <peak RSS KiB> <select-all s> <scroll s> <data rows> <close s>".
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QApplication>
#include <QFileDialog>
#include <QScrollBar>

#include "main/ui/grid_model.h"
#include "main/ui/main_window.h"
#include "platform/qt/messages.h"
#include "settings/settings_location.h"
#include "settings/ui/settings_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Lets queued layout and paint requests run, then paints what is left now.
void Settle(QWidget& window) {
    QCoreApplication::processEvents();
    window.repaint();
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fputs("usage: pelq_bench_gui DIR IDFILE\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    bool failed = false;
    pelq::qt::SetMessageHook([&failed](const pelq::qt::ShownMessage& m) {
        std::fprintf(stderr, "pelq_bench_gui: %s\n", m.text.toLocal8Bit().constData());
        failed = true;
    });

    try {
        TF_Settings settings(pelq::SettingsFilePath(std::filesystem::absolute(argv[1])));
        auto window = std::make_unique<TF_Main>(settings);
        TF_Main& main = *window;
        auto* grid = main.findChild<GridView*>(QStringLiteral("StringGrid1"));
        if (!grid) throw std::runtime_error("the main window has no grid StringGrid1");
        const QString idFile = QString::fromLocal8Bit(argv[2]);
        main.SetFileChooser([idFile](QFileDialog&) { return std::optional<QString>(idFile); });
        main.show();
        Settle(main);
        if (failed) return 1;

        auto start = Clock::now();
        main.B_LoadFileClick();
        Settle(main);
        const double import = Since(start);

        start = Clock::now();
        main.N_SelectAllClick();
        Settle(main);
        const double selectAll = Since(start);

        start = Clock::now();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        Settle(main);
        const double scroll = Since(start);

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const std::size_t rows = grid->Grid().Rows().size();

        // Closing, as the close box does: until the window is gone and its
        // rows are freed.
        start = Clock::now();
        main.close();
        QCoreApplication::processEvents();
        window.reset();
        const double close = Since(start);

        std::printf("%.6f %ld %.6f %.6f %zu %.6f\n", import, usage.ru_maxrss, selectAll, scroll, rows, close);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pelq_bench_gui: %s\n", e.what());
        return 1;
    }
    return failed ? 1 : 0;
}
