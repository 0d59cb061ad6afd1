// Qt's own texts in Japanese (file dialogs, their question, the edits'
// context menu), the system's reasons in the error reports, and the error
// boxes' lines; the real dialogs and boxes, answered from their event loop.
#include <cerrno>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "gui_support.h"
#include "gui_tests.h"
#include "derive/password.h"
#include "platform/error.h"
#include "platform/i18n.h"
#include "platform/qt/system_reason.h"
#include "settings/settings_check.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

// Runs the program's file dialogs and message boxes for real and checks their wording, their sizes
// and the errors they report. A test first hands AnswerNextDialog a callback, then makes the click
// or call that opens the dialog; the callback reads the widgets, stores what it saw in locals and
// closes the dialog. The checks follow after the call has returned. A callback that left its
// dialog open would keep that call from returning, hence the many reject() calls. SetFileChooser
// replaces a file dialog with a fixed path where the dialog itself is not under test.
QString Native(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The file dialog's parts as Qt names them.
QLineEdit* FileNameEdit(QFileDialog& dialog) {
    // The object name exists in Qt's own widget dialog, not in a desktop's native one. The result
    // is null if it is not found, so callers check it.
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Null if the dialog has no button box or the box lacks that button.
QPushButton* DialogButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    return box ? box->button(which) : nullptr;
}

// A missing label gives a readable marker in place of a crash, so the comparison fails with the
// label's name in its output.
QString LabelText(QWidget& dialog, const char* name) {
    auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The message box open now, if any.
QMessageBox* OpenMessageBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

}  // namespace

// Each test starts a Program of its own, so settings, lists and folders do not carry over from one
// to the next.
class NativeTextTest : public QObject {
    Q_OBJECT

private slots:
    void openDialogSpeaksJapanese();
    void typedFullPathOpensWhateverTheFilter_data();
    void typedFullPathOpensWhateverTheFilter();
    void overwriteQuestionSpeaksJapanese();
    void fileDialogsShowEveryColumnWhole_data();
    void fileDialogsShowEveryColumnWhole();
    void typedPathLeavesNoPopupAndFocusReturns();
    void editContextMenuSpeaksJapanese();
    void errorReportsGiveTheReasonInJapanese_data();
    void errorReportsGiveTheReasonInJapanese();
    void coreMessagesAreJapaneseInEveryLocale();
    void boxIsWiderThanItsTitle_data();
    void boxIsWiderThanItsTitle();
    void errorBoxKeepsSentencesWhole_data();
    void errorBoxKeepsSentencesWhole();
};

void NativeTextTest::openDialogSpeaksJapanese() {
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    QFileDialog& dialog = *Controls(main).OpenDialog1;
    // A precondition for the rest: labels and buttons can be looked up as child widgets in Qt's
    // own dialog alone.
    QVERIFY2(dialog.testOption(QFileDialog::DontUseNativeDialog), "Qt's own dialog, whatever the desktop");

    QStringList seen;
    // Has to come before the click below, which stays inside the dialog's event loop until
    // reject() ends it.
    AnswerNextDialog([&] {
        seen << dialog.windowTitle() << LabelText(dialog, "lookInLabel") << LabelText(dialog, "fileNameLabel")
             << LabelText(dialog, "fileTypeLabel");
        // The standard buttons are looked up by role, not by text, since the text is what is being
        // tested.
        for (auto which : {QDialogButtonBox::Open, QDialogButtonBox::Cancel}) {
            QPushButton* button = DialogButton(dialog, which);
            seen << (button ? button->text() : QStringLiteral("<no button>"));
        }
        dialog.reject();
    });
    QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);

    QCOMPARE(seen, (QStringList{"開く", "アドレス:", "ファイル名(&N):", "ファイルの種類:", "開く(&O)",
                                "キャンセル"}));
    QVERIFY(log.All().empty());
}

// The filter hides files in the list but must not refuse a path typed in full. The rows cross file
// types with filters and cover a dialog that stands in another folder.
void NativeTextTest::typedFullPathOpensWhateverTheFilter_data() {
    QTest::addColumn<int>("filter");  // 0: *.txt, 1: *.csv
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");  // the dialog shows the file's folder, else another one
    QTest::addRow("csv file, txt filter, folder shown") << 0 << "ids.csv" << true;
    QTest::addRow("csv file, txt filter, another folder") << 0 << "ids.csv" << false;
    QTest::addRow("txt file, csv filter, folder shown") << 1 << "ids.txt" << true;
    QTest::addRow("no extension, txt filter") << 0 << "ids" << true;
    QTest::addRow("txt file, txt filter") << 0 << "ids.txt" << true;
}

// The open button takes the typed path, as Return does.
void NativeTextTest::typedFullPathOpensWhateverTheFilter() {
    QFETCH(int, filter);
    QFETCH(QString, name);
    QFETCH(bool, shown);
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    const std::filesystem::path folder = program.Dir() / "lists";
    std::filesystem::create_directory(folder);
    const std::filesystem::path file = folder / name.toStdString();
    WriteBytes(file, "UserID1\r\nUserID2\r\n");
    QFileDialog& dialog = *Controls(main).OpenDialog1;
    auto* files = dialog.findChild<QFileSystemModel*>();
    QVERIFY(files);
    // Connected before setDirectory, so that a load finishing early is still recorded.
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    // When `shown` is false the dialog stands in the parent of "lists", so the typed path points
    // outside the folder on view.
    dialog.setDirectory(Native(shown ? folder : program.Dir()));

    bool openEnabled = false;
    AnswerNextDialog([&] {
        // As a user sees it: the folder listed before the path is typed.
        if (loaded.isEmpty()) loaded.wait();
        // Index 0 is the txt filter and 1 the csv filter, as in the table.
        dialog.selectNameFilter(dialog.nameFilters().at(filter));
        QLineEdit* edit = FileNameEdit(dialog);
        QPushButton* open = DialogButton(dialog, QDialogButtonBox::Open);
        if (!edit || !open) return dialog.reject();
        edit->setFocus();
        edit->setText(Native(file));  // typed whole: no completion popup in the way
        // Lets the dialog react to the new text before the state of its button is read.
        QCoreApplication::processEvents();
        // Recorded before the click: a disabled button would ignore it, and the test could then
        // not tell that case from a refused path.
        openEnabled = open->isEnabled();
        QTest::mouseClick(open, Qt::LeftButton);
        if (dialog.isVisible()) dialog.reject();  // the typed path was not taken
    });
    QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);

    QVERIFY(openEnabled);
    QCOMPARE(Controls(main).StringGrid1->Grid().Rows().size(), std::size_t{2});
    // The second row's ID has lost its CR LF, so the file was split into lines and not just
    // opened.
    QCOMPARE(Controls(main).StringGrid1->Grid().Rows()[1].id, pelq::Bytes("UserID2"));
    QVERIFY(log.All().empty());
}

void NativeTextTest::fileDialogsShowEveryColumnWhole_data() {
    QTest::addColumn<bool>("save");
    QTest::addRow("open dialog") << false;
    QTest::addRow("save dialog") << true;
}

// A row's name, size, type and date, and the headers, each whole, with no
// need to scroll sideways; in a Japanese locale too (ctest runs it there),
// whose sizes and dates (「1 バイト」, 「2026/12/24 19:47」) are others.
void NativeTextTest::fileDialogsShowEveryColumnWhole() {
    QFETCH(bool, save);
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    const std::filesystem::path folder = program.Dir() / "lists";
    std::filesystem::create_directory(folder);
    WriteBytes(folder / "a.csv", "1");  // one byte
    if (save) {
        // The save case imports a list first, with a chooser function that returns the path in
        // place of the dialog.
        WriteBytes(program.Dir() / "ids.txt", "UserID1\n");
        main.SetFileChooser(
            [&](QFileDialog&) { return std::optional<QString>(Native(program.Dir() / "ids.txt")); });
        QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);
        // Gives the button its real dialog back; otherwise the click further down would never open
        // the one being measured.
        main.SetFileChooser(nullptr);
    }
    QFileDialog& dialog = save ? *Controls(main).SaveDialog1 : *Controls(main).OpenDialog1;
    auto* files = dialog.findChild<QFileSystemModel*>();
    QVERIFY(files);
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(Native(folder));

    // Collects each text that does not fit, so that a failure names all of them at once.
    QStringList cut;
    // Counts the rows that were measured. An empty folder view would cut nothing off and pass
    // without this number.
    int rowsSeen = 0;
    AnswerNextDialog([&] {
        if (loaded.isEmpty()) loaded.wait();
        QCoreApplication::processEvents();
        // The tree is the dialog's detail view; in list mode it is hidden and has no columns to
        // measure.
        auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!tree || !tree->isVisible()) {
            cut << QStringLiteral("<no detail view>");
            return dialog.reject();
        }
        // The folder's rows reach the view after it is loaded, sorted on
        // another round of events: wait for them (up to 5 s).
        for (int waited = 0; tree->model()->rowCount(tree->rootIndex()) < 1 && waited < 5000; waited += 10)
            QTest::qWait(10);
        const QFontMetrics metrics(tree->font());
        // Taken after the wait, when the view already shows the folder's rows under this index.
        const QModelIndex root = tree->rootIndex();
        const int columns = tree->model()->columnCount(root);
        for (int r = 0; r < tree->model()->rowCount(root); ++r, ++rowsSeen) {
            for (int c = 0; c < columns; ++c) {
                const QString text = tree->model()->index(r, c, root).data().toString();
                // The item's text margins (3 on each side in Qt's styles), and
                // the icon before a name.
                const int needed =
                    metrics.horizontalAdvance(text) + 6 + (c == 0 ? tree->iconSize().width() + 4 : 0);
                // In the name column a text 40 pixels wide with a 16-pixel icon needs 40 + 6 + 16
                // + 4 = 66 pixels. In the other columns the same text needs 46.
                if (tree->columnWidth(c) < needed) cut << text;
            }
        }
        // Headers are measured apart from the rows, because a title can be wider than everything
        // below it.
        for (int c = 0; c < columns; ++c) {
            const QString title = tree->model()->headerData(c, Qt::Horizontal).toString();
            if (tree->columnWidth(c) < metrics.horizontalAdvance(title) + 6) cut << title;
        }
        // The header's length is the sum of all column widths. Columns that are each wide enough
        // may still be too wide together.
        if (tree->header()->length() > tree->viewport()->width()) cut << QStringLiteral("<scrolls sideways>");
        dialog.reject();
    });
    QTest::mouseClick(save ? Controls(main).B_SaveFile : Controls(main).B_LoadFile, Qt::LeftButton);

    QVERIFY(rowsSeen >= 1);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('|'))));
    QVERIFY(log.All().empty());
}

// A path typed with its completion popup open, then Enter: the popup goes
// with the dialog, and the keys and the focus come back to the button.
void NativeTextTest::typedPathLeavesNoPopupAndFocusReturns() {
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    // Whether the focus returns to the button can be judged only while the main window is the
    // active one.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    const std::filesystem::path folder = program.Dir() / "lists";
    std::filesystem::create_directory(folder);
    WriteBytes(folder / "ids.txt", "UserID1\r\nUserID2\r\n");
    // A second name that begins with "ids" gives the completer more than one match. It holds one
    // line and the other file two, so the row count tells below which file was opened.
    WriteBytes(folder / "ids2.txt", "x\r\n");
    QFileDialog& dialog = *Controls(main).OpenDialog1;
    auto* files = dialog.findChild<QFileSystemModel*>();
    QVERIFY(files);
    QSignalSpy loaded(files, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(Native(folder));

    bool popupShown = false;
    AnswerNextDialog([&] {
        if (loaded.isEmpty()) loaded.wait();
        QLineEdit* edit = FileNameEdit(dialog);
        if (!edit) return dialog.reject();
        edit->setFocus();
        // Sent as keys, because a completer reacts to typing and not to setText().
        QTest::keyClicks(edit, QStringLiteral("ids"));
        QCompleter* completer = edit->completer();
        if (completer && completer->popup()) QTRY_VERIFY_WITH_TIMEOUT(completer->popup()->isVisible(), 2000);
        // Noted here, while the dialog is open, and checked after it has closed.
        popupShown = completer && completer->popup() && completer->popup()->isVisible();
        QTest::keyClicks(edit, QStringLiteral(".txt"));
        // The open popup may hold the keyboard, so Return goes to whichever widget has the focus
        // at this moment.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // If the first Return merely closed the popup, the dialog is still open and the edit needs
        // one of its own.
        if (dialog.isVisible()) QTest::keyClick(edit, Qt::Key_Return);
        if (dialog.isVisible()) dialog.reject();
    });
    QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);
    // Lets the remaining close and focus events arrive before popups and focus are examined.
    QCoreApplication::processEvents();

    QVERIFY(popupShown);
    // Two rows prove that "ids.txt" was taken as typed and not completed to the one-line
    // "ids2.txt".
    QCOMPARE(Controls(main).StringGrid1->Grid().Rows().size(), std::size_t{2});
    QCOMPARE(QApplication::activePopupWidget(), nullptr);
    for (QCompleter* completer : dialog.findChildren<QCompleter*>())
        QVERIFY(!completer->popup()->isVisible());
    QCOMPARE(QApplication::focusWidget(), Controls(main).B_LoadFile);
    // The next key goes to the main window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Tab moves on from the load button to the save button, so no leftover popup has swallowed the
    // key.
    QCOMPARE(QApplication::focusWidget(), Controls(main).B_SaveFile);
    QVERIFY(log.All().empty());
}

void NativeTextTest::overwriteQuestionSpeaksJapanese() {
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    // A list is imported first, so that there is something to save.
    WriteBytes(program.Dir() / "ids.txt", "UserID1\n");
    main.SetFileChooser(
        [&](QFileDialog&) { return std::optional<QString>(Native(program.Dir() / "ids.txt")); });
    QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);
    main.SetFileChooser(nullptr);  // the real save dialog from here on
    const std::filesystem::path out = program.Dir() / "out.csv";
    // The file has to exist for the question to come up, and its content shows afterwards whether
    // it was replaced.
    WriteBytes(out, "older");
    QFileDialog& dialog = *Controls(main).SaveDialog1;

    // Answered No, then Yes.
    QStringList seen;
    for (const bool yes : {false, true}) {
        AnswerNextDialog([&] {
            QLineEdit* edit = FileNameEdit(dialog);
            if (!edit) return dialog.reject();
            edit->setText(Native(out));
            // Nested because the question opens while the save dialog is still running. Its answer
            // has to be waiting before the Return below, which comes back after the question is
            // closed.
            AnswerNextDialog([&] {
                QMessageBox* question = OpenMessageBox();
                if (!question) return;
                // Each round adds three texts: the question and two buttons.
                seen << question->text();
                for (QAbstractButton* button : question->buttons()) seen << button->text();
                (yes ? question->button(QMessageBox::Yes) : question->button(QMessageBox::No))->click();
            });
            QTest::keyClick(edit, Qt::Key_Return);
            if (dialog.isVisible()) dialog.reject();  // after No the dialog stays for another name
        });
        QTest::mouseClick(Controls(main).B_SaveFile, Qt::LeftButton);
        // After No the file still reads "older"; after Yes it must not.
        QCOMPARE(ReadBytes(out) == "older", !yes);
    }

    const QString question = QStringLiteral("out.csv は既に存在します。\n置き換えますか?");
    // Two rounds of three texts. Indexes 0 and 3 are the questions, 1 and 4 the first button of
    // each round.
    QCOMPARE(seen.size(), 6);
    for (const int i : {0, 3}) QCOMPARE(seen[i], question);
    // The order of the buttons depends on the style, so either text may come first.
    for (const int i : {1, 4})
        QVERIFY2(QStringList({"はい(&Y)", "いいえ(&N)"}).contains(seen[i]), qPrintable(seen[i]));
    QVERIFY(seen[1] != seen[2]);
    QVERIFY(log.All().empty());
}

void NativeTextTest::editContextMenuSpeaksJapanese() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    QLineEdit* edit = Controls(program.Main()).E_ID;
    // The keyboard reason stands for the menu key. The edit opens its menu without blocking, so no
    // answer has to be arranged for it.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, edit->rect().center(),
                            edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    QStringList texts;
    for (QAction* action : menu->actions()) {
        // Separators have no text, and the shortcut behind the tab is left out of the comparison.
        if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    // Closed before the comparison, because a failing QCOMPARE returns at once and would leave the
    // popup open.
    menu->close();
    QCOMPARE(texts, (QStringList{"元に戻す(&U)", "やり直す(&R)", "切り取り(&T)", "コピー(&C)", "貼り付け(&P)",
                                 "削除", "すべてを選択"}));
}

// The reasons come from real failures on disk: a path that does not exist, and a folder where a
// file is needed. The expected line is completed with the full path while the test runs.
void NativeTextTest::errorReportsGiveTheReasonInJapanese_data() {
    QTest::addColumn<QString>("action");    // import, save, settings
    QTest::addColumn<QString>("target");    // under the test's folder
    QTest::addColumn<QString>("expected");  // %1: the target's full path
    QTest::addRow("import: no such file")
        << "import"
        << "gone.txt"
        << "%1 を読み込めません（ファイルまたはフォルダーが見つかりません）";
    QTest::addRow("import: a folder") << "import"
                                      << "folder"
                                      << "%1 を読み込めません（ファイルではなくフォルダーです）";
    QTest::addRow("save: no such folder")
        << "save"
        << "gone/out.csv"
        << "%1 に書き込めません（ファイルまたはフォルダーが見つかりません）";
    QTest::addRow("save: a folder in the way") << "save"
                                               << "folder"
                                               << "%1 に書き込めません（ファイルではなくフォルダーです）";
    QTest::addRow("settings: pass.ini is a folder")
        << "settings"
        << "pass.ini"
        << "%1 に書き込めません（ファイルではなくフォルダーです）";
}

void NativeTextTest::errorReportsGiveTheReasonInJapanese() {
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(QString, expected);
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    // Created after the start, so it holds just the report that the action causes.
    MessageLog log;
    TF_Main& main = program.Main();
    std::filesystem::create_directory(program.Dir() / "folder");
    const std::filesystem::path path = program.Dir() / target.toStdString();

    if (action == "settings") {
        // A folder with the name of the settings file makes writing fail. The file itself has to
        // go first, since the folder cannot be created over it.
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        TF_Settings& dialog = program.Settings();
        // show() returns at once, unlike a modal run, so the click can be sent from here without a
        // callback.
        dialog.show();
        QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
        // After a failed write the dialog has to stay open, so that the entries are not lost.
        QVERIFY(dialog.isVisible());
        dialog.hide();
    } else {
        if (action == "save") {
            WriteBytes(program.Dir() / "ids.txt", "UserID1\n");
            main.SetFileChooser(
                [&](QFileDialog&) { return std::optional<QString>(Native(program.Dir() / "ids.txt")); });
            QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);
        }
        // From here on the chooser returns the path that cannot be read or written. For a save it
        // replaces the one used for the import.
        main.SetFileChooser([&](QFileDialog&) { return std::optional<QString>(Native(path)); });
        QTest::mouseClick(action == "save" ? Controls(main).B_SaveFile : Controls(main).B_LoadFile,
                          Qt::LeftButton);
    }

    QCOMPARE(log.Lines(), QStringList{Line(MessageKind::ErrorReport, expected.arg(Native(path)))});
}

// ctest runs this suite under LC_ALL=C with LANGUAGE=en:fr: the core's
// messages are still the Japanese of the program's catalogue.
void NativeTextTest::coreMessagesAreJapaneseInEveryLocale() {
    // what() is UTF-8 and consists of the given text followed by the reason for the error number
    // in full-width brackets.
    QCOMPARE(QString::fromUtf8(pelq::SystemError("x を読み込めません", EACCES).what()),
             QStringLiteral("x を読み込めません（アクセスが拒否されました）"));
    QCOMPARE(pelq::qt::SystemErrorText(pelq::SystemError("x を読み込めません", ENOSPC)),
             QStringLiteral("x を読み込めません（ディスクの空き容量が足りません）"));
    // A reason outside the table is the system's, in Japanese as well.
    const QString other = pelq::qt::ReasonText(EHOSTDOWN);
    // The exact wording belongs to the system, so the test just rules out the English text and
    // question marks, which appear when characters cannot be converted.
    QVERIFY2(other != QStringLiteral("Host is down") && !other.contains(QLatin1Char('?')), qPrintable(other));
    try {
        // One more than the maximum of 30. The message has to name both the range and the length
        // that was given.
        pelq::DerivePassword("common key", "UserID1", 31, "abc");
        QFAIL("no error for length 31");
    } catch (const pelq::Error& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("パスワードの長さは2～30文字で設定してください（指定された長さ: 31）"));
    }
    QCOMPARE(QString::fromStdString(pelq::Translate(pelq::kMsgPassTooShort)),
             QStringLiteral("パスフレーズは４文字以上で設定してください"));
}

void NativeTextTest::boxIsWiderThanItsTitle_data() {
    QTest::addColumn<int>("kind");
    // The kind is stored as an int, which a table column takes without a metatype declaration; the
    // test casts it back.
    QTest::addRow("a short check message") << int(MessageKind::CheckMessage);
    QTest::addRow("a short error report") << int(MessageKind::ErrorReport);
    QTest::addRow("a question") << int(MessageKind::Question);
}

// The title bar holds the title and the window's buttons; a box narrower
// than that shows 「Pelq's Pa… enerator」.
void NativeTextTest::boxIsWiderThanItsTitle() {
    QFETCH(int, kind);
    int width = 0;
    QString title;
    AnswerNextDialog([&] {
        QMessageBox* box = OpenMessageBox();
        // Without a box the width stays 0 and the title empty, so the checks below fail.
        if (!box) return;
        width = box->width();
        title = box->windowTitle();
        box->reject();
    });
    // The texts are kept very short on purpose: a long one would widen the box by itself and hide
    // a missing minimum width.
    switch (static_cast<MessageKind>(kind)) {
    case MessageKind::CheckMessage: pelq::qt::ShowCheckMessage(QStringLiteral("確認")); break;
    case MessageKind::ErrorReport: pelq::qt::ShowErrorReport(QStringLiteral("失敗")); break;
    default: pelq::qt::Ask(QStringLiteral("どうしますか？"), {QStringLiteral("はい")}, 0); break;
    }
    QCOMPARE(title, QStringLiteral("Pelq's Password Generator"));
    // The title's width in the application font plus 120 pixels for the rest of the title bar. A
    // title of 180 pixels asks for a box of at least 300.
    const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(title) + 120;
    QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));
}

void NativeTextTest::errorBoxKeepsSentencesWhole_data() {
    QTest::addColumn<QString>("dir");        // the folder of pass.ini, for a long path
    QTest::addColumn<bool>("noCharacters");  // a derivation error, else a save error
    QTest::addRow("no characters to draw from: two sentences") << QString() << true;
    QTest::addRow("a save error with a long path")
        << QStringLiteral("a-rather-long-folder-name/another-one") << false;
}

// The box shows every line of its text whole: each sentence on a line of its
// own, and the label at least as wide as its longest line.
void NativeTextTest::errorBoxKeepsSentencesWhole() {
    QFETCH(QString, dir);
    QFETCH(bool, noCharacters);
    // An empty `dir` leaves just "pass.ini"; the other row puts two long folder names in front of
    // it to lengthen the message.
    const std::filesystem::path folder = dir.toStdString();
    Program program(folder / "pass.ini");
    // The folders have to exist before the start, or the settings file could not be stored there.
    std::filesystem::create_directories(program.Ini().parent_path());
    pelq::PassSettings s = SettingsWithPass("common key 1");
    if (noCharacters) {
        s.r = pelq::CharMode::Select;
        s.C21 = s.C23 = false;  // a selection of nothing, as a hand-edited file may hold
    }
    program.StartWith(s);
    TF_Main& main = program.Main();
    QApplication::setActiveWindow(&main);

    QString text;
    QStringList tooNarrow;
    int widest = 0;
    AnswerNextDialog([&] {
        QMessageBox* box = OpenMessageBox();
        if (!box) return;
        // Brings the box to its final size before the label is measured.
        box->adjustSize();
        // The name Qt gives to the label that holds a message box's text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            text = label->text();
            const QFontMetrics metrics(label->font());
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                widest = std::max(widest, metrics.horizontalAdvance(line));
                // The contents rectangle leaves the label's margins out, so it is the room the
                // text really has.
                if (metrics.horizontalAdvance(line) > label->contentsRect().width()) tooNarrow << line;
            }
        }
        box->accept();
    });
    if (noCharacters) {
        // Typing one character starts a derivation, which fails for lack of characters and opens
        // the box. The call returns after the callback has accepted it.
        Type(Controls(main).E_ID, QStringLiteral("a"));
        QCOMPARE(text, QStringLiteral(
                           "パスワードに使う文字がありません。\n設定画面で使用文字を設定し直してください。"));
    } else {
        std::filesystem::remove(program.Ini());
        // As in the reason test, a folder in place of the file makes the save fail, here with the
        // long path in the message.
        std::filesystem::create_directory(program.Ini());
        TF_Settings& dialog = program.Settings();
        dialog.show();
        QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
        dialog.hide();
        // Shows that the box measured was the save error, beginning with the path, and that its
        // text was found at all.
        QVERIFY2(text.startsWith(Native(program.Ini())), qPrintable(text));
    }
    QVERIFY2(tooNarrow.isEmpty(), qPrintable(tooNarrow.join(QLatin1Char('|'))));
    // Wider than Qt's own wrapping width (half the screen), so that the box
    // would break the line without its given width.
    QVERIFY2(noCharacters || widest > QGuiApplication::primaryScreen()->availableGeometry().width() / 2,
             qPrintable(QString::number(widest)));
}

// Returns qExec's result, which is 0 when no test failed.
int RunNativeTextTests(int argc, char** argv) {
    NativeTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_native_texts.moc"
