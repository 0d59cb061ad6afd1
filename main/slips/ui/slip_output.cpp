/*
 * Takes rows of IDs and passwords to a PDF file or to a printer. Both paths make the slips first,
 * then ask for the options, then for the target, and do the long work last, under the wait cursor.
 * The state they share is options_: AskOptions() fills the dialog from it and stores the answer
 * back, and the writer, the painter and the page count then read it. A cancel or an empty list
 * ends a path with a plain return, while failures leave as exceptions.
 */
#include "main/slips/ui/slip_output.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "main/slips/ui/slip_dialog.h"
#include "platform/error.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"
#include "platform/atomic_file.h"

namespace {

// Rows of a printer's page painted at once: a few megabytes at 600 dpi.
constexpr int kBandRows = 256;
// An upper bound only: a printer at 1200 dpi is asked for 600, a quarter of the pixels, and one at
// 300 dpi stays as it is.
constexpr int kMaxPrintDpi = 600;

// The wait cursor for as long as a long piece of work runs.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
    // gives it on a throw too, and a copy would restore twice.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

SlipOutput::SlipOutput(QWidget* window, FileChooser chooser)
    : window_(window), chooser_(std::move(chooser)), runner_([](QDialog& d) { return d.exec(); }) {}

void SlipOutput::SetDialogRunner(DialogRunner runner) { runner_ = std::move(runner); }

// Runs before any dialog opens, so a password without a UTF-8 form throws before the user has been
// asked anything.
std::optional<std::vector<pelq::Slip>> SlipOutput::SlipsFor(std::span<const pelq::IdRow> rows) {
    std::vector<pelq::Slip> slips;
    for (const pelq::IdRow& row : rows) {
        // A grid without data still holds one empty row, so a list that is not empty can end up
        // with no slips.
        if (!row.id.empty()) slips.push_back(pelq::SlipOfRow(row.id, row.password));
    }
    if (slips.empty()) {
        pelq::qt::ShowCheckMessage(pelq::Translate(pelq::kMsgNoSlips));
        return std::nullopt;
    }
    return slips;
}

// A cancel leaves options_ as it was. Accepted values are kept even when the file or printer
// dialog that follows is cancelled.
bool SlipOutput::AskOptions(const QString& caption) {
    SlipDialog dialog(options_, caption, window_);
    if (runner_(dialog) != QDialog::Accepted) return false;
    options_ = dialog.Options();
    return true;
}

void SlipOutput::SaveAsPdf(std::span<const pelq::IdRow> rows) {
    const std::optional<std::vector<pelq::Slip>> slips = SlipsFor(rows);
    if (!slips || !AskOptions(QString::fromUtf8(kSaveCaption))) return;
    QFileDialog dialog(window_);
    dialog.setObjectName(QStringLiteral("SlipSaveDialog"));
    // Qt's own dialog, as the window's other file dialogs: its texts follow
    // the program's Japanese catalogue on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF ファイル(*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(QStringLiteral("通知書.pdf"));
    const std::optional<QString> file = chooser_(dialog);
    if (!file) return;

    const BusyCursor busy;
    // Declared before pdf, whose sink refers to it, so that it outlives the writer.
    pelq::AtomicFileWriter out(pelq::qt::ToPath(*file));
    pelq::SlipPdfWriter pdf(options_, [&out](std::string_view bytes) { out.Write(bytes); });
    for (const pelq::Slip& slip : *slips) pdf.Add(slip);
    pdf.Finish();
    // Comes after Finish(), which ends the document and may still send bytes to the sink. A throw
    // from Add() or Finish() skips this line, and the all-or-nothing write rests on that.
    out.Commit();
}

void SlipOutput::Print(std::span<const pelq::IdRow> rows) {
    const std::optional<std::vector<pelq::Slip>> slips = SlipsFor(rows);
    if (!slips || !AskOptions(QString::fromUtf8(kPrintCaption))) return;
    // Made ahead of the printer dialog because its constructor checks the options and the fonts: a
    // missing font is reported before a printer is chosen.
    pelq::SlipPainter painter(options_);
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromUtf8(pelq::kSlipDocumentTitle.data(),
                                         static_cast<qsizetype>(pelq::kSlipDocumentTitle.size())));
    SetPrinterPaper(printer, options_.paper);
    // Rounds up: 21 slips at 10 a page give (21 + 9) / 10 = 3 pages.
    const int pages = static_cast<int>((slips->size() + static_cast<std::size_t>(options_.perPage) - 1) /
                                       static_cast<std::size_t>(options_.perPage));
    printer.setFromTo(1, pages);
    QPrintDialog dialog(&printer, window_);
    dialog.setObjectName(QStringLiteral("SlipPrintDialog"));
    dialog.setMinMax(1, pages);
    // PrintSlipPages() knows only a page range or the whole job, so these two choices, which it
    // would print as the whole job, are not offered.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    if (runner_(dialog) != QDialog::Accepted) return;
    // The paper of the slips, whatever the dialog's page set-up says: the
    // pages are laid out for it.
    SetPrinterPaper(printer, options_.paper);
    const BusyCursor busy;
    PrintSlipPages(printer, painter, *slips);
}

void SetPrinterPaper(QPrinter& printer, pelq::SlipPaper paper) {
    QPageSize::PageSizeId id = QPageSize::A4;
    // QPageSize::B5 is the ISO sheet of 176 x 250 mm; the slips are laid out for the JIS one.
    if (paper == pelq::SlipPaper::B5) id = QPageSize::JisB5;
    if (paper == pelq::SlipPaper::Letter) id = QPageSize::Letter;
    printer.setPageSize(QPageSize(id));
    printer.setPageOrientation(QPageLayout::Portrait);
    // The renderer's own margins place the slips on the sheet.
    printer.setFullPage(true);
}

void PrintSlipPages(QPrinter& printer, pelq::SlipPainter& painter, std::span<const pelq::Slip> slips) {
    // Has to come before begin(): a printer at work takes no new resolution, and the pixel sizes
    // below are read at this one.
    if (printer.resolution() > kMaxPrintDpi) printer.setResolution(kMaxPrintDpi);
    const std::size_t perPage = static_cast<std::size_t>(painter.Options().perPage);
    const int pageCount = static_cast<int>((slips.size() + perPage - 1) / perPage);
    int first = 1, last = pageCount;
    // With 4 pages, a range of 3 to 9 becomes 3 to 4, while 6 to 9 leaves first at 6 and last at
    // 4, so nothing is printed. No slips give 0 pages and end at the same test, before a job is
    // started.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(1, printer.fromPage());
        last = std::min(pageCount, printer.toPage() > 0 ? printer.toPage() : pageCount);
    }
    if (first > last) return;

    QPainter qp;
    if (!qp.begin(&printer)) throw pelq::Error("印刷を始められません (プリンターを確かめてください)");
    // The sheet in the device's pixels, as the painter sees it (the whole
    // paper: full-page mode).
    const pelq::PageSize page = painter.Page();
    // The smaller ratio keeps the whole page on the sheet when the device's whole-pixel sides do
    // not match the page's proportions exactly.
    const double pixelsPerPoint = std::min(printer.width() / page.width, printer.height() / page.height);
    const int width = static_cast<int>(std::lround(page.width * pixelsPerPoint));
    const int height = static_cast<int>(std::lround(page.height * pixelsPerPoint));
    QImage band(width, kBandRows, QImage::Format_RGB32);
    for (int p = first; p <= last; ++p) {
        // The first sheet is there from begin(), so a new one is asked for only between pages.
        if (p > first && !printer.newPage()) {
            qp.end();
            throw pelq::Error("印刷を続けられません (プリンターを確かめてください)");
        }
        // Page 3 at 10 a page begins at slip 20; of 24 slips it takes min(10, 4) = 4.
        const std::size_t begin = static_cast<std::size_t>(p - 1) * perPage;
        const std::span<const pelq::Slip> onPage =
            slips.subspan(begin, std::min(perPage, slips.size() - begin));
        for (int top = 0; top < height; top += kBandRows) {
            // The last band is usually shorter: a height of 7016 gives 27 full bands and one of
            // 104 rows. The image is reused, so copy() below leaves out the rows still holding the
            // band before.
            const int rows = std::min(kBandRows, height - top);
            painter.PaintPageBand(onPage, pixelsPerPoint, top, band.bits(), width, rows,
                                  static_cast<int>(band.bytesPerLine()));
            // Grey pixels only: a quarter of the data for the printer.
            qp.drawImage(QPoint(0, top),
                         band.copy(0, 0, width, rows).convertToFormat(QImage::Format_Grayscale8));
        }
    }
    if (!qp.end()) throw pelq::Error("印刷を終えられません (プリンターを確かめてください)");
}
