// Start-up and the main window's live derivation, driven through the real
// widgets.
#include <QAccessible>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <QClipboard>

#include "derive/kigou.h"
#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

// Checks the main window from the outside: a test starts a Program, feeds the ID box with keys,
// clipboard text, drops or input-method events, and compares the password box with what the core
// derives from the same bytes. Expected passwords come from calling pelq::DerivePassword directly,
// so the tests cover the wiring between box, settings and core, not the algorithm. Where a
// MessageLog is used, it is created before the start, so start-up messages count too. The answer
// to a modal dialog has to be arranged before the call that opens it, because that call returns
// after the dialog has closed.
QString Password(const pelq::Bytes& pass, const pelq::Bytes& id, int length,
                 const pelq::CharSetChoice& choice) {
    return FromBytes(pelq::DerivePassword(pass, id, length, pelq::BuildCharSet(choice)));
}

// Reads the header through the model, as the view does. A column without header text gives an
// empty string, which the damaged-file test relies on.
QString HeaderText(TF_Main& main, int column) {
    return Controls(main)
        .StringGrid1->model()
        ->headerData(column, Qt::Horizontal, Qt::DisplayRole)
        .toString();
}

// A change of the ID box as the user makes it.
using ChangePath = std::function<void(TF_Main&)>;

// Sends the platform's own key combination for select all, so the selection is made by the box's
// key handling and not by a call to selectAll().
void SelectAllKey(QWidget* w) { QTest::keySequence(w, QKeySequence::SelectAll); }

// Opens the edit's own context menu and chooses one of its items, named by
// Qt's English text.
void ContextMenuItem(QLineEdit* edit, const char* item) {
    // The event is sent straight to the edit, and sendEvent returns once it is handled. The edit
    // pops its menu up without waiting for a choice, so the menu is already the active popup on
    // the next line.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, edit->rect().center(),
                            edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed check in this helper returns from the helper alone. The calling lambda goes on, but
    // the test is already marked as failed.
    QVERIFY2(menu, "the context menu opened");
    // Looking the item up in the "QLineEdit" context finds it in whatever language is loaded. The
    // English text must match Qt's source text exactly, with its ampersand, as in "Cu&t".
    const QString text = QCoreApplication::translate("QLineEdit", item);
    QAction* action = nullptr;
    for (QAction* a : menu->actions()) {
        // A menu text may carry its shortcut behind a tab, such as "Cu&t" followed by Ctrl+X. The
        // part before the tab is what gets compared.
        if (a->text().section(QLatin1Char('\t'), 0, 0) == text) action = a;
    }
    QVERIFY2(action && action->isEnabled(), item);
    action->trigger();
    // trigger() runs the action but leaves the popup open, unlike a click on the item. An open
    // menu would stay the active popup and take later keys.
    menu->close();
}

// Text dragged from another program and dropped behind the edit's text.
void Drop(QLineEdit* edit, const QString& text) {
    // The drag events hold a pointer to this object and do not own it, so it has to outlive all
    // three of them.
    QMimeData mime;
    mime.setText(text);
    // Four pixels from the right edge lies behind a text shorter than the box, and a line edit
    // inserts a drop at the character position under the pointer. That makes "UserID3" plus "Drop"
    // come out as "UserID3Drop".
    const QPoint at(edit->width() - 4, edit->height() / 2);
    // Enter, move and drop follow in the order a real drag delivers them, each with the same
    // position and data.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

// An input method's composition: `preedit` shown, then `commit` entered.
void Compose(QWidget* w, const QString& preedit, const QString& commit) {
    // Preedit text is drawn in the box but is not part of text() until it is committed.
    QInputMethodEvent composing(preedit, {});
    QApplication::sendEvent(w, &composing);
    // This event has an empty preedit, so it ends the composition, and its commit string is then
    // inserted as ordinary text.
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QApplication::sendEvent(w, &committed);
}

}  // namespace

// Lets a ChangePath travel in a QVariant, which a test table's cells need. The macro has to stand
// outside any namespace and before the first addColumn<ChangePath>.
Q_DECLARE_METATYPE(ChangePath)

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds its tests among the private slots. A slot whose name ends in _data fills the
    // table for its partner, so the two names must be changed together.
    void typingShowsThePasswordAtOnce_data();
    void typingShowsThePasswordAtOnce();
    void deletingTheIdEmptiesThePassword();
    void noteNamesThePartOfTheIdThePasswordComesFrom_data();
    void noteNamesThePartOfTheIdThePasswordComesFrom();
    void idAndPasswordBelongTogetherAfterEveryChange_data();
    void idAndPasswordBelongTogetherAfterEveryChange();
    void startForcesTheDialogWhileNoPassPhraseIsSet_data();
    void startForcesTheDialogWhileNoPassPhraseIsSet();
    void startWithUndecodablePassValueShowsTheWindowAnyway();
    void settingsButtonDerivesAgainAfterTheDialog_data();
    void settingsButtonDerivesAgainAfterTheDialog();
    void windowHasItsLayoutAndTabOrder();
};

// The rows reach from one byte to thirty, the limit at which the paste test below sees its text
// cut. Blanks are in the table because trimming them would change the derived bytes and so the
// password.
void MainWindowTest::typingShowsThePasswordAtOnce_data() {
    QTest::addColumn<QString>("typed");
    QTest::addRow("one character") << "a";
    QTest::addRow("an ID") << "UserID1";
    QTest::addRow("blanks only, derived as they are") << "   ";
    QTest::addRow("leading and trailing blanks kept") << " id ";
    QTest::addRow("full-width characters") << "ＡＢＣ";
    QTest::addRow("thirty bytes") << QString(30, QLatin1Char('z'));
}

void MainWindowTest::typingShowsThePasswordAtOnce() {
    QFETCH(QString, typed);
    Program program;
    MessageLog log;
    pelq::PassSettings s = SettingsWithPass("common key 1");
    // Ten differs from the length of eight that SettingsWithPass leaves, so a window that ignored
    // the setting would fail here.
    s.len = 10;
    QVERIFY(!program.StartWith(s));

    Type(Controls(program.Main()).E_ID, typed);

    // The optional is taken without a check because each row's characters exist in CP932. The
    // derivation works on these bytes: three full-width letters count as six.
    const pelq::Bytes id = *pelq::qt::ToCp932(typed);
    QCOMPARE(Controls(program.Main()).E_PassWord->text(), Password(s.pass, id, 10, pelq::ChoiceOf(s)));
    QVERIFY(log.All().empty());
}

void MainWindowTest::deletingTheIdEmptiesThePassword() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();

    Type(Controls(main).E_ID, QStringLiteral("ab"));
    // Kept to prove below that the first Backspace really changed the box, whatever the expected
    // password is.
    const QString ab = Controls(main).E_PassWord->text();
    QTest::keyClick(Controls(main).E_ID, Qt::Key_Backspace);
    // The ID is now "a". The empty choice stands for the default character set, and eight is the
    // default length of the test settings.
    QCOMPARE(Controls(main).E_PassWord->text(), Password("common key 1", "a", 8, {}));
    QVERIFY(Controls(main).E_PassWord->text() != ab);
    QTest::keyClick(Controls(main).E_ID, Qt::Key_Backspace);
    // An empty ID gives an empty box, not a password derived from zero bytes.
    QCOMPARE(Controls(main).E_PassWord->text(), QString());
}

// The rows follow one rule: as many CP932 bytes count as the ID has characters. 「山田太郎」 has four
// characters in eight bytes, so the first four bytes, 「山田」, decide. "a山" has two characters in
// three bytes, so "a" and one byte of 「山」 count. Fifteen double-byte characters give fifteen of
// thirty bytes: seven characters and the first byte of the eighth. With single-byte characters
// both numbers agree, and no note is needed.
void MainWindowTest::noteNamesThePartOfTheIdThePasswordComesFrom_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("note");  // empty: hidden
    QTest::addRow("ASCII, used whole") << "UserID1"
                                       << "";
    QTest::addRow("thirty single bytes") << QString(30, QLatin1Char('x')) << "";
    QTest::addRow("half-width katakana, used whole") << "ｱｲｳ"
                                                     << "";
    QTest::addRow("double-byte only") << "山田太郎"
                                      << "※パスワードは ID のうち「山田」だけで決まります";
    QTest::addRow("ending inside a character")
        << "a山"
        << "※パスワードは ID のうち「a」と「山」の1バイト目だけで決まります";
    QTest::addRow("the longest note: fifteen double-byte characters")
        << "あいうえおかきくけこさしすせそ"
        << "※パスワードは ID のうち「あいうえおかき」と「く」の1バイト目だけで決まります";
}

void MainWindowTest::noteNamesThePartOfTheIdThePasswordComesFrom() {
    QFETCH(QString, id);
    QFETCH(QString, note);
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    auto* label = main.findChild<QLabel*>(QStringLiteral("L_PartNote"));
    QVERIFY(label);
    // With a note on the screen first, the rows that expect none prove that it is taken away
    // again, not merely that it never appeared.
    Type(Controls(main).E_ID, QStringLiteral("山田花子"));  // a note shown before
    Controls(main).E_ID->clear();
    Type(Controls(main).E_ID, id);

    // An empty note in the table means that the label is hidden; its text is then not looked at.
    QCOMPARE(label->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) {
        QCOMPARE(label->text(), note);
        // Whole within the window's panel.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QString::number(label->heightForWidth(label->width()))));
        // The height check alone would miss a label that reaches beyond the right edge of its
        // parent.
        QVERIFY(label->geometry().right() < label->parentWidget()->width());
    }
    // The password box repeats the note for assistive technology. mid(1) drops the leading ※ sign,
    // and a full stop joins the note to the fixed sentence.
    const QString description = Controls(main).E_PassWord->accessibleDescription();
    QCOMPARE(description, note.isEmpty() ? QStringLiteral("乱数生成ではありません")
                                         : QStringLiteral("乱数生成ではありません。") + note.mid(1));
    QVERIFY(log.All().empty());
}

// Each row holds one way to change the box and the text expected afterwards. The starting text is
// typed by the test itself, so the lambdas can count on "UserID3" with the cursor behind it.
void MainWindowTest::idAndPasswordBelongTogetherAfterEveryChange_data() {
    QTest::addColumn<ChangePath>("change");
    QTest::addColumn<QString>("id");  // what E_ID then holds; it starts as "UserID3"
    const QString start = QStringLiteral("UserID3");

    QTest::addRow("typing") << ChangePath([](TF_Main& m) { Type(Controls(m).E_ID, QStringLiteral("4")); })
                            << "UserID34";
    // An Alt combination that belongs to no control must neither enter its letter nor change the
    // password.
    QTest::addRow("Alt+L, no accelerator")
        << ChangePath([](TF_Main& m) { QTest::keyClick(Controls(m).E_ID, Qt::Key_L, Qt::AltModifier); })
        << start;
    QTest::addRow("Alt+Shift+L") << ChangePath([](TF_Main& m) {
        QTest::keyClick(Controls(m).E_ID, Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier);
    }) << start;
    QTest::addRow("Alt+A, Alt+Z") << ChangePath([](TF_Main& m) {
        QTest::keyClick(Controls(m).E_ID, Qt::Key_A, Qt::AltModifier);
        QTest::keyClick(Controls(m).E_ID, Qt::Key_Z, Qt::AltModifier);
    }) << start;
    QTest::addRow("Alt+O, the settings button's accelerator") << ChangePath([](TF_Main& m) {
        // The button is clicked a moment after the key, as a shortcut
        // animates its click.
        bool opened = false;
        // The dialog is modal and opens from within the event loop, so a polling timer has to find
        // and close it. The timer starts before the key is sent and ends with this lambda, which
        // also owns the flag it sets.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TF_Settings* dialog = ShownSettingsDialog();
            if (!dialog) return;
            opened = true;
            Controls(*dialog).Button2->click();
        });
        watch.start(10);
        QTest::keyClick(Controls(m).E_ID, Qt::Key_O, Qt::AltModifier);
        // Keeps events running until the delayed click has opened the dialog and the timer has
        // seen it. Without this wait the lambda could end, and the timer with it, before the
        // dialog appears.
        QTRY_VERIFY2(opened, "the accelerator still works");
    }) << start;
    // The selection is replaced, not added to, and the line end that a spreadsheet copies along
    // with a cell is dropped.
    QTest::addRow("paste over all of a cell's line with CR LF") << ChangePath([](TF_Main& m) {
        SelectAllKey(Controls(m).E_ID);
        Paste(Controls(m).E_ID, QStringLiteral("UserID1\r\n"));
    }) << "UserID1";
    // The first line alone is taken: "a" is added, and "b" is lost with its line ends.
    QTest::addRow("paste of two lines")
        << ChangePath([](TF_Main& m) { Paste(Controls(m).E_ID, QStringLiteral("a\nb\n")); }) << "UserID3a";
    // One character outside CP932 refuses the whole paste; the "ab" before it is not kept either.
    QTest::addRow("paste refused for a character CP932 lacks")
        << ChangePath([](TF_Main& m) { Paste(Controls(m).E_ID, QStringLiteral("ab€cd")); }) << start;
    // "UserID3" takes seven bytes, so 23 of the 40 pasted characters fit before the limit of
    // thirty.
    QTest::addRow("paste cut to the byte limit")
        << ChangePath([](TF_Main& m) { Paste(Controls(m).E_ID, QString(40, QLatin1Char('x'))); })
        << start + QString(23, QLatin1Char('x'));
    QTest::addRow("cut of everything") << ChangePath([](TF_Main& m) {
        SelectAllKey(Controls(m).E_ID);
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Cut);
    }) << "";
    // Four characters from position 0 are "User", which leaves "ID3".
    QTest::addRow("cut of a part") << ChangePath([](TF_Main& m) {
        Controls(m).E_ID->setSelection(0, 4);
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Cut);
    }) << "ID3";
    QTest::addRow("undo") << ChangePath([](TF_Main& m) {
        QTest::keyClick(Controls(m).E_ID, Qt::Key_Backspace);
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Undo);
    }) << start;
    QTest::addRow("redo") << ChangePath([](TF_Main& m) {
        QTest::keyClick(Controls(m).E_ID, Qt::Key_Backspace);
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Undo);
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Redo);
    }) << "UserID";
    // A single undo has to bring back the starting text, so cutting the pasted line end must not
    // become an undo step of its own.
    QTest::addRow("undo of a paste cut at its line end") << ChangePath([](TF_Main& m) {
        Paste(Controls(m).E_ID, QStringLiteral("X\r\n"));
        QTest::keySequence(Controls(m).E_ID, QKeySequence::Undo);
    }) << start;
    QTest::addRow("context menu: paste") << ChangePath([](TF_Main& m) {
        QGuiApplication::clipboard()->setText(QStringLiteral("UserID1\r\n"));
        ContextMenuItem(Controls(m).E_ID, "&Paste");
    }) << "UserID3UserID1";
    // The menu is opened twice, because choosing an item closes it. The selection has to survive
    // that for Delete to have something to remove.
    QTest::addRow("context menu: select all, delete") << ChangePath([](TF_Main& m) {
        ContextMenuItem(Controls(m).E_ID, "Select All");
        ContextMenuItem(Controls(m).E_ID, "Delete");
    }) << "";
    QTest::addRow("context menu: cut") << ChangePath([](TF_Main& m) {
        Controls(m).E_ID->setSelection(4, 3);
        ContextMenuItem(Controls(m).E_ID, "Cu&t");
    }) << "User";
    QTest::addRow("context menu: undo") << ChangePath([](TF_Main& m) {
        QTest::keyClick(Controls(m).E_ID, Qt::Key_Backspace);
        ContextMenuItem(Controls(m).E_ID, "&Undo");
    }) << start;
    QTest::addRow("drop of two lines")
        << ChangePath([](TF_Main& m) { Drop(Controls(m).E_ID, QStringLiteral("Drop\r\nmore")); })
        << "UserID3Drop";
    // The emoji lies outside CP932, and as with a paste the "a" in front of it is refused too.
    QTest::addRow("drop refused for a character CP932 lacks")
        << ChangePath([](TF_Main& m) { Drop(Controls(m).E_ID, QStringLiteral("a😀")); }) << start;
    QTest::addRow("input method: composed and committed") << ChangePath([](TF_Main& m) {
        Compose(Controls(m).E_ID, QStringLiteral("ab"), QStringLiteral("ab"));
    }) << "UserID3ab";
    QTest::addRow("input method: commit with a line end")
        << ChangePath([](TF_Main& m) { Compose(Controls(m).E_ID, QString(), QStringLiteral("x\r\ny")); })
        << "UserID3x";
    // Nothing is committed, so text() still gives the starting ID, and the password must still be
    // that of "UserID3".
    QTest::addRow("input method: composing only") << ChangePath([](TF_Main& m) {
        QInputMethodEvent composing(QStringLiteral("zz"), {});
        QApplication::sendEvent(Controls(m).E_ID, &composing);
    }) << start;
}

// Whatever changed the ID box, the password box shows the password of
// exactly the text the ID box holds.
void MainWindowTest::idAndPasswordBelongTogetherAfterEveryChange() {
    QFETCH(ChangePath, change);
    QFETCH(QString, id);
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    // Shortcuts and the focus need an active window, so the test waits for that before it sends
    // any key.
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    Controls(main).E_ID->setFocus();
    Type(Controls(main).E_ID, QStringLiteral("UserID3"));

    change(main);
    // Lets events posted by the change run before the boxes are compared.
    QCoreApplication::processEvents();

    QCOMPARE(Controls(main).E_ID->text(), id);
    // The expectation is built from what the box really holds, not from the table, so the two
    // boxes are compared with each other.
    const std::optional<pelq::Bytes> held = pelq::qt::ToCp932(Controls(main).E_ID->text());
    QVERIFY(held);
    QCOMPARE(Controls(main).E_PassWord->text(),
             held->empty() ? QString() : Password("common key 1", *held, 8, {}));
    // A refused paste or drop may log a check message. An error report would mean that a
    // derivation failed, and it fails the test.
    for (const pelq::qt::ShownMessage& m : log.All())
        QCOMPARE(m.kind, MessageKind::CheckMessage);  // refusals only
}

// The dialog is forced when the pass phrase is absent, empty or the factory one. Cancel then adds
// a warning in the factory case alone.
void MainWindowTest::startForcesTheDialogWhileNoPassPhraseIsSet_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no file
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QStringList>("messages");  // Cancel warns while the pass phrase is the factory one
    const QStringList none;
    QTest::addRow("no settings file") << QByteArray() << true << none;
    QTest::addRow("no pass key") << QByteArray("[PelqPass]\r\nlen=8\r\n") << true << none;
    QTest::addRow("empty pass value") << QByteArray("[PelqPass]\r\npass=\r\n") << true << none;
    QTest::addRow("stored empty pass phrase")
        << QByteArray("[PelqPass]\r\npass=39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n") << true << none;
    QTest::addRow("Factory")
        << QByteArray("[PelqPass]\r\npass=uZ6ci5CNht/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n") << true
        << QStringList{Line(MessageKind::FactoryWarning, QString::fromUtf8(pelq::kFactoryWarningText))};
    // The comparison with the factory phrase minds letter case, so this one counts as the user's
    // own: no dialog and no warning.
    QTest::addRow("factory, other letter case")
        << QByteArray("[PelqPass]\r\npass=mZ6ci5CNht/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n") << false << none;
    QTest::addRow("abc") << QByteArray("[PelqPass]\r\npass=np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n")
                         << false << none;
}

void MainWindowTest::startForcesTheDialogWhileNoPassPhraseIsSet() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, forced);
    QFETCH(QStringList, messages);
    Program program;
    MessageLog log;
    // The file has to be there before Start() reads it. An empty table cell leaves the folder
    // without one.
    if (!ini.isEmpty()) WriteBytes(program.Ini(), ini.toStdString());

    // Starts as true so that the check below can pass only if the callback ran and found the
    // window off the screen. A window without a native handle counts as not shown.
    bool mainOnScreen = true;
    const bool opened = program.Start([&](TF_Settings& dialog) {
        QWindow* window = program.Main().windowHandle();
        mainOnScreen = window && window->isVisible();
        Controls(dialog).Button2->click();
    });

    QCOMPARE(opened, forced);
    if (opened) QVERIFY2(!mainOnScreen, "the dialog comes up before the main window is on the screen");
    QVERIFY(program.Main().isVisible());
    QCOMPARE(HeaderText(program.Main(), 0), QStringLiteral("ID"));
    QCOMPARE(HeaderText(program.Main(), 1), QStringLiteral("パスワード"));
    QCOMPARE(Controls(program.Main()).StringGrid1->RowCount(), 2);
    // Even with no pass phrase set and the dialog cancelled, the default character set is in
    // force.
    QCOMPARE(program.Settings().UseChars(), pelq::BuildCharSet({}));
    QCOMPARE(log.Lines(), messages);
    // Cancel wrote nothing: no file where there was none, the same bytes
    // where there was one.
    if (ini.isEmpty()) QVERIFY(!std::filesystem::exists(program.Ini()));
    else QCOMPARE(QByteArray::fromStdString(ReadBytes(program.Ini())), ini);
}

// A pass value that cannot be decoded spoils the whole file: its len=12 is not taken over, and the
// form keeps its own 8. The start reports this once, opens no dialog and leaves the headers and
// the character set empty.
void MainWindowTest::startWithUndecodablePassValueShowsTheWindowAnyway() {
    Program program;
    MessageLog log;
    WriteBytes(program.Ini(), "[PelqPass]\r\npass=abc\r\nlen=12\r\n");

    QVERIFY(!program.Start());

    QCOMPARE(log.Lines(), QStringList{DamagedFileReport(program.Ini())});
    QCOMPARE(log.All()[0].title, QStringLiteral("Pelq's Password Generator"));
    TF_Main& main = program.Main();
    QVERIFY(main.isVisible());
    QCOMPARE(HeaderText(main, 0), QString());
    QCOMPARE(HeaderText(main, 1), QString());
    QVERIFY(program.Settings().UseChars().empty());
    QCOMPARE(Controls(program.Settings()).UpDown1->Position(), 8);  // the form's own values

    // A derivation has no characters to draw from: the core's message, and
    // the password box keeps its text.
    log.Clear();
    Type(Controls(main).E_ID, QStringLiteral("a"));
    QCOMPARE(log.Lines(),
             QStringList{Line(MessageKind::ErrorReport, QString::fromUtf8(pelq::kMsgNoCharacters))});
    QCOMPARE(Controls(main).E_PassWord->text(), QString());
}

void MainWindowTest::settingsButtonDerivesAgainAfterTheDialog_data() {
    QTest::addColumn<bool>("ok");
    QTest::addRow("OK: the new settings take effect") << true;
    QTest::addRow("Cancel: the password as before") << false;
}

void MainWindowTest::settingsButtonDerivesAgainAfterTheDialog() {
    QFETCH(bool, ok);
    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    Type(Controls(main).E_ID, QStringLiteral("user1"));
    // The Cancel row expects exactly this text again.
    const QString before = Controls(main).E_PassWord->text();

    bool shown = false;
    // Arranged before the click, since the click does not return until the dialog is closed. The
    // result is stored in `shown` and checked after that.
    AnswerNextDialog([&] {
        TF_Settings& dialog = program.Settings();
        shown = dialog.isVisible() && dialog.isModal();
        // Phrase, length and one character mode are changed in both rows, so the Cancel row shows
        // that all of them are discarded.
        Controls(dialog).E_Pass->setText(QStringLiteral("common key 2"));
        Controls(dialog).UpDown1->SetPosition(12);
        Controls(dialog).R_2_select->setChecked(true);
        (ok ? Controls(dialog).Button1 : Controls(dialog).Button2)->click();
    });
    QTest::mouseClick(Controls(main).B_Settings, Qt::LeftButton);

    QVERIFY(shown);
    // Describes the same choice as R_2_select, with every other part left at its default.
    pelq::CharSetChoice select;
    select.r = pelq::CharMode::Select;
    QCOMPARE(Controls(main).E_PassWord->text(), ok ? Password("common key 2", "user1", 12, select) : before);
    QVERIFY(log.All().empty());
}

void MainWindowTest::windowHasItsLayoutAndTabOrder() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));

    QCOMPARE(main.windowTitle(), QStringLiteral("Pelq's Password Generator"));
    QCOMPARE(main.size(), QSize(644, 475));
    QVERIFY(!(main.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(Controls(main).E_PassWord->isReadOnly());
    QCOMPARE(Controls(main).Memo1->toPlainText().split(QLatin1Char('\n')),
             (QStringList{"ﾃｷｽﾄﾌｧｲﾙからIDを読込んで", "ﾊﾟｽﾜｰﾄﾞ生成します。", "IDは1行ずつ記述します。",
                          "全角文字は使えません。", "１行は30バイトまでです。", "", "（例）", "UserID1",
                          "UserID2", "UserID3"}));

    // Seven widgets form the tab chain. The eighth visit is there to show that the last one leads
    // back to E_ID.
    QStringList visited;
    for (int i = 0; i < 8; ++i) {
        // Read anew on each round, because every Tab moves the focus. Memo1 has to pass Tab on and
        // not enter it as text, or the chain would stop there.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{"E_ID", "E_PassWord", "Memo1", "StringGrid1", "B_LoadFile", "B_SaveFile",
                                   "B_Settings", "E_ID"}));
}

// Returns qExec's result, which is 0 when no test failed.
int RunMainWindowTests(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
