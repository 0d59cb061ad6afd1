// The settings dialog driven through its real widgets.
#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QStatusBar>
#include <QTest>

#include "derive/kigou.h"
#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "platform/base64.h"
#include "platform/error.h"
#include "settings/settings_check.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

// The expected messages are built with the same helper that formats the log, so a test compares
// kind and text together, in order, through log.Lines().
const QString kPassTooShort =
    Line(MessageKind::CheckMessage, QStringLiteral("パスフレーズは４文字以上で設定してください"));
const QString kSelectNone =
    Line(MessageKind::CheckMessage, QStringLiteral("「選択」内にチェックしてください"));
const QString kOrderTooShort =
    Line(MessageKind::CheckMessage, QStringLiteral("指定文字を４文字以上入力してください"));
// A kind of its own, because this message warns without stopping anything: OK still saves after
// it, and Cancel still reloads. The break inside the text is CR LF and is compared as such.
const QString kFactory =
    Line(MessageKind::FactoryWarning,
         QStringLiteral("パスフレーズがデフォルトのままです。\r\n再設定することを強く推奨します。"));

// Looks in the settings dialog first and then in the main window, so one data table can name edits
// of either. Gives null when neither has the name; the caller must check. The window keeps
// ownership of the widget.
QWidget* Control(Program& program, const QString& name) {
    if (auto* w = program.Settings().findChild<QWidget*>(name)) return w;
    return program.Main().findChild<QWidget*>(name);
}

// Key and focus tests need an active window, so this waits until the dialog is one. QVERIFY leaves
// a failing function with a plain return, which is why this helper returns void; a failure here is
// recorded, but the calling test runs on.
void ShowDialog(TF_Settings& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
}

// The dialog filled from the settings file, then shown.
TF_Settings& LoadAndShowDialog(Program& program) {
    // Loading comes before showing, so the dialog opens with the file's values. LoadSettings may
    // throw, and then the dialog is not shown.
    TF_Settings& dialog = program.Settings();
    dialog.LoadSettings();
    ShowDialog(dialog);
    return dialog;
}

// The text a button shows: "&&" stands for one '&', a lone '&' marks the
// access key.
QString Shown(QString text) {
    // Doubled ampersands are set aside as \x01 before the lone ones are removed; the other order
    // would lose both. "a&&b" becomes "a\x01b" and then "a&b", while "&OK" becomes "OK". A text
    // that already holds \x01 would come out wrong.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

}  // namespace

// Each test builds its own Program, so widgets and settings file start fresh, and most add a
// MessageLog before the first action that could raise a message. The tests then act on the real
// controls, where Button1 is OK and Button2 is Cancel, and compare four things: the messages,
// whether the dialog is still visible, the controls, and the file. UseChars() tells whether the
// character set was rebuilt. Qt Test runs a slot ending in _data first and repeats the test of the
// same name for each row.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void okRunsItsChecksInOrderWithTheirMessages_data();
    void okRunsItsChecksInOrderWithTheirMessages();
    void okThatCannotWriteKeepsTheDialogOpen();
    void cancelReloadsTheFileAndNeverWritesIt();
    void cancelAfterTypingFactoryWarnsThenRestores();
    void closeRequestIsTakenAsCancel();
    void loadThatCannotDecodeChangesNothing();
    void loadOfAFileOthersCanWriteInASharedFolderIsRefused();
    void bytesFromTheFileAreUsedAsTheyStand();
    void typedBlankIsDroppedPastedBlankKept();
    void characterSetRefusesControlCharacters();
    void editsLimitCp932Bytes_data();
    void editsLimitCp932Bytes();
    void enterAndEscPressNeitherButton_data();
    void enterAndEscPressNeitherButton();
    void upDownStopsAtTwoAndThirty();
    void tabVisitsEachGroupAtItsSelectedButton();
    void hintsShowTooltipAndLongPartInStatusBar();
    void passPhraseIsMaskedUntilRevealed();
    void textsAreShownExactly();
};

// Each row describes one state of the dialog at the moment OK is clicked. The rows fix the order
// of the checks: factory warning, pass phrase length, then the check that belongs to the chosen
// mode.
void SettingsDialogTest::okRunsItsChecksInOrderWithTheirMessages_data() {
    QTest::addColumn<QString>("pass");
    QTest::addColumn<int>("mode");   // 1 original, 2 select, 3 order
    QTest::addColumn<int>("boxes");  // bits: lower, upper, digits, symbols
    QTest::addColumn<QString>("e3");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("saved");

    // Long enough to pass the check on the character list, so rows that use it can fail for other
    // reasons only.
    const QString e3 = QStringLiteral("2345678ACEFGHKRSUWXYZ");
    // The warning does not block the save. The boxes value 0b0101 ticks lower case and digits.
    QTest::addRow("factory pass phrase warns, then saves")
        << "Factory" << 1 << 0b0101 << e3 << QStringList{kFactory} << true;
    QTest::addRow("three letters") << "abc" << 1 << 0b0101 << e3 << QStringList{kPassTooShort} << false;
    QTest::addRow("four bytes") << "abcd" << 1 << 0b0101 << e3 << QStringList{} << true;
    // The message speaks of characters, but the length is counted in bytes: this one character
    // counts as two, short of four.
    QTest::addRow("one double-byte character is two bytes")
        << "あ" << 1 << 0b0101 << e3 << QStringList{kPassTooShort} << false;
    QTest::addRow("select with no box") << "abcd" << 2 << 0 << e3 << QStringList{kSelectNone} << false;
    QTest::addRow("order with three characters")
        << "abcd" << 3 << 0 << "abc" << QStringList{kOrderTooShort} << false;
    // Blanks count like other characters here, so four of them satisfy the minimum.
    QTest::addRow("order with four blanks") << "abcd" << 3 << 0 << "    " << QStringList{} << true;
    // Both the pass phrase and the empty selection are wrong. The pass phrase is checked first and
    // its failure ends the checks, so the second message must not appear.
    QTest::addRow("several failures: only the first")
        << "ab" << 2 << 0 << "" << QStringList{kPassTooShort} << false;
    // The warning is no failure, so the checks go on after it and the empty selection is reported
    // second. Nothing is saved.
    QTest::addRow("factory warning, then a failed check")
        << "Factory" << 2 << 0 << e3 << QStringList{kFactory, kSelectNone} << false;
}

// Sets up the controls from the row, clicks OK once and follows one of two outcomes: a refused
// save leaves dialog, edits and character set as they were, an accepted one is read back from the
// file.
void SettingsDialogTest::okRunsItsChecksInOrderWithTheirMessages() {
    QFETCH(QString, pass);
    QFETCH(int, mode);
    QFETCH(int, boxes);
    QFETCH(QString, e3);
    QFETCH(QStringList, messages);
    QFETCH(bool, saved);

    Program program;
    MessageLog log;
    TF_Settings& dialog = program.Settings();
    // Shown without LoadSettings, so UseChars() is still empty. The refused rows rely on that to
    // show that no set was built.
    ShowDialog(dialog);
    Controls(dialog).E_Pass->setText(pass);
    // Differs from the starting position of 8, so a stored length of 12 can only come from the
    // control.
    Controls(dialog).UpDown1->SetPosition(12);
    (mode == 1   ? Controls(dialog).R_1_original
     : mode == 2 ? Controls(dialog).R_2_select
                 : Controls(dialog).R_3_order)
        ->setChecked(true);
    // One bit per box: 0b0101 ticks C_2_alpha_s and C_2_num and clears the other two. All four are
    // set explicitly, so the defaults play no part.
    Controls(dialog).C_2_alpha_s->setChecked(boxes & 0b0001);
    Controls(dialog).C_2_alpha_l->setChecked(boxes & 0b0010);
    Controls(dialog).C_2_num->setChecked(boxes & 0b0100);
    Controls(dialog).C_2_kigou->setChecked(boxes & 0b1000);
    Controls(dialog).E_3->setText(e3);
    Controls(dialog).RR_3->setChecked(true);

    QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);

    QCOMPARE(log.Lines(), messages);
    for (const auto& m : log.All()) {
        const QString title = m.kind == MessageKind::FactoryWarning
                                  ? QStringLiteral("注意")
                                  : QStringLiteral("Pelq's Password Generator");
        QCOMPARE(m.title, title);
    }
    // No file exists before the click, so its mere existence shows whether OK wrote it.
    QCOMPARE(std::filesystem::exists(program.Ini()), saved);
    QCOMPARE(dialog.isVisible(), !saved);
    if (!saved) {
        QCOMPARE(Controls(dialog).E_Pass->text(), pass);  // every edit stays in place
        QVERIFY(dialog.UseChars().empty());
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // Read back from disk and not from the dialog, so the comparison covers writing as well as the
    // controls.
    const pelq::PassSettings stored = pelq::ReadSettingsFile(program.Ini());
    QCOMPARE(FromBytes(stored.pass), pass);
    QCOMPARE(stored.len, 12);
    QCOMPARE(stored.quote, pelq::QuoteMode::SingleQuote);
    // Relies on the values of the stored mode being 1, 2 and 3 in the order the mode column uses.
    QCOMPARE(static_cast<int>(stored.r), mode);
    QCOMPARE(FromBytes(stored.E3), e3);
    // After a save the dialog's set must equal the one built from the stored settings, so what is
    // used and what is stored agree.
    QCOMPARE(dialog.UseChars(), pelq::BuildCharSet(pelq::ChoiceOf(stored)));
}

void SettingsDialogTest::okThatCannotWriteKeepsTheDialogOpen() {
    // The parent folder does not exist, so writing the file must fail, while loading finds no file
    // and takes the defaults.
    Program program("no such folder/pass.ini");
    MessageLog log;
    TF_Settings& dialog = program.Settings();
    dialog.LoadSettings();  // no file: the defaults
    ShowDialog(dialog);
    // Held as a value of its own, to compare with the set after the failed save.
    const pelq::Bytes charsBefore = dialog.UseChars();
    // These edits pass every check: six bytes of pass phrase and four characters in the list. The
    // write is then the one step left that can fail.
    Controls(dialog).E_Pass->setText(QStringLiteral("abcdef"));
    Controls(dialog).R_3_order->setChecked(true);
    Controls(dialog).E_3->setText(QStringLiteral("wxyz"));

    QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);

    QCOMPARE(log.All().size(), std::size_t{1});
    QCOMPARE(log.All()[0].kind, MessageKind::ErrorReport);
    // Matches just the part that says the file cannot be written; the whole text is given if the
    // test fails.
    QVERIFY2(log.All()[0].text.contains(QStringLiteral("に書き込めません")), qPrintable(log.All()[0].text));
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.UseChars(), charsBefore);  // not rebuilt from the failed save
    // Guards the comparison above: if the old set happened to be "wxyz", a wrongly rebuilt set
    // would go unnoticed.
    QVERIFY(charsBefore != pelq::Bytes("wxyz"));
}

// Stores one set of values, edits the controls to others, and cancels. The controls must return to
// the file's values, the character set must be built from them, and the file must keep its bytes.
void SettingsDialogTest::cancelReloadsTheFileAndNeverWritesIt() {
    Program program;
    MessageLog log;
    pelq::PassSettings s = SettingsWithPass("stored key");
    s.len = 12;
    s.quote = pelq::QuoteMode::DoubleQuote;
    s.r = pelq::CharMode::Select;
    s.C22 = true;
    s.C24 = true;
    s.E3 = "ABCDEFG";
    program.WriteIni(s);
    const pelq::Bytes before = ReadBytes(program.Ini());
    TF_Settings& dialog = program.Settings();
    ShowDialog(dialog);  // not loaded yet: no character set

    Controls(dialog).E_Pass->setText(QStringLiteral("edited key"));
    Controls(dialog).UpDown1->SetPosition(3);
    Controls(dialog).RR_1->setChecked(true);
    Controls(dialog).R_3_order->setChecked(true);
    Controls(dialog).C_2_alpha_s->setChecked(false);
    Controls(dialog).E_3->setText(QStringLiteral("zzzz"));
    // The set is still empty just before Cancel, so the full set found afterwards must come from
    // the reload that Cancel makes.
    QVERIFY(dialog.UseChars().empty());
    QTest::mouseClick(Controls(dialog).Button2, Qt::LeftButton);

    QVERIFY(log.All().empty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.SettingsFromControls(), s);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("12"));
    QCOMPARE(dialog.UseChars(), pelq::BuildCharSet(pelq::ChoiceOf(s)));
    // Compared byte for byte, so even a rewrite with equal settings in another layout would be
    // caught.
    QCOMPARE(ReadBytes(program.Ini()), before);
}

// The warning concerns the text in the edit at the time of the click, not the file, which holds
// another pass phrase. Cancel warns first and then reloads, so the typed text is gone afterwards.
void SettingsDialogTest::cancelAfterTypingFactoryWarnsThenRestores() {
    Program program;
    MessageLog log;
    program.WriteIni(SettingsWithPass("stored key"));
    TF_Settings& dialog = LoadAndShowDialog(program);
    // Typing adds to what is there, so without this the edit would hold the stored phrase followed
    // by the new one.
    Controls(dialog).E_Pass->clear();
    Type(Controls(dialog).E_Pass, QStringLiteral("Factory"));

    QTest::mouseClick(Controls(dialog).Button2, Qt::LeftButton);

    QCOMPARE(log.Lines(), QStringList{kFactory});
    QCOMPARE(Controls(dialog).E_Pass->GetBytes(), pelq::Bytes("stored key"));
    QVERIFY(!dialog.isVisible());
}

void SettingsDialogTest::closeRequestIsTakenAsCancel() {
    Program program;
    MessageLog log;
    program.WriteIni(SettingsWithPass("stored key"));
    TF_Settings& dialog = LoadAndShowDialog(program);
    Controls(dialog).E_Pass->setText(QStringLiteral("edited key"));

    dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(Controls(dialog).E_Pass->GetBytes(), pelq::Bytes("stored key"));
    QVERIFY(log.All().empty());

    // A reload that fails keeps the dialog open, as Cancel does.
    ShowDialog(dialog);
    // Three characters are not a whole base64 group of four, so the stored pass phrase cannot be
    // decoded and the reload fails.
    WriteBytes(program.Ini(), "[PelqPass]\r\npass=abc\r\n");
    dialog.close();
    QVERIFY(dialog.isVisible());
    QCOMPARE(log.Lines(), QStringList{DamagedFileReport(program.Ini())});
}

// A load is all or nothing. The damaged file also holds readable values for length, mode and
// character list, and none of them may reach the controls when the pass phrase fails to decode.
void SettingsDialogTest::loadThatCannotDecodeChangesNothing() {
    Program program;
    MessageLog log;
    TF_Settings& dialog = program.Settings();
    program.WriteIni(SettingsWithPass("stored key"));
    dialog.LoadSettings();
    const pelq::PassSettings before = dialog.SettingsFromControls();
    const pelq::Bytes charsBefore = dialog.UseChars();
    // A hand-edited file: the other keys differ, the pass value has 43 characters.
    WriteBytes(
        program.Ini(),
        "[PelqPass]\r\npass=np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/\r\nlen=20\r\nr=3\r\nE3=abcd\r\n");

    // Called directly, LoadSettings throws. Just pelq::Error is caught, so another exception type
    // would still fail the test.
    bool threw = false;
    try {
        dialog.LoadSettings();
    } catch (const pelq::Error&) {
        threw = true;
    }
    QVERIFY(threw);
    QCOMPARE(dialog.SettingsFromControls(), before);
    QCOMPARE(dialog.UseChars(), charsBefore);

    // The same failure by way of Cancel: here the error becomes one message, the dialog stays
    // open, and the controls keep their values.
    ShowDialog(dialog);
    QTest::mouseClick(Controls(dialog).Button2, Qt::LeftButton);
    QCOMPARE(log.Lines(), QStringList{DamagedFileReport(program.Ini())});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.SettingsFromControls(), before);
}

// In a folder that others can write, a settings file that they can write
// too holds what they put there: the dialog refuses it with the reason,
// and keeps what it shows.
void SettingsDialogTest::loadOfAFileOthersCanWriteInASharedFolderIsRefused() {
    Program program("group/pass.ini");
    MessageLog log;
    const std::filesystem::path folder = program.Ini().parent_path();
    std::filesystem::create_directory(folder);
    // Set with chmod because the umask can take bits away from a newly created folder's mode.
    // 01777 lets everyone write, with the sticky bit set.
    QCOMPARE(::chmod(folder.c_str(), 01777), 0);
    TF_Settings& dialog = program.Settings();
    // The file does not exist yet, so this takes the defaults. They are the state that must
    // survive the refused reload.
    dialog.LoadSettings();
    const pelq::PassSettings before = dialog.SettingsFromControls();
    program.WriteIni(SettingsWithPass("planted key"));
    // The mode is set after writing, since WriteIni creates the file. Folder and file must both be
    // writable by others for the case tested here.
    QCOMPARE(::chmod(program.Ini().c_str(), 0666), 0);

    ShowDialog(dialog);
    QTest::mouseClick(Controls(dialog).Button2, Qt::LeftButton);
    const QString ini = QString::fromStdString(program.Ini().string());
    // The path stands in the message twice: once as the file that could not be read, and once
    // inside the brackets as the file that others may write, with its mode as 0666.
    QCOMPARE(
        log.Lines(),
        QStringList{Line(MessageKind::ErrorReport,
                         ini + QString::fromUtf8(" を読み込めません (") + ini +
                             QString::fromUtf8(" は他のユーザーも書き込めるファイルです (モード 0666))"))});
    QCOMPARE(dialog.SettingsFromControls(), before);
}

// Bytes that do not decode, and characters with two CP932 forms (NEC and IBM
// extensions), cannot pass through Unicode unchanged; an unedited control
// keeps the bytes it was given. The stored pass phrase is what Windows
// stores: its characters in Windows' form.
void SettingsDialogTest::bytesFromTheFileAreUsedAsTheyStand() {
    Program program;
    MessageLog log;
    const pelq::Bytes windowsForm = "\xFA\x5Ckey\xFA\x5C";
    pelq::PassSettings s = SettingsWithPass("\xED\x40key\xFA\x5C");  // two forms of U+7E8A
    s.r = pelq::CharMode::Order;
    // The literal is split because a hex escape takes all hex digits that follow: "\x81abc" would
    // read as one oversized escape. With the 70 letters the list has 77 bytes, 13 over the limit
    // for typing.
    s.E3 = pelq::Bytes(
               "\x82\xA0\xFF\x81"
               "abc") +
           std::string(70, 'Q');  // undecodable, and over the limit of 64
    program.WriteIni(s);
    // As another program stores it: the bytes as they stand, filled to 33 characters.
    pelq::Bytes stored = s.pass + std::string(28, ' ');
    // The stored form is the bitwise complement of each byte, in base64. The phrase has five
    // characters, two of them double-byte, so 28 blanks bring it to 33 characters but 35 bytes.
    for (char& c : stored) c = static_cast<char>(~static_cast<unsigned char>(c));
    std::string ini = ReadBytes(program.Ini());
    const std::string ours = "pass=" + pelq::EncodePassPhrase(s.pass);
    // Must hold before the replacement below, which would throw if the position were npos.
    QVERIFY(ini.find(ours) != std::string::npos);
    ini.replace(ini.find(ours), ours.size(), "pass=" + pelq::Base64Encode(stored));
    WriteBytes(program.Ini(), ini);
    TF_Settings& dialog = program.Settings();
    dialog.LoadSettings();

    QCOMPARE(Controls(dialog).E_Pass->GetBytes(), s.pass);
    QCOMPARE(Controls(dialog).E_3->GetBytes(), s.E3);
    QCOMPARE(dialog.UseChars(), s.E3);
    // The two comparisons together show that both byte forms of the character give the same
    // password, although the edit still returns the bytes from the file.
    QCOMPARE(dialog.MakePassword("user", 8), pelq::DerivePassword(s.pass, "user", 8, s.E3));
    QCOMPARE(dialog.MakePassword("user", 8), pelq::DerivePassword(windowsForm, "user", 8, s.E3));

    ShowDialog(dialog);
    QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
    QVERIFY(log.All().empty());
    // Saving changes the pass phrase to Windows' form, while the character list goes back byte for
    // byte, even its undecodable part.
    s.pass = windowsForm;
    QCOMPARE(pelq::ReadSettingsFile(program.Ini()), s);
}

// The pass phrase edit drops a blank key press but keeps blanks that arrive by paste: "ab" plus "
// c d " gives "ab c d ". The edit for the character list takes typed blanks too, since a blank may
// be part of the set.
void SettingsDialogTest::typedBlankIsDroppedPastedBlankKept() {
    Program program;
    TF_Settings& dialog = program.Settings();
    ShowDialog(dialog);

    QTest::keyClicks(Controls(dialog).E_Pass, QStringLiteral("a b"));
    QCOMPARE(Controls(dialog).E_Pass->text(), QStringLiteral("ab"));
    QTest::keyClick(Controls(dialog).E_Pass, Qt::Key_Space);
    QCOMPARE(Controls(dialog).E_Pass->text(), QStringLiteral("ab"));
    Paste(Controls(dialog).E_Pass, QStringLiteral(" c d "));
    QCOMPARE(Controls(dialog).E_Pass->text(), QStringLiteral("ab c d "));

    Controls(dialog).E_3->clear();
    QTest::keyClicks(Controls(dialog).E_3, QStringLiteral("a b"));
    QCOMPARE(Controls(dialog).E_3->text(), QStringLiteral("a b"));
}

// A TAB in the set would come out as a gap in the password and break every
// TAB export.
void SettingsDialogTest::characterSetRefusesControlCharacters() {
    const QString refused =
        Line(MessageKind::CheckMessage, QStringLiteral("使用文字指定に制御文字（TAB など）は使えません"));
    Program program;
    MessageLog log;
    pelq::PassSettings s = SettingsWithPass("stored key");
    s.r = pelq::CharMode::Order;
    s.E3 = "ab\tcd";  // as a hand-edited or older file may hold
    program.WriteIni(s);
    const pelq::Bytes before = ReadBytes(program.Ini());
    TF_Settings& dialog = program.Settings();

    // A control character in the file does not make the load fail. The dialog takes the values and
    // reports the problem, and OK then refuses to save them.
    dialog.LoadSettings();
    QCOMPARE(
        log.Lines(),
        QStringList{Line(MessageKind::CheckMessage,
                         QString::fromStdString(program.Ini().string()) +
                             QStringLiteral(" の使用文字指定（E3）に制御文字（TAB など）が含まれています。"
                                            "設定画面で使用文字を設定し直してください。"))});
    ShowDialog(dialog);
    log.Clear();
    // The list was not edited, yet OK checks it again, so a bad value from the file is not written
    // back.
    QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
    QCOMPARE(log.Lines(), QStringList{refused});
    QVERIFY(dialog.isVisible());
    QCOMPARE(ReadBytes(program.Ini()), before);

    // Pasted into the edit: refused whole, as a character CP932 lacks is.
    for (const QString& paste :
         {QStringLiteral("wx\tyz"), QStringLiteral("wxyz\x1B"), QStringLiteral("\x7Fwxyz")}) {
        log.Clear();
        // A known value before each paste: the list must still hold it afterwards, which shows
        // that no part of the refused text was inserted.
        Controls(dialog).E_3->setText(QStringLiteral("ABCD"));
        Controls(dialog).E_3->setFocus();
        Paste(Controls(dialog).E_3, paste);
        QCOMPARE(Controls(dialog).E_3->text(), QStringLiteral("ABCD"));
        // The refusal is reported after the edit has finished, so pending events must run before
        // the log is read.
        QCoreApplication::processEvents();
        QCOMPARE(log.Lines(), QStringList{refused});
    }
    // The list now holds the four valid letters, so the same click that was refused earlier saves
    // and closes.
    QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(pelq::ReadSettingsFile(program.Ini()).E3, pelq::Bytes("ABCD"));
}

// The same rows run for three edits, with lengths derived from each limit. For a limit of 30, the
// text a is 30 bytes long, and a cut to 28 or 29 letters decides whether a double-byte character
// still fits.
void SettingsDialogTest::editsLimitCp932Bytes_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("refused");  // the characters a check message names

    const struct {
        const char* name;
        int limit;
    } edits[] = {{"E_ID", 30}, {"E_Pass", 30}, {"E_3", 64}};
    for (const auto& e : edits) {
        const int n = e.limit;
        const QString a = QString(n, QLatin1Char('a'));
        const QString none;
        // Starts a row with the edit's name already in its first column and returns the row, so
        // the caller streams the other four.
        auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s: %s", e.name, what) << QString(e.name);
        };
        row("typed, one byte over") << false << a + "b" << a << none;
        // With a limit of 30, 29 letters leave one byte. The character needs two, so it is dropped
        // whole and not split.
        row("typed double-byte character at the last byte")
            << false << a.left(n - 1) + "あ" << a.left(n - 1) << none;
        row("typed double-byte character that fits")
            << false << a.left(n - 2) + "あ" << a.left(n - 2) + "あ" << none;
        // 31 of these characters are typed and 30 stay: the limit counts CP932 bytes, in which
        // each takes one, and not the longer UTF-8 form.
        row("typed half-width katakana, one byte each")
            << false << QString(n + 1, QChar(0xFF71)) << QString(n, QChar(0xFF71)) << none;
        row("pasted, cut to the limit") << true << a + "bcdef" << a << none;
        row("pasted, cut at a character boundary") << true << a.left(n - 1) + "あい" << a.left(n - 1) << none;
        // When typing, just the character that cannot be converted is lost; the letters around it
        // stay.
        row("typed character without a CP932 form, refused")
            << false << QStringLiteral("x한y") << QStringLiteral("xy") << QStringLiteral("한");
        // A paste is taken or refused as a whole. The euro sign occurs twice in it but is named
        // once, in order of first appearance.
        row("pasted text with characters without a CP932 form, refused whole")
            << true << QStringLiteral("ab€cd😀€") << QString() << QStringLiteral("€😀");
        row("pasted line ends before CR LF")
            << true << QStringLiteral("UserID1\r\n") << QStringLiteral("UserID1") << none;
        row("pasted line ends before LF, the rest dropped")
            << true << QStringLiteral("ab\ncd\n") << QStringLiteral("ab") << none;
        row("pasted line ends before CR") << true << QStringLiteral("ab\rcd") << QStringLiteral("ab") << none;
        row("pasted line ends before NUL")
            << true << QStringLiteral("ab") + QChar(u'\0') + "cd" << QStringLiteral("ab") << none;
        // The text is cut at the line end before it is checked, so the euro sign behind the break
        // causes no refusal.
        row("only what stands before the break counts")
            << true << QStringLiteral("ab\r\n€") << QStringLiteral("ab") << none;
        row("a line end alone enters nothing") << true << QStringLiteral("\r\nab") << QString() << none;
    }
}

void SettingsDialogTest::editsLimitCp932Bytes() {
    QFETCH(QString, edit);
    QFETCH(bool, paste);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QFETCH(QString, refused);

    Program program;
    MessageLog log;
    program.StartWith(SettingsWithPass("secret key"));
    // The cast gives null both for an unknown name and for a widget that is no line edit, so the
    // check below covers both.
    auto* line = qobject_cast<QLineEdit*>(Control(program, edit));
    QVERIFY(line);
    line->clear();
    if (paste) Paste(line, input);
    else Type(line, input);
    QCOMPARE(line->text(), expected);
    QCoreApplication::processEvents();  // a refusal is reported once the edit is over
    const QStringList messages =
        refused.isEmpty() ? QStringList()
                          : QStringList{Line(MessageKind::CheckMessage,
                                             pelq::qt::Cp932LineEdit::RefusedInputMessage(refused))};
    QCOMPARE(log.Lines(), messages);
    if (!refused.isEmpty()) {
        // Goes through UTF-16 units, so an emoji is looked for as its two surrogate halves.
        for (const QChar c : refused)
            QVERIFY2(log.All()[0].text.contains(c), "the message names what was refused");
    }

    // Removing a character makes room again, in the middle as at the end.
    if (expected.size() > 1) {
        // Deletes the first character and types another in its place. With 30 letters in the edit
        // this gives "z" and 29 letters, which shows that the byte count follows deletions.
        line->setCursorPosition(1);
        QTest::keyClick(line, Qt::Key_Backspace);
        Type(line, QStringLiteral("z"));
        QCOMPARE(line->text(), QStringLiteral("z") + expected.mid(1));
    }
}

void SettingsDialogTest::enterAndEscPressNeitherButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Includes the two buttons, so the keys must do nothing even when OK or Cancel has the focus.
    for (const char* focus : {"E_Pass", "E_3", "Button1", "Button2", "RR_1"}) {
        QTest::addRow("%s: Return", focus) << QString(focus) << int(Qt::Key_Return);
        QTest::addRow("%s: Enter", focus) << QString(focus) << int(Qt::Key_Enter);
        QTest::addRow("%s: Esc", focus) << QString(focus) << int(Qt::Key_Escape);
    }
}

void SettingsDialogTest::enterAndEscPressNeitherButton() {
    QFETCH(QString, focus);
    QFETCH(int, key);

    Program program;
    MessageLog log;
    TF_Settings& dialog = program.Settings();
    ShowDialog(dialog);
    Controls(dialog).E_Pass->setText(QStringLiteral("Factory"));  // either button would show the warning
    auto* target = dialog.findChild<QWidget*>(focus);
    target->setFocus();

    // The Enter key of the number pad carries the keypad modifier on real keyboards, so the
    // simulated press does too.
    QTest::keyClick(target, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    // By default a QDialog lets Enter press its default button and Esc reject it. An open dialog,
    // an empty log and no file rule out both.
    QVERIFY(dialog.isVisible());
    QVERIFY(log.All().empty());
    QVERIFY(!std::filesystem::exists(program.Ini()));
    QCOMPARE(Controls(dialog).E_Pass->text(), QStringLiteral("Factory"));
}

void SettingsDialogTest::upDownStopsAtTwoAndThirty() {
    Program program;
    TF_Settings& dialog = program.Settings();
    ShowDialog(dialog);
    pelq::qt::UpDown* upDown = Controls(dialog).UpDown1;
    // The points lie near the top and bottom edges of the control, inside its up and down halves.
    const QPoint up(upDown->width() / 2, 2);
    const QPoint down(upDown->width() / 2, upDown->height() - 3);
    QCOMPARE(upDown->Position(), 8);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("8"));

    QTest::mouseClick(upDown, Qt::LeftButton, {}, up);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("9"));
    // From 9, 21 clicks reach 30, and from there 28 clicks down reach 2. Forty in each direction
    // therefore push well past the end and show that the value neither wraps nor overshoots.
    for (int i = 0; i < 40; ++i) QTest::mouseClick(upDown, Qt::LeftButton, {}, up);
    QCOMPARE(upDown->Position(), 30);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("30"));
    for (int i = 0; i < 40; ++i) QTest::mouseClick(upDown, Qt::LeftButton, {}, down);
    QCOMPARE(upDown->Position(), 2);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("2"));

    upDown->setFocus();
    QTest::keyClick(upDown, Qt::Key_Down);
    QCOMPARE(upDown->Position(), 2);
    QTest::keyClick(upDown, Qt::Key_Up);
    QCOMPARE(Controls(dialog).StaticText1->text(), QStringLiteral("3"));
}

// In each radio group Tab should stop at the checked button alone, so the selections are made
// before the walk and the other buttons must be missing from the list.
void SettingsDialogTest::tabVisitsEachGroupAtItsSelectedButton() {
    Program program;
    TF_Settings& dialog = program.Settings();
    Controls(dialog).RR_2->setChecked(true);
    Controls(dialog).R_3_order->setChecked(true);
    ShowDialog(dialog);
    Controls(dialog).E_Pass->setFocus();

    QStringList visited;
    // There are 13 stops; the fourteenth entry is the first edit again, which shows that the chain
    // closes.
    for (int i = 0; i < 14; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The list is in extra brackets because the macro would otherwise split it at its commas.
    QCOMPARE(visited, (QStringList{"E_Pass", "E_Pass_RevealButton", "UpDown1", "RR_2", "C_1_kigou",
                                   "C_2_alpha_s", "C_2_alpha_l", "C_2_num", "C_2_kigou", "R_3_order", "E_3",
                                   "Button1", "Button2", "E_Pass"}));

    // The arrow keys move the selection within a group, and Tab follows it.
    Controls(dialog).RR_2->setFocus();
    QTest::keyClick(Controls(dialog).RR_2, Qt::Key_Right);
    QVERIFY(Controls(dialog).RR_3->isChecked());
    QCOMPARE(QApplication::focusWidget(), Controls(dialog).RR_3);
    // Starts again from the control before the group, so that Tab enters the group from outside
    // and must land on the newly checked button.
    Controls(dialog).UpDown1->setFocus();
    QTest::keyClick(Controls(dialog).UpDown1, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Controls(dialog).RR_3);
}

void SettingsDialogTest::hintsShowTooltipAndLongPartInStatusBar() {
    Program program;
    TF_Settings& dialog = program.Settings();
    ShowDialog(dialog);
    const QString passLong = QStringLiteral(
        "パスワード生成の種（シード）なので重要。8文字以上を強く推奨します。最大３０文字まで設定可能。");
    const QString lengthLong = QStringLiteral("生成するパスワードの長さ。最大30文字まで可能。");
    QCOMPARE(Controls(dialog).E_Pass->toolTip(), QStringLiteral("8文字以上を推奨"));
    QCOMPARE(Controls(dialog).UpDown1->toolTip(), QStringLiteral("パスワード長さ"));
    QCOMPARE(Controls(dialog).StaticText1->toolTip(), QStringLiteral("パスワード長さ"));

    // The order matters: a widget without a long hint follows one that has it, so its empty entry
    // shows that the old message was cleared.
    const struct {
        QWidget* widget;
        QString status;
    } walk[] = {{Controls(dialog).E_Pass, passLong},
                {Controls(dialog).Label1, QString()},
                {Controls(dialog).UpDown1, lengthLong},
                {Controls(dialog).StaticText1, lengthLong},
                {Controls(dialog).Button1, QString()}};
    QWidget* previous = nullptr;
    for (const auto& step : walk) {
        // Leave goes to the old widget before Enter goes to the new one, as when a real pointer
        // moves, so the hint is cleared first and then set.
        if (previous) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(previous, &leave);
        }
        const QPointF inside(2, 2);
        QEnterEvent enter(inside, step.widget->mapTo(&dialog, inside), step.widget->mapToGlobal(inside));
        QApplication::sendEvent(step.widget, &enter);
        QCOMPARE(Controls(dialog).StatusBar1->currentMessage(), step.status);
        // Shown whole: the status line draws its message on one line, inside
        // its margins.
        const QStatusBar* bar = Controls(dialog).StatusBar1;
        // Allows 16 pixels for the margins. The hint must fit into what remains at the dialog's
        // width, or its end would be cut off.
        QVERIFY2(QFontMetrics(bar->font()).horizontalAdvance(step.status) <= bar->contentsRect().width() - 16,
                 qPrintable(step.status));
        previous = step.widget;
    }
}

void SettingsDialogTest::passPhraseIsMaskedUntilRevealed() {
    Program program;
    TF_Settings& dialog = program.Settings();
    QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Password);
    // The reveal button is driven through its action, which is a child of the edit and toggles
    // with each trigger.
    auto* reveal = Controls(dialog).E_Pass->findChild<QAction*>(QStringLiteral("E_Pass_Reveal"));
    QVERIFY(reveal);
    reveal->trigger();
    QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Normal);
    QVERIFY(
        !Controls(dialog).E_Pass->inputMethodQuery(Qt::ImEnabled).toBool());  // the input method stays off
    reveal->trigger();
    QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Password);
    QCOMPARE(Controls(program.Main()).E_PassWord->echoMode(), QLineEdit::Normal);

    // Left revealed when the dialog closes, masked again at its next opening,
    // whichever way it closed.
    for (QPushButton* button : {Controls(dialog).Button1, Controls(dialog).Button2}) {
        // A valid phrase that is not the factory one, so OK closes without a message. OK comes
        // first in the loop and writes the file that Cancel then reloads.
        Controls(dialog).E_Pass->setText(QStringLiteral("common key 1"));
        ShowDialog(dialog);
        reveal->trigger();
        QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Normal);
        button->click();
        QVERIFY(!dialog.isVisible());
        ShowDialog(dialog);
        QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Password);
        // The action's checked state must go back along with the mask, or the next press would do
        // the opposite of what it shows.
        QVERIFY(!reveal->isChecked());
        // Hidden directly, without the reload that a close request brings, so the next round can
        // show the dialog anew.
        dialog.hide();
    }
}

void SettingsDialogTest::textsAreShownExactly() {
    Program program;
    TF_Settings& dialog = program.Settings();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Pelq's Password Generator Settings"));
    QCOMPARE(dialog.size(), QSize(541, 380));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowSystemMenuHint));
    const struct {
        QAbstractButton* button;
        const char* text;
    } buttons[] = {
        {Controls(dialog).RR_2, "ダブルクォート(\")"},
        {Controls(dialog).RR_3, "シングルクォート(')"},
        {Controls(dialog).R_1_original,
         "オリジナル［紛らわしい文字を含まない］（2345678acefghkrsuwxyz\u3000のみ）"},
        {Controls(dialog).C_1_kigou, "記号を使う（ !#$@ ）"},
        {Controls(dialog).C_2_kigou, "記号を使う（!#$%&()=-~|{}[]:;l?><.）"},
        {Controls(dialog).Button1, "OK"},
        {Controls(dialog).Button2, "Cancel"},
    };
    // Compared as the user sees them: the button text needs "&&" for a visible ampersand, and
    // Shown() turns it back into one.
    for (const auto& b : buttons) QCOMPARE(Shown(b.button->text()), QString::fromUtf8(b.text));
}

// A QApplication must exist before this runs, since the tests create widgets. The result is zero
// when all tests pass, so the caller can combine it with other suites.
int RunSettingsDialogTests(int argc, char** argv) {
    SettingsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_dialog.moc"
