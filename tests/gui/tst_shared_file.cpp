// Two windows, or a window and pelqpg, on one pass.ini: what one saves, the
// other shows, and no save undoes another's change unseen.
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

const pelq::Bytes kPass = "shared key";

// The expected text comes straight from the settings and never from a window, so two windows that
// are wrong in the same way still fail the comparison.
QString Password(const pelq::PassSettings& s, const pelq::Bytes& id) {
    return FromBytes(pelq::DerivePassword(s.pass, id, s.len, pelq::BuildCharSet(pelq::ChoiceOf(s))));
}

// Settings that differ in nothing but the length, so a password or a settings comparison tells
// which save a window has read.
pelq::PassSettings WithLength(int len) {
    pelq::PassSettings s = SettingsWithPass(kPass);
    s.len = len;
    return s;
}

// The change another program makes: the content written beside the file
// and renamed over it, as every save does.
void ReplaceByRename(const std::filesystem::path& ini, const pelq::PassSettings& s) {
    // In the ini's own folder, so that the rename stays on one file system and replaces the old
    // file in one step; the watching program never finds half-written content under the ini's
    // name.
    const std::filesystem::path temp = ini.parent_path() / "pass.ini.new";
    WriteBytes(temp, pelq::ApplySettings(ReadBytes(ini), s));
    std::filesystem::rename(temp, ini);
}

// The log line for the question an OK raises after someone else's change: the full path, then the
// wording. The test compares it whole, so a change of wording in the dialog has to be made here
// too.
QString QuestionLine(const std::filesystem::path& ini) {
    return Line(MessageKind::Question,
                QString::fromStdString(ini.string()) +
                    QStringLiteral(" は、この画面を開いた後に別のウィンドウまたはプログラムで変更されました。"
                                   "この画面の設定で上書きしますか、それとも変更後の設定を読み込みますか？"));
}

}  // namespace

// Each test builds its own log and programs as locals, so no state passes from one test to the
// next. The log is declared first and therefore outlives the programs that report to it.
class SharedFileTest : public QObject {
    Q_OBJECT

private slots:
    void saveInOneWindowShowsInTheOther();
    void fileReplacedByRenameIsReadAgainEveryTime();
    void pelqpgSetIsShownAtOnce();
    void sameContentWrittenAgainChangesNothing();
    void openDialogKeepsItsEditsWhenTheFileChanges();
    void okAfterAnotherChangeAsksFirst_data();
    void okAfterAnotherChangeAsksFirst();
    void okWithoutAnotherChangeAsksNothing();
};

void SharedFileTest::saveInOneWindowShowsInTheOther() {
    MessageLog log;
    Program a;
    Program b(a.Ini());
    // The order matters: b has no settings of its own and starts on the file that a has been
    // started with.
    a.StartWith(WithLength(8));
    b.Start();
    Type(Controls(a.Main()).E_ID, QStringLiteral("user01"));
    Type(Controls(b.Main()).E_ID, QStringLiteral("user01"));
    QCOMPARE(Controls(b.Main()).E_PassWord->text(), Password(WithLength(8), "user01"));

    // Set up before B_Settings is clicked, because that click returns only after the dialog has
    // been answered and closed.
    AnswerNextDialog([&] {
        Controls(a.Settings()).UpDown1->SetPosition(10);
        Controls(a.Settings()).Button1->click();
    });
    QTest::mouseClick(Controls(a.Main()).B_Settings, Qt::LeftButton);
    QVERIFY(!a.Settings().isVisible());

    // Window b hears of the save through the event loop, so its password is polled for; once it
    // matches, the settings dialog must agree without further waiting.
    QTRY_COMPARE(Controls(b.Main()).E_PassWord->text(), Password(WithLength(10), "user01"));
    QCOMPARE(b.Settings().SettingsFromControls(), WithLength(10));
    QCOMPARE(Controls(a.Main()).E_PassWord->text(), Password(WithLength(10), "user01"));
    QVERIFY(log.All().empty());
}

void SharedFileTest::fileReplacedByRenameIsReadAgainEveryTime() {
    MessageLog log;
    Program program;
    program.StartWith(WithLength(8));
    Type(Controls(program.Main()).E_ID, QStringLiteral("user01"));

    // A rename puts a different file under the same name, so a watch bound to the old file would
    // end after the first round. Each length differs from the one before, so a stale password
    // can't pass.
    for (const int len : {12, 5, 30}) {
        ReplaceByRename(program.Ini(), WithLength(len));
        QTRY_COMPARE(Controls(program.Main()).E_PassWord->text(), Password(WithLength(len), "user01"));
    }
    // Removed, then put back as a copy.
    std::filesystem::remove(program.Ini());
    // Lets the window handle the removal on its own, before the file comes back.
    QTest::qWait(200);
    WriteBytes(program.Ini(), pelq::ApplySettings("", WithLength(7)));
    QTRY_COMPARE(Controls(program.Main()).E_PassWord->text(), Password(WithLength(7), "user01"));
    QVERIFY(log.All().empty());
}

void SharedFileTest::pelqpgSetIsShownAtOnce() {
    MessageLog log;
    Program program;
    program.StartWith(WithLength(8));
    Type(Controls(program.Main()).E_ID, QStringLiteral("user01"));

    QProcess pelqpg;
    pelqpg.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pelqpg"),
                 {QStringLiteral("settings"), QStringLiteral("--ini"), pelq::qt::FromPath(program.Ini()),
                  QStringLiteral("--set"), QStringLiteral("len=10"), QStringLiteral("r=2")});
    // False if the program could not be started or did not end in time, so the exit code is looked
    // at only after a real run.
    QVERIFY(pelqpg.waitForFinished());
    QCOMPARE(pelqpg.exitCode(), 0);

    pelq::PassSettings expected = WithLength(10);
    // What `r=2` on the command line has to arrive as.
    expected.r = pelq::CharMode::Select;
    QTRY_COMPARE(Controls(program.Main()).E_PassWord->text(), Password(expected, "user01"));
    QCOMPARE(program.Settings().UseChars(), pelq::BuildCharSet(pelq::ChoiceOf(expected)));
    QVERIFY(log.All().empty());
}

// A save of the same settings (or a touch) is no change: nothing is read
// into the window again.
void SharedFileTest::sameContentWrittenAgainChangesNothing() {
    MessageLog log;
    Program program;
    program.StartWith(WithLength(8));
    // Created after the start, so the first loading of the settings isn't counted.
    QSignalSpy reloaded(&program.Settings(), &TF_Settings::SettingsReloaded);

    ReplaceByRename(program.Ini(), WithLength(8));
    WriteBytes(program.Dir() / "other.txt", "x");  // beside it, in the watched folder
    // Something that must not happen can't be polled for, so events get a fixed time to arrive.
    QTest::qWait(300);
    QCOMPARE(reloaded.count(), 0);

    // A real change, 8 to 9, must bring the count to exactly 1; this shows that the 0 above did
    // not come from a watch that had stopped.
    ReplaceByRename(program.Ini(), WithLength(9));
    QTRY_COMPARE(reloaded.count(), 1);
    QVERIFY(log.All().empty());
}

void SharedFileTest::openDialogKeepsItsEditsWhenTheFileChanges() {
    MessageLog log;
    Program program;
    program.StartWith(WithLength(8));
    TF_Settings& dialog = program.Settings();
    // Shown directly instead of through B_Settings, so the test keeps running while the dialog is
    // open.
    dialog.show();
    Controls(dialog).UpDown1->SetPosition(20);

    ReplaceByRename(program.Ini(), WithLength(12));
    QTest::qWait(300);
    QCOMPARE(Controls(dialog).UpDown1->Position(), 20);

    // Cancel reads the file as it now is.
    QTest::mouseClick(Controls(dialog).Button2, Qt::LeftButton);
    // Neither the edited 20 nor the 8 the dialog was opened with.
    QCOMPARE(dialog.SettingsFromControls(), WithLength(12));
    QVERIFY(log.All().empty());
}

void SharedFileTest::okAfterAnotherChangeAsksFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("stored");  // the length the file then holds
    QTest::addColumn<int>("shown");   // the length the dialog then shows
    QTest::addColumn<bool>("open");   // the dialog stays open
    // The file holds A's 10 and B's dialog holds 8. Overwriting leaves 8 in both, loading leaves
    // 10 in both, and going back leaves them apart: 10 in the file, 8 in the dialog.
    QTest::addRow("overwrite the other change") << "上書きして保存(&W)" << 8 << 8 << false;
    QTest::addRow("load the other change") << "変更後の設定を読み込む(&L)" << 10 << 10 << true;
    QTest::addRow("back to the dialog") << "キャンセル" << 10 << 8 << true;
}

// Window B's dialog is open, unchanged, while window A saves a length of
// 10; B's OK would write its 8 back over it.
void SharedFileTest::okAfterAnotherChangeAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(bool, open);
    MessageLog log;
    // Given in advance, since the question comes up inside the click on B's OK.
    log.AnswerWith(answer);
    Program a;
    Program b(a.Ini());
    a.StartWith(WithLength(8));
    b.Start();
    TF_Settings& dialogB = b.Settings();
    dialogB.show();

    TF_Settings& dialogA = a.Settings();
    dialogA.show();
    Controls(dialogA).UpDown1->SetPosition(10);
    QTest::mouseClick(Controls(dialogA).Button1, Qt::LeftButton);
    const pelq::Bytes saved = ReadBytes(a.Ini());

    QTest::mouseClick(Controls(dialogB).Button1, Qt::LeftButton);

    QCOMPARE(log.Lines(), QStringList{QuestionLine(a.Ini())});
    QCOMPARE(pelq::ReadSettingsFile(a.Ini()), WithLength(stored));
    if (stored == 10) QCOMPARE(ReadBytes(a.Ini()), saved);  // not written at all
    QCOMPARE(Controls(dialogB).UpDown1->Position(), shown);
    QCOMPARE(dialogB.isVisible(), open);

    // Once loaded, OK writes without asking again.
    if (answer.startsWith(QStringLiteral("変更後"))) {
        // Drops the first question, so that an empty log below means no second one was asked.
        log.Clear();
        QTest::mouseClick(Controls(dialogB).Button1, Qt::LeftButton);
        QVERIFY(log.All().empty());
        QVERIFY(!dialogB.isVisible());
    }
}

void SharedFileTest::okWithoutAnotherChangeAsksNothing() {
    MessageLog log;
    Program program;
    program.StartWith(WithLength(8));
    TF_Settings& dialog = program.Settings();
    // The second round is the telling one: the file then holds 9 and no longer the 8 from the
    // start, so saving 10 would raise the question if the first save had not been taken as the new
    // known state.
    for (const int len : {9, 10}) {  // its own save is no other change
        dialog.show();
        Controls(dialog).UpDown1->SetPosition(len);
        QTest::mouseClick(Controls(dialog).Button1, Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(pelq::ReadSettingsFile(program.Ini()), WithLength(len));
    }
    QVERIFY(log.All().empty());
}

// Returns 0 when every test passed. The tests open widgets, so the caller must have a QApplication
// in place.
int RunSharedFileTests(int argc, char** argv) {
    SharedFileTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shared_file.moc"
