// Import, export, copy and select-all in the real main window; the file
// dialogs are replaced by a chooser that names the file.
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "main/batch/import.h"
#include "platform/qt/qt_text.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

// Shared by the settings that Batch starts with and by Expected(), which derives the passwords
// separately; the two agree only while both use this key.
const pelq::Bytes kPass = "batch key";

QString Native(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Stands in for the file dialogs: answers with `file` (or cancels when it is
// empty) and remembers how the dialog was set up.
struct Chooser {
    // Has to be set before the click that opens a dialog; it stays set, so a later dialog gets the
    // same answer until it is changed.
    QString file;
    // Counts imports and saves alike, so a test that expects no save dialog must allow for the one
    // its own import opened.
    int calls = 0;
    // This and the fields below are overwritten by each dialog, so they describe the last one
    // only.
    QStringList nameFilters;
    QFileDialog::AcceptMode acceptMode{};
    QFileDialog::FileMode fileMode{};
    QString defaultSuffix;
    bool confirmsOverwrite = false;
    QStringList initialFiles;
    QString directory;

    // The lambda keeps `this`, so the Chooser must stay at its address for as long as the window
    // may ask for a file. The set-up is recorded before the answer is chosen, so it is known for a
    // cancelled dialog too.
    void Install(TF_Main& main) {
        main.SetFileChooser([this](QFileDialog& dialog) -> std::optional<QString> {
            ++calls;
            nameFilters = dialog.nameFilters();
            acceptMode = dialog.acceptMode();
            fileMode = dialog.fileMode();
            defaultSuffix = dialog.defaultSuffix();
            // Qt's option is the negative one: overwriting is confirmed as long as
            // DontConfirmOverwrite is not set.
            confirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
            initialFiles = dialog.selectedFiles();
            directory = dialog.directory().absolutePath();
            if (file.isEmpty()) return std::nullopt;
            return file;
        });
    }
};

// A started program with a known key and length, its message boxes recorded and its file dialogs
// answered by the Chooser. Tests set up files through Import() and Save(), which press the real
// buttons, then read the grid, the log, the chooser or the disk.
class Batch {
public:
    Batch() {
        pelq::PassSettings s = SettingsWithPass(kPass);
        // Expected() derives with the same 10; the two numbers have to change together.
        s.len = 10;
        program.StartWith(s);
        chooser.Install(Main());
    }
    TF_Main& Main() { return program.Main(); }
    GridView& Grid() { return *Controls(program.Main()).StringGrid1; }
    // A reference to the grid's own rows, not a snapshot. A test that compares before and after
    // has to copy them before the next import.
    const std::vector<pelq::IdRow>& Rows() { return Grid().Grid().Rows(); }

    std::filesystem::path File(const std::string& name) { return program.Dir() / name; }

    // Writes `content` byte for byte, points the chooser at the file and clicks the load button. A
    // second import under the same name overwrites the first file.
    void Import(const pelq::Bytes& content, const std::string& name = "ids.txt") {
        WriteBytes(File(name), content);
        chooser.file = QString::fromStdString(File(name).string());
        QTest::mouseClick(Controls(Main()).B_LoadFile, Qt::LeftButton);
    }
    // The file need not exist, and `name` may hold a folder part, which saveFailureNamesTheFile()
    // uses to make the save fail.
    void Save(const std::string& name) {
        chooser.file = QString::fromStdString(File(name).string());
        QTest::mouseClick(Controls(Main()).B_SaveFile, Qt::LeftButton);
    }
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // view itself. The cell has to be scrolled into sight for its centre to be hit. The order is
    // row, then column, the reverse of the QPoint values in the copy table.
    void Click(int row, int column, Qt::KeyboardModifiers modifiers = {},
               Qt::MouseButton button = Qt::LeftButton) {
        const QRect cell = Grid().visualRect(Grid().model()->index(row, column));
        QTest::mouseClick(Grid().viewport(), button, modifiers, cell.center());
    }
    // Returns the raw bytes of one format; a missing format and an empty one both give an empty
    // array.
    QByteArray Clipboard(const QString& format) {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        return data ? data->data(format) : QByteArray();
    }

    // Declared before the log and the chooser and so destroyed after them. All three exist before
    // the constructor's body runs, so boxes shown during the start are already recorded.
    Program program;
    MessageLog log;
    Chooser chooser;
};

// Builds the rows an import should give, calling the derivation directly instead of going through
// the window. The IDs are passed as they should be stored, already trimmed and cut, and an empty
// ID is paired with an empty password.
std::vector<pelq::IdRow> Expected(const std::vector<pelq::Bytes>& ids) {
    const pelq::Bytes chars = pelq::BuildCharSet({});  // the settings' set
    std::vector<pelq::IdRow> rows;
    for (const pelq::Bytes& id : ids) {
        rows.push_back({id, id.empty() ? pelq::Bytes() : pelq::DerivePassword(kPass, id, 10, chars)});
    }
    return rows;
}

// The selected block's cells, TAB between them, CR LF after each row.
QByteArray BlockText(const std::vector<pelq::IdRow>& rows, const GridView::Block& b) {
    QByteArray text;
    for (int r = b.top; r <= b.bottom; ++r) {
        for (int c = b.left; c <= b.right; ++c) {
            const pelq::IdRow& row = rows[static_cast<std::size_t>(r)];
            text += QByteArray::fromStdString(c == 0 ? row.id : row.password);
            // The TAB only separates cells: a block of both columns gives ID, TAB, password, CR
            // LF, while a block of one column has no TAB at all.
            if (c != b.right) text += '\t';
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace

// Makes an import fail; the path of the file it imported.
using ImportFailure = std::function<std::filesystem::path(Batch&)>;

// QFETCH and addColumn() carry values as Qt meta types, so both types have to be declared here,
// before the tables that use them.
Q_DECLARE_METATYPE(GridView::Block)
Q_DECLARE_METATYPE(ImportFailure)

class BatchTest : public QObject {
    Q_OBJECT

private slots:
    // Each test below works on a Batch of its own, in a new temporary folder. The clipboard is the
    // one thing they share, as it belongs to the application.
    void importReadsEveryLineIntoTheGrid();
    void importReportsDifferentIdsGivenOnePassword();
    void importWithoutLinesChangesNothing_data();
    void importWithoutLinesChangesNothing();
    void importFailureLeavesTheGrid_data();
    void importFailureLeavesTheGrid();
    void saveWritesOneLinePerRow_data();
    void saveWritesOneLinePerRow();
    void saveDialogExtensionFollowsTheFilter();
    void saveReplacesAnOlderFileWhole();
    void saveFailureNamesTheFile();
    void nothingToSaveOpensNoDialog_data();
    void nothingToSaveOpensNoDialog();
    void copyPutsTheSelectedBlockOnTheClipboard_data();
    void copyPutsTheSelectedBlockOnTheClipboard();
    void copyBeforeAnyImport();
    void rightClickKeepsTheSelection();
    void selectAllKeepsTheViewWhereItIs();
};

void BatchTest::importReadsEveryLineIntoTheGrid() {
    Batch batch;
    // The NUL is added as a std::string because a literal would end at it. Each line covers one
    // rule: CR LF, LF and a lone CR all end a line, so "UserID3\r\r\n" gives the ID and then an
    // empty one; blanks around an ID go, 40 characters are cut to 30, quotes and commas stay, and
    // the NUL ends the list, so "ignored" and "more" never appear.
    const pelq::Bytes content = pelq::Bytes("UserID1\r\nUserID2\nUserID3\r\r\n  spaced id\t\n") +
                                std::string(40, 'x') + "\n\"a\",\"b\"\nabc\x82" + std::string(1, '\0') +
                                "ignored\nmore\n";
    batch.Import(content);

    const std::vector<pelq::Bytes> ids = {
        "UserID1", "UserID2", "UserID3", "", "spaced id", std::string(30, 'x'), "\"a\",\"b\"", "abc\x82"};
    QVERIFY(batch.log.All().empty());
    // Eight IDs give 9, as this count is one above the number of data rows; the two-line import
    // further down gives 3.
    QCOMPARE(batch.Grid().RowCount(), 9);
    QVERIFY(batch.Rows() == Expected(ids));
    // The last ID ends in the first half of a two-byte character. The stored row keeps the byte as
    // it was, and only the shown text replaces it with a middle dot.
    QCOMPARE(batch.Grid().model()->index(7, 0).data().toString(), QStringLiteral("abc\u30FB"));
    QCOMPARE(batch.Grid().model()->index(3, 1).data().toString(), QString());
    QCOMPARE(batch.Grid().Selection(), (GridView::Block{0, 0, 0, 0}));

    QCOMPARE(batch.chooser.nameFilters, (QStringList{"テキストファイル(*.txt)", "CSVファイル(*.csv)"}));
    QCOMPARE(batch.chooser.acceptMode, QFileDialog::AcceptOpen);
    QCOMPARE(batch.chooser.fileMode, QFileDialog::ExistingFile);

    // A shorter list drops the rows of the longer one; the dialog offers the
    // folder of the last file.
    batch.Import("b1\r\nb2", "second.csv");
    QVERIFY(batch.Rows() == Expected({"b1", "b2"}));
    QCOMPARE(batch.Grid().RowCount(), 3);
    QCOMPARE(batch.chooser.directory, QString::fromStdString(batch.program.Dir().string()));
}

// The rows are those of every import; afterwards a box names the groups.
void BatchTest::importReportsDifferentIdsGivenOnePassword() {
    Batch batch;
    // Both IDs begin with the same four bytes, 8E 52 93 63, and differ after them. These are the
    // two characters that the message names as the common part.
    const pelq::Bytes yamadaTaro = "\x8E\x52\x93\x63\x91\xBE\x98\x59";
    const pelq::Bytes yamadaHanako = "\x8E\x52\x93\x63\x89\xD4\x8E\x71";
    batch.Import("UserID1\r\n" + yamadaTaro + "\r\n" + yamadaHanako + "\r\n");

    QVERIFY(batch.Rows() == Expected({"UserID1", yamadaTaro, yamadaHanako}));
    // Checks the premise of the warning itself; if these two passwords differed, the box below
    // would be wrong whatever its wording.
    QCOMPARE(batch.Rows()[1].password, batch.Rows()[2].password);
    QCOMPARE(
        batch.log.Lines(),
        QStringList{Line(MessageKind::FactoryWarning,
                         QStringLiteral("次の ID は互いに異なりますが、同じパスワードになりました"
                                        "（パスワードは ID の一部だけから生成されます）。\n"
                                        "・山田太郎、山田花子（「山田」が共通）\n"
                                        "同じパスワードを別の人に渡さないよう、ID を見直してください。"))});
    QCOMPARE(batch.log.All()[0].title, QStringLiteral("Pelq's Password Generator"));

    // Cleared so that the check after the second import sees only its boxes. One ID listed twice
    // has the same password by rights, so it must not be reported.
    batch.log.Clear();
    batch.Import("UserID1\r\n" + yamadaTaro + "\r\n" + yamadaTaro + "\r\n", "again.txt");  // one ID twice
    QVERIFY(batch.log.All().empty());
}

void BatchTest::importWithoutLinesChangesNothing_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addRow("empty file") << QByteArray();
    // The length is given because the constructor would otherwise stop at the leading NUL: 6
    // counts the NUL, three letters, CR and LF. Since a NUL ends the list, no line is left to
    // read.
    QTest::addRow("NUL at the start") << QByteArray("\0abc\r\n", 6);
}

void BatchTest::importWithoutLinesChangesNothing() {
    QFETCH(QByteArray, content);
    Batch batch;
    batch.Import("1\n2\n3\n4\n5\n");
    // A copy, since Rows() refers to the grid's live content and would otherwise be compared with
    // itself.
    const std::vector<pelq::IdRow> before = batch.Rows();
    // Moves the selection off the top-left cell, where an import puts it, so that an import which
    // reset the selection would be noticed.
    batch.Click(3, 1);

    batch.Import(content.toStdString(), "empty.txt");

    QVERIFY(batch.Rows() == before);
    QCOMPARE(batch.Grid().Selection(), (GridView::Block{1, 3, 1, 3}));
    QVERIFY(batch.log.All().empty());
}

// Each row carries a function that brings about its own failure on the running Batch and returns
// the path it tried, since the temporary folder's name isn't known while the table is built.
void BatchTest::importFailureLeavesTheGrid_data() {
    QTest::addColumn<ImportFailure>("failure");
    QTest::addColumn<QString>("message");  // %1: the imported file's path
    QTest::addColumn<bool>("hugeAllocation");
    // The path is chosen but no file is ever written there, so the import fails on reading it.
    QTest::addRow("the file cannot be read") << ImportFailure([](Batch& batch) {
        const std::filesystem::path gone = batch.File("gone.txt");
        batch.chooser.file = Native(gone);
        QTest::mouseClick(Controls(batch.Main()).B_LoadFile, Qt::LeftButton);
        return gone;
    }) << QStringLiteral("%1 を読み込めません（ファイルまたはフォルダーが見つかりません）")
                                             << false;
    QTest::addRow("no characters to draw from")
        << ImportFailure([](Batch& batch) {
               pelq::PassSettings none = SettingsWithPass(kPass);
               none.r = pelq::CharMode::Select;
               none.C21 = none.C23 = false;  // a selection of nothing, as a hand-edited file may hold
               batch.program.WriteIni(none);
               // Reads the changed file into the dialog that is already running; writing it alone
               // would leave the settings loaded at the start in force.
               batch.program.Settings().LoadSettings();
               batch.Import("a\nb\n", "more.txt");
               return batch.File("more.txt");
           })
        << QStringLiteral("%1") + QString::fromUtf8(pelq::kMsgCannotDerive) + QStringLiteral(" (") +
               QString::fromUtf8(pelq::kMsgNoCharacters) + QStringLiteral(")")
        << false;
    QTest::addRow("the list does not fit in memory") << ImportFailure([](Batch& batch) {
        // Short lines, then a hole: a sparse file of 4 TiB whose rows
        // could never be held, without taking that space on disk.
        const std::filesystem::path huge = batch.File("huge.txt");
        std::string lines;
        for (int i = 0; i < 200000; ++i) lines += "a\n";
        WriteBytes(huge, lines);
        // The cast widens the 4 before the shift, as 4 << 40 doesn't fit an int. The 200000 lines
        // take 400000 bytes, and the rest up to 4 TiB is the hole.
        std::filesystem::resize_file(huge, std::uintmax_t{4} << 40);
        batch.chooser.file = Native(huge);
        QTest::mouseClick(Controls(batch.Main()).B_LoadFile, Qt::LeftButton);
        return huge;
    }) << QString::fromUtf8(pelq::kMsgListTooLarge) << true;
}

void BatchTest::importFailureLeavesTheGrid() {
    QFETCH(ImportFailure, failure);
    QFETCH(QString, message);
    QFETCH(bool, hugeAllocation);
#if defined(__SANITIZE_ADDRESS__)
    // Skips only the row flagged as a huge allocation; the other two failures are still tested in
    // such a build.
    if (hugeAllocation) QSKIP("the address sanitizer ends the process on an allocation this large");
#else
    (void)hugeAllocation;
#endif
    Batch batch;
    batch.Import("1\n2\n3\n");
    const std::vector<pelq::IdRow> before = batch.Rows();

    const std::filesystem::path file = failure(batch);

    QVERIFY(batch.Rows() == before);
    // The path is known only now, after the failure has run. The message about the list's size
    // holds no %1 and passes through unchanged.
    message.replace(QStringLiteral("%1"), Native(file));
    // Compares the whole log, so the failure has to give exactly this one box, and the successful
    // import before it none.
    QCOMPARE(batch.log.Lines(), QStringList{Line(MessageKind::ErrorReport, message)});
}

void BatchTest::saveWritesOneLinePerRow_data() {
    QTest::addColumn<int>("quote");  // the radio button: 1 RR_1, 2 RR_2, 3 RR_3
    QTest::addColumn<QString>("name");
    QTest::addColumn<char>("separator");
    QTest::addRow("csv, no quotes") << 1 << "out.csv" << ',';
    QTest::addRow("tab, double quotes") << 2 << "out.tab" << '\t';
    // The capital extension shows that the separator is chosen without regard to case: "TAB" gives
    // a tab just as "tab" does.
    QTest::addRow("TAB, single quotes") << 3 << "out.TAB" << '\t';
}

void BatchTest::saveWritesOneLinePerRow() {
    QFETCH(int, quote);
    QFETCH(QString, name);
    QFETCH(char, separator);
    Batch batch;
    std::filesystem::create_directory(batch.File("dir.tab"));
    // The IDs hold a comma, double quotes and nothing at all, the cases in which separator and
    // quoting matter.
    batch.Import("id1\nid,2\n\"quoted\"\n\nlast\n");
    // The quoting is read when saving, not when importing.
    TF_Settings& settings = batch.program.Settings();
    (quote == 1   ? Controls(settings).RR_1
     : quote == 2 ? Controls(settings).RR_2
                  : Controls(settings).RR_3)
        ->setChecked(true);

    batch.Save(name.toStdString());

    QVERIFY(batch.log.All().empty());
    QCOMPARE(batch.chooser.nameFilters,
             (QStringList{"カンマ区切りテキストファイル(*.csv)", "タブ区切りテキストファイル(*.tab)"}));
    QCOMPARE(batch.chooser.acceptMode, QFileDialog::AcceptSave);
    QCOMPARE(batch.chooser.defaultSuffix, QStringLiteral("csv"));
    QVERIFY(batch.chooser.confirmsOverwrite);
    QVERIFY(!batch.chooser.initialFiles.isEmpty());  // the name offered, with the default extension
    QVERIFY(batch.chooser.initialFiles.front().endsWith(QStringLiteral("/default.csv")));

    // Fields are wrapped in the quote character but not altered inside. With double quotes, the ID
    // \"quoted\" is written with two quotes on each side, and the empty row becomes two empty
    // pairs around the separator.
    const std::string q = quote == 1 ? "" : quote == 2 ? "\"" : "'";
    std::string expected;
    for (const pelq::IdRow& row : batch.Rows())
        expected += q + row.id + q + separator + q + row.password + q + "\r\n";
    QCOMPARE(ReadBytes(batch.File(name.toStdString())), expected);
    // Compares all the owner, group and other bits for equality, so a file that anyone but its
    // owner could read fails the test.
    QCOMPARE(
        std::filesystem::status(batch.File(name.toStdString())).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Emits the dialog's own signal instead of opening it, which is enough to run the handler that
// changes the suffix. Going to tab and back to csv shows that it follows each choice, not just the
// first.
void BatchTest::saveDialogExtensionFollowsTheFilter() {
    Batch batch;
    QFileDialog& dialog = *Controls(batch.Main()).SaveDialog1;
    emit dialog.filterSelected(QStringLiteral("タブ区切りテキストファイル(*.tab)"));
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("tab"));
    emit dialog.filterSelected(QStringLiteral("カンマ区切りテキストファイル(*.csv)"));
    QCOMPARE(dialog.defaultSuffix(), QStringLiteral("csv"));
}

void BatchTest::saveReplacesAnOlderFileWhole() {
    Batch batch;
    // 500 old bytes against one short line: if the save wrote over the file without dropping the
    // old content, a tail of "o" would remain and the comparison would fail.
    WriteBytes(batch.File("old.csv"), std::string(500, 'o'));
    batch.Import("only\n");
    batch.Save("old.csv");
    QCOMPARE(ReadBytes(batch.File("old.csv")), "only," + batch.Rows()[0].password + "\r\n");
}

void BatchTest::saveFailureNamesTheFile() {
    Batch batch;
    batch.Import("only\n");
    batch.Save("no such folder/out.csv");
    // The size is checked first because QCOMPARE leaves the function on failure, so the [0] below
    // never reaches into an empty log.
    QCOMPARE(batch.log.All().size(), std::size_t{1});
    QCOMPARE(batch.log.All()[0].kind, MessageKind::ErrorReport);
    QVERIFY2(batch.log.All()[0].text.contains(QStringLiteral("out.csv")),
             qPrintable(batch.log.All()[0].text));
    // A failed save must not create the missing folder on the way.
    QVERIFY(!std::filesystem::exists(batch.File("no such folder")));
}

void BatchTest::nothingToSaveOpensNoDialog_data() {
    QTest::addColumn<QByteArray>("ids");  // "-": no import
    QTest::addColumn<bool>("doubleQuotes");
    QTest::addColumn<QByteArray>("expected");  // "-": no dialog, no file
    QTest::addRow("before any import") << QByteArray("-") << false << QByteArray("-");
    // A single row with an empty ID counts as nothing to save, and a line of blanks is trimmed to
    // the same. Two empty rows do count: each is written as a bare separator, giving \",\" and CR
    // LF twice.
    QTest::addRow("one empty line") << QByteArray("\r\n") << false << QByteArray("-");
    QTest::addRow("one line of blanks") << QByteArray(" \t \n") << false << QByteArray("-");
    QTest::addRow("two empty lines") << QByteArray("\n\n") << false << QByteArray(",\r\n,\r\n");
    QTest::addRow("two empty lines, double quotes")
        << QByteArray("\n\n") << true << QByteArray("\"\",\"\"\r\n\"\",\"\"\r\n");
}

void BatchTest::nothingToSaveOpensNoDialog() {
    QFETCH(QByteArray, ids);
    QFETCH(bool, doubleQuotes);
    QFETCH(QByteArray, expected);
    Batch batch;
    if (ids != "-") batch.Import(ids.toStdString());
    Controls(batch.program.Settings()).RR_2->setChecked(doubleQuotes);

    batch.Save("out.csv");

    const bool nothing = expected == "-";
    // One call for the import, if there was one, plus one for the save dialog, if it should open:
    // 0 before any import, 1 after one empty line, 2 after two.
    QCOMPARE(batch.chooser.calls, (ids == "-" ? 0 : 1) + (nothing ? 0 : 1));
    QCOMPARE(std::filesystem::exists(batch.File("out.csv")), !nothing);
    if (!nothing) QCOMPARE(QByteArray::fromStdString(ReadBytes(batch.File("out.csv"))), expected);
    QVERIFY(batch.log.All().empty());
}

void BatchTest::copyPutsTheSelectedBlockOnTheClipboard_data() {
    QTest::addColumn<bool>("keys");      // Ctrl+A and Ctrl+C instead of the menu items
    QTest::addColumn<QPoint>("press");   // (column, row) of the click; (-1, -1): select-all
    QTest::addColumn<QPoint>("extend");  // Shift+click; (-1, -1): none
    QTest::addColumn<GridView::Block>("block");
    const QPoint none(-1, -1);
    for (const bool keys : {false, true}) {
        const char* how = keys ? "keys" : "menu";
        // A Block lists left, top, right, bottom, so column 0 of row 1 is {0, 1, 0, 1}. Rows count
        // from 0 here but from 1 in the test names.
        QTest::addRow("%s: one cell", how) << keys << QPoint(0, 1) << none << GridView::Block{0, 1, 0, 1};
        QTest::addRow("%s: rows 2 to 4, passwords only", how)
            << keys << QPoint(1, 1) << QPoint(1, 3) << GridView::Block{1, 1, 1, 3};
        QTest::addRow("%s: both columns, with an empty row", how)
            << keys << QPoint(0, 1) << QPoint(1, 2) << GridView::Block{0, 1, 1, 2};
        // The second click lies above and to the left of the first, yet the block is the same as
        // if dragged the other way: column 0 to 1, row 2 to 4.
        QTest::addRow("%s: extended up and left", how)
            << keys << QPoint(1, 4) << QPoint(0, 2) << GridView::Block{0, 2, 1, 4};
        QTest::addRow("%s: select-all", how) << keys << none << none << GridView::Block{0, 0, 1, 4};
    }
}

void BatchTest::copyPutsTheSelectedBlockOnTheClipboard() {
    QFETCH(bool, keys);
    QFETCH(QPoint, press);
    QFETCH(QPoint, extend);
    QFETCH(GridView::Block, block);
    Batch batch;
    batch.Import("u1\nu2\n\nu4\nu5\n");
    GridView& grid = batch.Grid();
    grid.setFocus();
    // The current cell starts away from the bottom-right corner, where
    // select-all puts it.
    batch.Click(1, 0);
    if (press.x() < 0) {
        if (keys) QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        else Controls(batch.Main()).N_SelectAll->trigger();
    } else {
        batch.Click(press.y(), press.x());
    }
    // The table's points are (column, row), so y goes first to match Click().
    if (extend.x() >= 0) batch.Click(extend.y(), extend.x(), Qt::ShiftModifier);
    QCOMPARE(grid.Selection(), block);
    if (press.x() < 0) {
        QCOMPARE(grid.selectionModel()->currentIndex(), grid.model()->index(4, 1));  // the bottom-right cell
        QCOMPARE(grid.currentIndex(), grid.model()->index(4, 1));
    }

    // The clipboard outlives a single table row; emptied here, it can't pass the checks with the
    // text of an earlier copy.
    QGuiApplication::clipboard()->clear();
    if (keys) QTest::keyClick(&grid, Qt::Key_C, Qt::ControlModifier);
    else Controls(batch.Main()).N_ClipBoard->trigger();

    const QByteArray text = BlockText(batch.Rows(), block);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QStringList formats = data->formats();
    // Sorted so that the comparison covers which formats are offered, and that there are no
    // others, without depending on their order.
    formats.sort();
    QCOMPARE(formats,
             (QStringList{"text/plain", "text/plain;charset=windows-31j", "x-kde-passwordManagerHint"}));
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), text);  // ASCII cells: the same bytes
    QCOMPARE(batch.Clipboard(QStringLiteral("text/plain;charset=windows-31j")), text);
    // The hint asks clipboard managers that honour it to treat the content as a secret, such as by
    // keeping it out of their history.
    QCOMPARE(batch.Clipboard(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    QVERIFY(batch.log.All().empty());
}

void BatchTest::copyBeforeAnyImport() {
    Batch batch;
    Controls(batch.Main()).N_ClipBoard->trigger();
    // Before an import the grid still has one selectable row of empty cells: one cell copies as a
    // bare line end, and select-all, with both columns, as TAB and line end.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\r\n"));
    Controls(batch.Main()).N_SelectAll->trigger();
    Controls(batch.Main()).N_ClipBoard->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\t\r\n"));

    // Cells are copied as the text they show; their own bytes go along.
    batch.Import("\x82\xa0\x82\xa2\n");
    batch.Click(0, 0);
    Controls(batch.Main()).N_ClipBoard->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("あい\r\n"));
    QCOMPARE(batch.Clipboard(QStringLiteral("text/plain;charset=windows-31j")),
             QByteArray("\x82\xa0\x82\xa2\r\n"));
}

void BatchTest::rightClickKeepsTheSelection() {
    Batch batch;
    batch.Import("u1\nu2\nu3\nu4\nu5\n");
    batch.Click(0, 0);
    // Selects the block from (0, 0) to (1, 1), more than one cell, so that a click which collapsed
    // the selection would show.
    batch.Click(1, 1, Qt::ShiftModifier);
    const QModelIndex current = batch.Grid().currentIndex();

    batch.Click(4, 0, {}, Qt::RightButton);
    // Clicks five pixels in from the viewport's bottom-left corner, below the five short rows. A
    // left click that hits no cell must leave the selection alone, just like the right click
    // before it.
    QTest::mouseClick(batch.Grid().viewport(), Qt::LeftButton, {},
                      batch.Grid().viewport()->rect().bottomLeft() - QPoint(-5, 5));

    QCOMPARE(batch.Grid().Selection(), (GridView::Block{0, 0, 1, 1}));
    QCOMPARE(batch.Grid().currentIndex(), current);
    Controls(batch.Main()).N_ClipBoard->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text().toUtf8(), BlockText(batch.Rows(), {0, 0, 1, 1}));
}

void BatchTest::selectAllKeepsTheViewWhereItIs() {
    Batch batch;
    pelq::Bytes ids;
    // 300 rows, enough for the grid to need scrolling.
    for (int i = 0; i < 300; ++i) ids += "id" + std::to_string(i) + "\n";
    batch.Import(ids);
    QScrollBar* bar = batch.Grid().verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // Makes sure that the view really left the top; with a position of 0, the comparison after
    // select-all would prove nothing.
    QVERIFY(scrolled > 0);

    Controls(batch.Main()).N_SelectAll->trigger();

    QCOMPARE(bar->value(), scrolled);
    QCOMPARE(batch.Grid().Selection(), (GridView::Block{0, 0, 1, 299}));
    // The anchor is the top-left cell: Shift+Up shrinks the block from below.
    batch.Grid().setFocus();
    // Select-all makes the bottom-right cell current, so Shift+Up moves that end from row 299 to
    // 298 while the top stays at 0. With the anchor at the bottom, the block would change in
    // another way.
    QTest::keyClick(&batch.Grid(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(batch.Grid().Selection(), (GridView::Block{0, 0, 1, 298}));
}

int RunBatchTests(int argc, char** argv) {
    BatchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_batch.moc"
