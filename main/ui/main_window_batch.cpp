// The batch handlers of the main window: import, export, copy, select-all.
#include <span>
#include <vector>

#include <QButtonGroup>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>

#include "main/batch/clipboard_text.h"
#include "main/batch/export.h"
#include "main/batch/idlist.h"
#include "main/batch/import.h"
#include "main/batch/shared_passwords.h"
#include "main/slips/ui/slip_output.h"
#include "main/ui/main_window.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"
#include "settings/ui/settings_dialog.h"
#include "ui_main_window.h"

namespace {

// The rows the slips are made of: those of the selection, or every row when
// the selection is one cell (nothing chosen yet, or a click on a cell).
std::span<const pelq::IdRow> SlipRows(const GridView& grid) {
    const std::vector<pelq::IdRow>& rows = grid.Grid().Rows();
    const GridView::Block block = grid.Selection();
    if (block.left == block.right && block.top == block.bottom) return rows;
    return std::span<const pelq::IdRow>(rows).subspan(static_cast<std::size_t>(block.top),
                                                      static_cast<std::size_t>(block.bottom - block.top + 1));
}

// Clipboard managers keep no history of data marked so (KDE's convention,
// followed by password managers).
const QString kPasswordManagerHint = QStringLiteral("x-kde-passwordManagerHint");
// The cells' own bytes, for receivers that take CP932 text as it stands.
const QString kCp932Text = QStringLiteral("text/plain;charset=windows-31j");

}  // namespace

// Every row is read and derived before the grid changes, so a failure (an
// unreadable file, no characters to draw from) leaves the grid as it was,
// and a file without lines changes nothing.
void TF_Main::B_LoadFileClick() {
    const std::optional<QString> file = ChooseFile(*OpenDialog1, ui_->B_LoadFile);
    if (!file) return;
    std::vector<pelq::IdRow> rows = pelq::ImportIdFile(pelq::qt::ToPath(*file), settings_.PassPhrase(),
                                                       settings_.Length(), settings_.UseChars());
    if (rows.empty()) return;
    pelq::SharedPasswordFinder shared;
    for (const pelq::IdRow& row : rows) shared.Add(row.id);
    ui_->StringGrid1->ReplaceRows(std::move(rows));
    // Once the grid shows the rows: different IDs that were given one password.
    if (const std::string report = pelq::SharedPasswordReport(shared.Groups()); !report.empty()) {
        pelq::qt::ShowWarning(pelq::qt::kApplicationTitle, report);
    }
}

void TF_Main::B_SaveFileClick() {
    const std::vector<pelq::IdRow>& rows = ui_->StringGrid1->Grid().Rows();
    if (pelq::NothingToSave(rows)) return;
    const std::optional<QString> file = ChooseFile(*SaveDialog1, ui_->B_SaveFile);
    if (!file) return;
    // The quoting in force when saving, not when the rows were imported.
    const std::string_view quote = pelq::QuoteFor(settings_.Quote());
    const char separator = pelq::SeparatorForPath(pelq::qt::ToCp932Lossy(*file));
    pelq::WriteExportFile(pelq::qt::ToPath(*file), rows, quote, separator);
}

void TF_Main::N_ClipBoardClick() {
    const GridView::Block block = ui_->StringGrid1->Selection();
    const pelq::Bytes text = pelq::BuildClipboardText(ui_->StringGrid1->Grid().Rows(), block.left, block.top,
                                                      block.right, block.bottom);
    auto* mime = new QMimeData;
    mime->setText(pelq::qt::FromCp932(text));
    mime->setData(kCp932Text, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    mime->setData(kPasswordManagerHint, QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void TF_Main::N_SelectAllClick() {
    const GridModel& grid = ui_->StringGrid1->Grid();
    ui_->StringGrid1->Select(grid.index(0, 0), grid.index(grid.rowCount() - 1, GridModel::kColumns - 1));
}

void TF_Main::N_SlipPdfClick() { slips_->SaveAsPdf(SlipRows(*ui_->StringGrid1)); }

void TF_Main::N_SlipPrintClick() { slips_->Print(SlipRows(*ui_->StringGrid1)); }
