// What a screen reader learns of the windows, read through QAccessible.
#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QTest>

#include "derive/password.h"
#include "gui_support.h"
#include "gui_tests.h"

using namespace guitest;

namespace {

// Looks in the settings dialog first and then in the main window, so one table can name controls
// of both. The search goes through nested children; the result is null when neither window has the
// name, which is why the caller verifies it before use.
QWidget* Control(Program& program, const QString& name) {
    if (auto* w = program.Settings().findChild<QWidget*>(name)) return w;
    return program.Main().findChild<QWidget*>(name);
}

// An object without an accessible interface yields a marker text instead of a null dereference, so
// a comparison with the expected name fails and prints the cause.
QString AccessibleName(QObject* object) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

}  // namespace

// Qt Test runs the private slots in the order declared and feeds a slot from the one with the same
// name plus `_data`, once for each row. Every test builds its own Program, so no typed text,
// setting or focus carries over to the next one.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void controlsSpeakTheirLabels_data();
    void controlsSpeakTheirLabels();
    void everyInputControlHasAName();
    void gridCellsAreReadable();
    void lengthArrowsAreASpinBox();
    void windowsAndPanelsHaveRolesAndNames_data();
    void windowsAndPanelsHaveRolesAndNames();
    void passwordIsReadOnlyTextNotAnEdit();
    void revealToggleIsReachedWithTab();
};

// The column names must match the QFETCH names in the test function, and the values are streamed
// in column order: the object name, then the exact text a screen reader is to speak.
void AccessibilityTest::controlsSpeakTheirLabels_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addRow("ID box") << "E_ID"
                            << "ＩＤの入力";
    QTest::addRow("password box") << "E_PassWord"
                                  << "生成されたパスワード";
    QTest::addRow("grid") << "StringGrid1"
                          << "IDとパスワードの一覧";
    QTest::addRow("pass phrase") << "E_Pass"
                                 << "パスフレーズ（共通キー）";
    QTest::addRow("length") << "UpDown1"
                            << "パスワードの長さ";
    QTest::addRow("own characters") << "E_3"
                                    << "使用文字指定";
    QTest::addRow("quoting group") << "Panel3"
                                   << "保存時のクォータ";
    QTest::addRow("a radio button, by its text") << "RR_2"
                                                 << "ダブルクォート(\")";
    QTest::addRow("a check box, by its text") << "C_2_num"
                                              << "数字を使う（0123456789）";
    // Only the ampersand that marks the access key is dropped from the name; the "(S)" that shows
    // the key to the user is part of the text and stays.
    QTest::addRow("a button, without its access key mark") << "B_SaveFile"
                                                           << "IDとパスワードの保存(S)";
}

void AccessibilityTest::controlsSpeakTheirLabels() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    QWidget* widget = Control(program, control);
    QVERIFY(widget);
    QCOMPARE(AccessibleName(widget), name);
}

// Every control of the program's own that can take the focus, in both windows.
void AccessibilityTest::everyInputControlHasAName() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    QStringList visited;
    QStringList unnamed;
    // The settings dialog is a window of its own, so both windows are walked one after the other.
    for (QWidget* window :
         {static_cast<QWidget*>(&program.Main()), static_cast<QWidget*>(&program.Settings())}) {
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const QString name = w->objectName();
            // Skipped are widgets that can't take the focus, and those without an object name or
            // with the "qt_" prefix, which Qt gives to inner parts such as a scroll area's
            // viewport.
            if (w->focusPolicy() == Qt::NoFocus || name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            visited << name;
            if (AccessibleName(w).trimmed().isEmpty()) unnamed << name;
        }
    }
    // Guards the loop above: if the filter skipped too much, `unnamed` would be empty and the test
    // would pass without having checked anything. The sample takes controls from both windows.
    for (const char* name :
         {"E_ID", "StringGrid1", "E_Pass", "UpDown1", "RR_1", "C_2_kigou", "E_3", "Button2"}) {
        QVERIFY2(visited.contains(QLatin1String(name)), name);
    }
    // Names are gathered first and reported together, so one run lists every control that lacks a
    // name.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char(','))));
}

void AccessibilityTest::gridCellsAreReadable() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    TF_Main& main = program.Main();
    // The third line is a two-byte CP932 character, so the test covers the conversion of the
    // grid's stored bytes to text as well as plain ASCII.
    WriteBytes(program.Dir() / "ids.txt", "UserID1\nUserID2\n\x82\xa0\n");
    main.SetFileChooser([&](QFileDialog&) {
        return std::optional<QString>(QString::fromStdString((program.Dir() / "ids.txt").string()));
    });
    QTest::mouseClick(Controls(main).B_LoadFile, Qt::LeftButton);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(Controls(main).StringGrid1);
    QVERIFY(grid);
    QAccessibleTableInterface* table = grid->tableInterface();
    QVERIFY(table);
    // Three lines give three accessible rows: the column headings are not counted as a row but are
    // read through columnDescription() below.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->columnCount(), 2);
    const std::vector<pelq::IdRow>& rows = Controls(main).StringGrid1->Grid().Rows();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            QAccessibleInterface* cell = table->cellAt(r, c);
            QVERIFY(cell);
            const pelq::Bytes& bytes =
                c == 0 ? rows[static_cast<std::size_t>(r)].id : rows[static_cast<std::size_t>(r)].password;
            QCOMPARE(cell->text(QAccessible::Name), FromBytes(bytes));
        }
    }
    // A literal, because the loop above converts its expected text with FromBytes() and so can't
    // tell whether that conversion itself is right.
    QCOMPARE(table->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("あ"));
    QCOMPARE(table->columnDescription(0), QStringLiteral("ID"));
    QCOMPARE(table->columnDescription(1), QStringLiteral("パスワード"));
}

void AccessibilityTest::lengthArrowsAreASpinBox() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    pelq::qt::UpDown* upDown = Controls(program.Settings()).UpDown1;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(upDown);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::SpinBox);
    QAccessibleValueInterface* value = iface->valueInterface();
    QVERIFY(value);
    QCOMPARE(value->currentValue().toInt(), 8);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("8"));
    QCOMPARE(value->minimumValue().toInt(), 2);
    QCOMPARE(value->maximumValue().toInt(), 30);
    // A value set through the accessible interface has to take the same path as a user's change:
    // the control's position moves and the label beside it shows 12 too.
    value->setCurrentValue(12);
    QCOMPARE(upDown->Position(), 12);
    QCOMPARE(Controls(program.Settings()).StaticText1->text(), QStringLiteral("12"));
    // 99 lies above the maximum of 30, so the position stops at 30 instead of taking the value or
    // keeping 12.
    value->setCurrentValue(99);
    QCOMPARE(upDown->Position(), 30);
}

void AccessibilityTest::windowsAndPanelsHaveRolesAndNames_data() {
    QTest::addColumn<QString>("control");  // "": the main window itself
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addRow("main window, a frame") << "" << int(QAccessible::Window) << "Pelq's Password Generator";
    QTest::addRow("settings dialog") << "F_Settings" << int(QAccessible::Dialog)
                                     << "Pelq's Password Generator Settings";
    QTest::addRow("the ID panel") << "Panel1" << int(QAccessible::Grouping) << "パスワードの生成";
    QTest::addRow("the list panel") << "Panel2" << int(QAccessible::Grouping) << "ファイルからの一括生成";
}

void AccessibilityTest::windowsAndPanelsHaveRolesAndNames() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    QObject* object = &program.Main();
    // findChild() searches only below the object it is called on and never returns that object, so
    // the two windows are picked directly and just the panels are looked up by name.
    if (control == QLatin1String("F_Settings")) object = &program.Settings();
    else if (!control.isEmpty()) object = program.Main().findChild<QWidget*>(control);
    QVERIFY(object);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

void AccessibilityTest::passwordIsReadOnlyTextNotAnEdit() {
    Program program;
    program.StartWith(SettingsWithPass("common key 1"));
    // Typing the ID is what fills the password box; without it the texts compared below would both
    // be empty and prove nothing.
    Type(Controls(program.Main()).E_ID, QStringLiteral("user1"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(Controls(program.Main()).E_PassWord);
    QVERIFY(iface);
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().editable);
    QVERIFY(!iface->editableTextInterface());
    QAccessibleTextInterface* text = iface->textInterface();
    QVERIFY(text);
    const QString password = Controls(program.Main()).E_PassWord->text();
    // The end offset is exclusive, so 0 to characterCount() covers the whole password.
    QCOMPARE(text->text(0, text->characterCount()), password);
    QCOMPARE(iface->text(QAccessible::Value), password);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("生成されたパスワード"));
}

void AccessibilityTest::revealToggleIsReachedWithTab() {
    Program program;
    TF_Settings& dialog = program.Settings();
    dialog.show();
    // QApplication::focusWidget() answers for the active window only, so the dialog has to be
    // active before any key is sent to the focused widget.
    QApplication::setActiveWindow(&dialog);
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    Controls(dialog).E_Pass->setFocus();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* toggle = QApplication::focusWidget();
    QVERIFY(toggle);
    QCOMPARE(toggle->objectName(), QStringLiteral("E_Pass_RevealButton"));
    QCOMPARE(AccessibleName(toggle), QStringLiteral("パスフレーズを表示"));
    // Space presses the toggle: the pass phrase becomes readable, and the toggle's name changes to
    // the action that the next press would take.
    QTest::keyClick(toggle, Qt::Key_Space);
    QCOMPARE(Controls(dialog).E_Pass->echoMode(), QLineEdit::Normal);
    QCOMPARE(AccessibleName(toggle), QStringLiteral("パスフレーズを隠す"));
    QTest::keyClick(toggle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Controls(dialog).UpDown1);
    // Two steps back from the length arrows: the first returns to the toggle, the second to the
    // pass phrase box, so the toggle is a stop in both directions.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), Controls(dialog).E_Pass);
}

// qExec() returns the number of failed tests, which main() adds to those of the other classes.
int RunAccessibilityTests(int argc, char** argv) {
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
