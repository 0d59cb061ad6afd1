#pragma once
// The main window: the live derivation of one ID above, the batch grid of
// IDs and passwords below.
#include <filesystem>
#include <functional>
#include <optional>

#include <QWidget>

#include "main/ui/grid_model.h"
#include "ui_main_window.h"

class QAction;
class QFileDialog;
class QMenu;

namespace pelq::qt {
class HintRouter;
}

class TF_Main : public QWidget, public Ui::TF_Main {
    Q_OBJECT

public:
    // Runs a file dialog; the chosen file, or nothing when the user cancels.
    // Tests put their own in place of the modal dialog.
    using FileChooser = std::function<std::optional<QString>(QFileDialog& dialog)>;

    // iniPath: the settings file (--ini FILE); by default the one the
    // location rule gives.
    explicit TF_Main(std::optional<std::filesystem::path> iniPath = std::nullopt);
    ~TF_Main() override;

    void SetFileChooser(FileChooser chooser);

    // Handlers, named after their control and event.
    void FormCreate(const std::optional<std::filesystem::path>& iniPath);
    void FormShow();
    void E_IDChange();
    void B_SettingsClick();
    void AppHint(const QString& hint);
    void B_LoadFileClick();
    void B_SaveFileClick();
    void N_ClipBoardClick();
    void N_SelectAllClick();

    QFileDialog* OpenDialog1;
    QFileDialog* SaveDialog1;
    QMenu* PopupMenu1;
    QAction* N_ClipBoard;
    QAction* N_SelectAll;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSettingsModal();
    std::optional<QString> ChooseFile(QFileDialog& dialog);

    FileChooser chooser_;
    pelq::qt::HintRouter* hintRouter_ = nullptr;
    bool shown_ = false;
};

// The main window, created first at start.
extern TF_Main* F_Main;
