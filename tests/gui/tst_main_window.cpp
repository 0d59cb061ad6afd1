// Start-up and the main window's live derivation, driven through the real
// widgets.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QWindow>

#include "derive/kigou.h"
#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"
#include "main/ui/globals.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"

using namespace guitest;
using pelq::qt::MessageKind;

namespace {

QString Password(const pelq::Bytes& pass, const pelq::Bytes& id, int length, const pelq::CharSetChoice& choice) {
    return FromBytes(pelq::DerivePassword(pass, id, length, pelq::BuildCharSet(choice)));
}

QString HeaderText(TF_Main& main, int column) {
    return main.StringGrid1->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void typingShowsThePasswordAtOnce_data();
    void typingShowsThePasswordAtOnce();
    void deletingTheIdEmptiesThePassword();
    void startForcesTheDialogWhileNoPassPhraseIsSet_data();
    void startForcesTheDialogWhileNoPassPhraseIsSet();
    void startWithUndecodablePassValueShowsTheWindowAnyway();
    void settingsButtonDerivesAgainAfterTheDialog_data();
    void settingsButtonDerivesAgainAfterTheDialog();
    void windowHasItsLayoutAndTabOrder();
};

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
    s.len = 10;
    QVERIFY(!program.StartWith(s));

    Type(program.Main().E_ID, typed);

    const pelq::Bytes id = *pelq::qt::ToCp932(typed);
    QCOMPARE(program.Main().E_PassWord->text(), Password(s.pass, id, 10, pelq::ChoiceOf(s)));
    QVERIFY(log.All().empty());
}

void MainWindowTest::deletingTheIdEmptiesThePassword() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();

    Type(main.E_ID, QStringLiteral("ab"));
    const QString ab = main.E_PassWord->text();
    QTest::keyClick(main.E_ID, Qt::Key_Backspace);
    QCOMPARE(main.E_PassWord->text(), Password("common key 1", "a", 8, {}));
    QVERIFY(main.E_PassWord->text() != ab);
    QTest::keyClick(main.E_ID, Qt::Key_Backspace);
    QCOMPARE(main.E_PassWord->text(), QString());
}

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
    QTest::addRow("Factory") << QByteArray("[PelqPass]\r\npass=uZ6ci5CNht/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n")
                             << true << QStringList{Line(MessageKind::FactoryWarning, QString::fromUtf8(pelq::kFactoryWarningText))};
    QTest::addRow("factory, other letter case")
        << QByteArray("[PelqPass]\r\npass=mZ6ci5CNht/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n") << false << none;
    QTest::addRow("abc") << QByteArray("[PelqPass]\r\npass=np2c39/f39/f39/f39/f39/f39/f39/f39/f39/f39/f\r\n") << false << none;
}

void MainWindowTest::startForcesTheDialogWhileNoPassPhraseIsSet() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, forced);
    QFETCH(QStringList, messages);
    Program program;
    MessageLog log;
    if (!ini.isEmpty()) WriteBytes(program.Ini(), ini.toStdString());

    bool mainOnScreen = true;
    const bool opened = program.Start([&](TF_Settings& dialog) {
        QWindow* window = program.Main().windowHandle();
        mainOnScreen = window && window->isVisible();
        dialog.Button2->click();
    });

    QCOMPARE(opened, forced);
    if (opened) QVERIFY2(!mainOnScreen, "the dialog comes up before the main window is on the screen");
    QVERIFY(program.Main().isVisible());
    QCOMPARE(HeaderText(program.Main(), 0), QStringLiteral("ID"));
    QCOMPARE(HeaderText(program.Main(), 1), QStringLiteral("パスワード"));
    QCOMPARE(program.Main().StringGrid1->RowCount(), 2);
    QCOMPARE(UseChars, pelq::BuildCharSet({}));
    QCOMPARE(log.Lines(), messages);
    QVERIFY(!std::filesystem::exists(program.Ini()) || !ini.isEmpty());  // Cancel wrote nothing
}

void MainWindowTest::startWithUndecodablePassValueShowsTheWindowAnyway() {
    Program program;
    MessageLog log;
    WriteBytes(program.Ini(), "[PelqPass]\r\npass=abc\r\nlen=12\r\n");

    QVERIFY(!program.Start());

    QCOMPARE(log.Lines(), QStringList{Line(MessageKind::ErrorReport, "Uneven size in DecodeToStream.")});
    QCOMPARE(log.All()[0].title, QStringLiteral("Pelq's Password Generator"));
    TF_Main& main = program.Main();
    QVERIFY(main.isVisible());
    QCOMPARE(HeaderText(main, 0), QString());
    QCOMPARE(HeaderText(main, 1), QString());
    QVERIFY(UseChars.empty());
    QCOMPARE(program.Settings().UpDown1->Position(), 8);  // the form's own values

    // A derivation has no characters to draw from: the core's message, and
    // the password box keeps its text.
    log.Clear();
    Type(main.E_ID, QStringLiteral("a"));
    QCOMPARE(log.All().size(), std::size_t{1});
    QCOMPARE(log.All()[0].kind, MessageKind::ErrorReport);
    QVERIFY(!log.All()[0].text.isEmpty());
    QCOMPARE(main.E_PassWord->text(), QString());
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
    Type(main.E_ID, QStringLiteral("user1"));
    const QString before = main.E_PassWord->text();

    bool shown = false;
    AnswerNextDialog([&] {
        TF_Settings& dialog = program.Settings();
        shown = dialog.isVisible() && dialog.isModal();
        dialog.E_Pass->setText(QStringLiteral("common key 2"));
        dialog.UpDown1->SetPosition(12);
        dialog.R_2_select->setChecked(true);
        (ok ? dialog.Button1 : dialog.Button2)->click();
    });
    QTest::mouseClick(main.B_Settings, Qt::LeftButton);

    QVERIFY(shown);
    pelq::CharSetChoice select;
    select.r = pelq::CharMode::Select;
    QCOMPARE(main.E_PassWord->text(), ok ? Password("common key 2", "user1", 12, select) : before);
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
    QVERIFY(main.E_PassWord->isReadOnly());
    QCOMPARE(main.Memo1->toPlainText().split(QLatin1Char('\n')),
             (QStringList{"ﾃｷｽﾄﾌｧｲﾙからIDを読込んで", "ﾊﾟｽﾜｰﾄﾞ生成します。", "IDは1行ずつ記述します。",
                          "全角文字は使えません。", "１行は30バイトまでです。", "", "（例）", "UserID1", "UserID2",
                          "UserID3"}));

    QStringList visited;
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, (QStringList{"E_ID", "E_PassWord", "Memo1", "StringGrid1", "B_LoadFile", "B_SaveFile",
                                   "B_Settings", "E_ID"}));
}

int RunMainWindowTests(int argc, char** argv) {
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
