// The grid's slip items in the real main window: the popup menu, the slip
// dialog, the PDF saved and the pages printed (to a PDF file, through the
// printer dialog as a user answers it), read back with poppler's tools.
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "main/slips/ui/slip_dialog.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

const pelq::Bytes kPass = "slip desk key";

// A poppler tool's standard output; a failure to run fails the test.
QString Tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << program << args << p.readAllStandardError();
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList TextLines(const QString& pdf) {
    QStringList lines;
    for (QString line : Tool("pdftotext", {"-raw", pdf, "-"}).split(u'\n')) {
        line.remove(u'\f');
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    }
    return lines;
}

QString InfoField(const QString& pdf, const QString& field) {
    for (const QString& line : Tool("pdfinfo", {pdf}).split(u'\n')) {
        if (line.startsWith(field + u':')) return line.mid(field.size() + 1).trimmed();
    }
    return {};
}

// The page as 8-bit grey pixels at 72 dpi.
QImage PagePicture(const QString& pdf, int page, const QString& prefix) {
    Tool("pdftoppm", {"-gray", "-r", "72", "-f", QString::number(page), "-l", QString::number(page),
                      "-singlefile", pdf, prefix});
    return QImage(prefix + ".pgm").convertToFormat(QImage::Format_Grayscale8);
}

// How far two pictures of a page are apart: the share of 6 x 6 pixel blocks
// (about 2 mm) whose mean grey differs by more than 48 of 255. A printed
// page is a picture, rasterised and smoothed unlike the PDF's type, which
// moves the pixels of every letter's edge a little; a slip moved, missing
// or different moves whole blocks.
double FarBlockShare(const QImage& a, const QImage& b) {
    constexpr int n = 6;
    if (a.isNull() || b.isNull()) return 1.0;
    // A page size rounded to whole points may give a pixel more.
    if (std::abs(a.width() - b.width()) > 1 || std::abs(a.height() - b.height()) > 1) return 1.0;
    const int columns = std::min(a.width(), b.width()) / n;
    const int rows = std::min(a.height(), b.height()) / n;
    qint64 far = 0;
    for (int by = 0; by < rows; ++by) {
        for (int bx = 0; bx < columns; ++bx) {
            int sa = 0, sb = 0;
            for (int y = by * n; y < by * n + n; ++y) {
                const uchar* p = a.constScanLine(y);
                const uchar* q = b.constScanLine(y);
                for (int x = bx * n; x < bx * n + n; ++x) {
                    sa += p[x];
                    sb += q[x];
                }
            }
            far += std::abs(sa - sb) > 48 * n * n;
        }
    }
    return double(far) / double(columns * rows);
}

// Runs `answer` on the modal dialog of type T once it is up (the code under
// test may open others before it); the wait ends with `scope`, so that a
// dialog that never came up is not answered in a later test.
template <class T>
void WhenModal(QObject& scope, std::function<void(T&)> answer) {
    auto* timer = new QTimer(&scope);
    auto deadline = std::make_shared<int>(500);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, deadline, answer] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(*dialog);
        } else if (--*deadline == 0) {
            timer->stop();
            timer->deleteLater();
            qWarning("no dialog came up");
        }
    });
    timer->start(10);
}

class Desk {
public:
    Desk() {
        pelq::PassSettings s = SettingsWithPass(kPass);
        s.len = 10;
        program.StartWith(s);
        Main().SetFileChooser([this](QFileDialog& dialog) -> std::optional<QString> {
            ++fileDialogs;
            nameFilters = dialog.nameFilters();
            if (file.isEmpty()) return std::nullopt;
            return file;
        });
    }
    TF_Main& Main() { return program.Main(); }
    GridView& Grid() { return *Controls(Main()).StringGrid1; }
    QString File(const std::string& name) { return QString::fromStdString((program.Dir() / name).string()); }

    void Import(const pelq::Bytes& content) {
        WriteBytes(program.Dir() / "ids.txt", content);
        file = File("ids.txt");
        QTest::mouseClick(Controls(Main()).B_LoadFile, Qt::LeftButton);
    }
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = {}) {
        const QRect cell = Grid().visualRect(Grid().model()->index(row, column));
        QTest::mouseClick(Grid().viewport(), Qt::LeftButton, modifiers, cell.center());
    }
    // Opens the grid's popup menu with a right click, as a user does, and
    // gives its items' texts; chooses `item` (an object name) when given.
    QStringList Menu(const char* item = nullptr) {
        const QPoint at = Grid().visualRect(Grid().model()->index(0, 0)).center();
        QMetaObject::invokeMethod(&Grid(), "customContextMenuRequested", Q_ARG(QPoint, at));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return {"<no menu>"};
        QStringList texts;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (item != nullptr && action->objectName() == QLatin1String(item)) chosen = action;
        }
        menu->close();
        if (chosen != nullptr) chosen->trigger();
        return texts;
    }

    Program program;
    MessageLog log;
    QObject scope;  // of the dialog answers waiting
    QString file;
    int fileDialogs = 0;
    QStringList nameFilters;
};

QStringList ExpectedLines(const std::vector<pelq::Bytes>& ids, const QString& title, const QString& note) {
    const pelq::Bytes chars = pelq::BuildCharSet({});
    QStringList lines;
    for (const pelq::Bytes& id : ids) {
        lines << title << QStringLiteral("ID ") + FromBytes(id)
              << QStringLiteral("パスワード ") + FromBytes(pelq::DerivePassword(kPass, id, 10, chars));
        if (!note.isEmpty()) lines << note;
    }
    return lines;
}

// Fills the slip dialog as a user does and presses OK.
void FillAndAccept(SlipDialog& d, const QString& title, const QString& note, int paper, int perPage) {
    d.E_SlipTitle->selectAll();
    Type(d.E_SlipTitle, title);
    d.E_SlipNote->selectAll();
    Type(d.E_SlipNote, note);
    d.C_SlipPaper->setCurrentIndex(paper);
    d.E_SlipsPerPage->setValue(perPage);
    QTest::mouseClick(d.B_SlipButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Answers the printer dialog: the PDF file "printer", the file named, Print.
void PrintToFile(QPrintDialog& d, const QString& pdf) {
    auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
    auto* name = d.findChild<QLineEdit*>(QStringLiteral("filename"));
    QVERIFY2(printers && name, "the printer dialog's printer list and file name");
    printers->setCurrentIndex(printers->count() - 1);  // the file printer comes last
    name->setText(pdf);
    auto* buttons = d.findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

}  // namespace

class SlipsTest : public QObject {
    Q_OBJECT

private slots:
    void popupMenuKeepsItsItemsAndAddsTheSlips();
    void savesSlipsOfTheSelectedRows();
    void oneSelectedCellGivesEveryRowAndTheDialogRemembers();
    void printsThePagesOfThePdf();
    void noIdGivesAMessageAndNoDialog();
    void dialogRefusesAnEmptyTitle();
};

void SlipsTest::popupMenuKeepsItsItemsAndAddsTheSlips() {
    Desk desk;
    QCOMPARE(desk.Menu(), (QStringList{"選択範囲をコピー(&C)", "全選択(&A)", "-", "通知書を PDF に保存...",
                                       "通知書を印刷..."}));
}

void SlipsTest::savesSlipsOfTheSelectedRows() {
    Desk desk;
    desk.Import("alpha\r\nbravo\r\n\r\ncharlie\r\ndelta\r\necho\r\n");
    // Rows 2 to 5 of the grid (bravo, the empty row, charlie, delta), both
    // columns.
    desk.Click(1, 0);
    desk.Click(4, 1, Qt::ShiftModifier);
    QCOMPARE(desk.Grid().Selection(), (GridView::Block{0, 1, 1, 4}));

    const QString pdf = desk.File("slips.pdf");
    desk.file = pdf;
    bool asked = false;
    WhenModal<SlipDialog>(desk.scope, [&](SlipDialog& d) {
        asked = true;
        QCOMPARE(d.windowTitle(), QStringLiteral("通知書を PDF に保存"));
        QCOMPARE(d.E_SlipTitle->text(), QStringLiteral("パスワード通知書"));
        QCOMPARE(d.E_SlipsPerPage->value(), 10);
        FillAndAccept(d, "3年B組 アカウント", "初回ログイン後に変更してください", 1 /* B5 */, 2);
    });
    desk.Menu("N_SlipPdf");
    QVERIFY(asked);
    QCOMPARE(desk.fileDialogs, 2);  // the import's, then the PDF's
    QCOMPARE(desk.nameFilters, QStringList{"PDF ファイル(*.pdf)"});
    QVERIFY2(desk.log.All().empty(), qPrintable(desk.log.Lines().join('\n')));

    QCOMPARE(TextLines(pdf), ExpectedLines({"bravo", "charlie", "delta"}, "3年B組 アカウント",
                                           "初回ログイン後に変更してください"));
    QCOMPARE(InfoField(pdf, "Pages"), QStringLiteral("2"));
    QVERIFY2(InfoField(pdf, "Page size").startsWith("515.906 x 728.504"), "JIS B5");
    QCOMPARE(InfoField(pdf, "Title"), QStringLiteral("パスワード通知書"));
    struct stat st {};
    QCOMPARE(::stat(pdf.toLocal8Bit().constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, 0600u);
}

void SlipsTest::oneSelectedCellGivesEveryRowAndTheDialogRemembers() {
    Desk desk;
    desk.Import("alpha\nbravo\ncharlie\n");
    desk.Click(1, 1);  // one cell
    desk.file = desk.File("first.pdf");
    WhenModal<SlipDialog>(desk.scope,
                          [](SlipDialog& d) { FillAndAccept(d, "情報科", "", 2 /* Letter */, 4); });
    desk.Menu("N_SlipPdf");
    QCOMPARE(TextLines(desk.File("first.pdf")), ExpectedLines({"alpha", "bravo", "charlie"}, "情報科", ""));
    QVERIFY2(InfoField(desk.File("first.pdf"), "Page size").startsWith("612 x 792"), "Letter");

    // The values come back the next time, for printing too; Cancel writes
    // nothing and opens nothing more.
    bool seen = false;
    WhenModal<SlipDialog>(desk.scope, [&](SlipDialog& d) {
        seen = true;
        QCOMPARE(d.windowTitle(), QStringLiteral("通知書を印刷"));
        QCOMPARE(d.E_SlipTitle->text(), QStringLiteral("情報科"));
        QCOMPARE(d.C_SlipPaper->currentIndex(), 2);
        QCOMPARE(d.E_SlipsPerPage->value(), 4);
        QTest::mouseClick(d.B_SlipButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    desk.Menu("N_SlipPrint");
    QVERIFY(seen);
    QCOMPARE(desk.fileDialogs, 2);  // the import's and the first save's
    QVERIFY(desk.log.All().empty());
}

void SlipsTest::printsThePagesOfThePdf() {
    Desk desk;
    pelq::Bytes list;
    for (int i = 1; i <= 13; ++i) list += "user" + std::to_string(i) + "\n";
    desk.Import(list);
    const QString note = QStringLiteral("初回ログイン後に変更してください");

    // The same slips as a PDF, for the comparison.
    const QString saved = desk.File("saved.pdf");
    desk.file = saved;
    WhenModal<SlipDialog>(desk.scope,
                          [&](SlipDialog& d) { FillAndAccept(d, "パスワード通知書", note, 0, 10); });
    desk.Menu("N_SlipPdf");

    const QString printed = desk.File("printed.pdf");
    bool printerAsked = false;
    WhenModal<SlipDialog>(desk.scope, [&](SlipDialog& d) {
        QTest::mouseClick(d.B_SlipButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        WhenModal<QPrintDialog>(desk.scope, [&](QPrintDialog& p) {
            printerAsked = true;
            PrintToFile(p, printed);
        });
    });
    desk.Menu("N_SlipPrint");
    QVERIFY(printerAsked);
    QVERIFY2(desk.log.All().empty(), qPrintable(desk.log.Lines().join('\n')));

    QCOMPARE(InfoField(printed, "Pages"), QStringLiteral("2"));
    QCOMPARE(InfoField(printed, "Pages"), InfoField(saved, "Pages"));
    QVERIFY2(InfoField(printed, "Page size").startsWith("595"), "A4");
    // The printed pages are pictures of the PDF's pages.
    for (const int page : {1, 2}) {
        const double share = FarBlockShare(PagePicture(printed, page, desk.File("p")),
                                           PagePicture(saved, page, desk.File("s")));
        QVERIFY2(share < 0.005,
                 qPrintable(QStringLiteral("page %1: %2 of the blocks differ").arg(page).arg(share)));
    }
    // The comparison sees other slips: page 1 printed against page 2 saved.
    QVERIFY(FarBlockShare(PagePicture(printed, 1, desk.File("p")), PagePicture(saved, 2, desk.File("s"))) >
            0.02);
}

void SlipsTest::noIdGivesAMessageAndNoDialog() {
    Desk desk;
    desk.Import("\n\n  \n");
    bool opened = false;
    WhenModal<SlipDialog>(desk.scope, [&](SlipDialog& d) {
        opened = true;
        d.reject();
    });
    desk.Menu("N_SlipPdf");
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QCOMPARE(desk.log.Lines(), QStringList{Line(MessageKind::CheckMessage, "通知書にする ID がありません")});
    QCOMPARE(desk.fileDialogs, 1);  // the import's
}

void SlipsTest::dialogRefusesAnEmptyTitle() {
    Desk desk;
    desk.Import("alpha\n");
    bool stayed = false;
    WhenModal<SlipDialog>(desk.scope, [&](SlipDialog& d) {
        d.E_SlipTitle->clear();
        QTest::mouseClick(d.B_SlipButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        stayed = d.isVisible();
        QTest::mouseClick(d.B_SlipButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    desk.Menu("N_SlipPdf");
    QVERIFY(stayed);
    QCOMPARE(desk.log.Lines(), QStringList{Line(MessageKind::CheckMessage, "通知書の表題が空です")});
    QCOMPARE(desk.fileDialogs, 1);
}

int RunSlipsTests(int argc, char** argv) {
    SlipsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_slips.moc"
