#pragma once
// The desktop program's slips: rows of the grid to a PDF file or to a
// printer, through the slip dialog, whose values are kept for as long as
// the program runs. Both go through the one slip renderer, so a printer
// gets the pages of the PDF.
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "main/batch/idlist.h"
#include "main/slips/slips.h"

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

class SlipOutput {
public:
    // Runs a modal dialog and returns its result; tests answer in its place.
    using DialogRunner = std::function<int(QDialog& dialog)>;
    // Runs the file dialog: the file chosen, or nothing on cancel.
    using FileChooser = std::function<std::optional<QString>(QFileDialog& dialog)>;

    SlipOutput(QWidget* window, FileChooser chooser);

    void SetDialogRunner(DialogRunner runner);

    // The slip dialog, then the save dialog, then the PDF written all or
    // nothing. Rows without an ID give no slip; none at all is a check
    // message and nothing opens.
    void SaveAsPdf(std::span<const pelq::IdRow> rows);
    // The slip dialog, then the printer dialog, then the pages printed.
    void Print(std::span<const pelq::IdRow> rows);

    const pelq::SlipOptions& Remembered() const noexcept { return options_; }

    static constexpr const char* kSaveCaption = "通知書を PDF に保存";
    static constexpr const char* kPrintCaption = "通知書を印刷";

private:
    std::optional<std::vector<pelq::Slip>> SlipsFor(std::span<const pelq::IdRow> rows);
    bool AskOptions(const QString& caption);

    QWidget* window_;
    FileChooser chooser_;
    DialogRunner runner_;
    pelq::SlipOptions options_;
};

// Prints the slips' pages on `printer` (set up and chosen by the caller):
// each page drawn by the slip renderer at the printer's resolution (at most
// 600 dpi), in bands, and painted as a picture of the whole sheet. Honours
// the page range chosen in the printer dialog. Throws pelq::Error when the
// printer cannot start.
void PrintSlipPages(QPrinter& printer, pelq::SlipPainter& painter, std::span<const pelq::Slip> slips);

// The page size of the paper for a printer.
void SetPrinterPaper(QPrinter& printer, pelq::SlipPaper paper);
