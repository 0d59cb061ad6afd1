#pragma once
// The main window: the live derivation of one ID above, the batch grid of
// IDs and passwords below. It reads its live settings (pass phrase, length,
// character set, quoting) from the settings dialog it is given.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QWidget>

class QAction;
class QLabel;
class QFileDialog;
class QMenu;
class TF_Settings;
class SlipOutput;

namespace Ui {
class TF_Main;
}

namespace pelq::qt {
class HintRouter;
}

class TF_Main : public QWidget {
    Q_OBJECT

public:
    // Runs a file dialog; the chosen file, or nothing when the user cancels.
    // Tests put their own in place of the modal dialog.
    using FileChooser = std::function<std::optional<QString>(QFileDialog& dialog)>;

    // settings: the dialog that owns the settings file and the live
    // settings; it must outlive the window.
    explicit TF_Main(TF_Settings& settings);
    ~TF_Main() override;

    void SetFileChooser(FileChooser chooser);

    // Handlers, named after their control and event.
    void FormCreate();
    void FormShow();
    void E_IDChange();
    void B_SettingsClick();
    void AppHint(const QString& hint);
    void B_LoadFileClick();
    void B_SaveFileClick();
    void N_ClipBoardClick();
    void N_SelectAllClick();
    void N_SlipPdfClick();
    void N_SlipPrintClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSettingsModal();
    void ShowPartNote(const std::string& id);
    // Runs the dialog; the focus then goes back to `opener`.
    std::optional<QString> ChooseFile(QFileDialog& dialog, QWidget* opener);

    std::unique_ptr<Ui::TF_Main> ui_;
    TF_Settings& settings_;
    QFileDialog* OpenDialog1;
    QFileDialog* SaveDialog1;
    QMenu* PopupMenu1;
    QAction* N_ClipBoard;
    QAction* N_SelectAll;
    QAction* N_SlipPdf;
    QAction* N_SlipPrint;
    std::unique_ptr<SlipOutput> slips_;  // keeps the slip dialog's values while the program runs
    QLabel* partNote_;                   // which part of the ID the password depends on
    FileChooser chooser_;
    pelq::qt::HintRouter* hintRouter_ = nullptr;
    bool shown_ = false;
};
