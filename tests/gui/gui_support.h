#pragma once
// What the GUI tests share: the program's two windows over a temporary
// folder, a record of the message boxes, typing and pasting as a user does.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "main/ui/grid_model.h"
#include "main/ui/main_window.h"
#include "platform/cp932.h"
#include "platform/qt/cp932_line_edit.h"
#include "platform/qt/messages.h"
#include "platform/qt/updown.h"
#include "settings/settings_file.h"
#include "settings/ui/settings_dialog.h"

namespace guitest {

// Records every message box instead of showing it, for as long as it lives.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const std::vector<pelq::qt::ShownMessage>& All() const { return shown_; }
    // "error: text", "check: text", "warning: text", "question: text", in
    // the order shown.
    QStringList Lines() const;
    void Clear() { shown_.clear(); }
    // Questions are answered with the button of that text (by default as
    // Esc would).
    void AnswerWith(const QString& button);

private:
    std::vector<pelq::qt::ShownMessage> shown_;
    pelq::qt::MessageHook previous_;
    pelq::qt::AnswerHook previousAnswers_;
};

QString Line(pelq::qt::MessageKind kind, const QString& text);

// The error report of a pass.ini whose pass value does not decode: which
// file, what to do, then the decoder's own text.
QString DamagedFileReport(const std::filesystem::path& ini);

// The main window's controls, found by their object names; a control
// missing under its name ends the test run.
struct MainControls {
    explicit MainControls(TF_Main& window);
    pelq::qt::Cp932LineEdit* E_ID;
    QLineEdit* E_PassWord;
    QPlainTextEdit* Memo1;
    GridView* StringGrid1;
    QPushButton* B_Settings;
    QPushButton* B_LoadFile;
    QPushButton* B_SaveFile;
    QFileDialog* OpenDialog1;
    QFileDialog* SaveDialog1;
    QAction* N_ClipBoard;
    QAction* N_SelectAll;
};

// The settings dialog's controls, found by their object names.
struct SettingsControls {
    explicit SettingsControls(TF_Settings& dialog);
    pelq::qt::Cp932LineEdit* E_Pass;
    pelq::qt::UpDown* UpDown1;
    QLabel* StaticText1;
    QLabel* Label1;
    QRadioButton* RR_1;
    QRadioButton* RR_2;
    QRadioButton* RR_3;
    QRadioButton* R_1_original;
    QRadioButton* R_2_select;
    QRadioButton* R_3_order;
    QCheckBox* C_1_kigou;
    QCheckBox* C_2_alpha_s;
    QCheckBox* C_2_alpha_l;
    QCheckBox* C_2_num;
    QCheckBox* C_2_kigou;
    pelq::qt::Cp932LineEdit* E_3;
    QPushButton* Button1;
    QPushButton* Button2;
    QStatusBar* StatusBar1;
};

inline MainControls Controls(TF_Main& window) { return MainControls(window); }
inline SettingsControls Controls(TF_Settings& dialog) { return SettingsControls(dialog); }

// The settings dialog on the screen, or nullptr.
TF_Settings* ShownSettingsDialog();

// The program's start over a temporary folder that stands for the
// executable's: the settings dialog over `ini` (a path inside the folder),
// then the main window over the dialog, as the program creates them.
class Program {
public:
    explicit Program(const std::filesystem::path& ini = "pass.ini");
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path Ini() const { return dir_ / ini_; }
    TF_Main& Main() { return *main_; }
    TF_Settings& Settings() { return *settings_; }

    // Shows the main window. A settings dialog forced open on the way is
    // handed to `answer`, which must close it. True when it came up.
    bool Start(const std::function<void(TF_Settings&)>& answer);
    bool Start();  // answers a forced dialog with Cancel
    // Writes `s` as the settings file, then starts as Start() does.
    bool StartWith(const pelq::PassSettings& s);

    void WriteIni(const pelq::PassSettings& s);

private:
    QTemporaryDir temp_;
    std::filesystem::path dir_;
    std::filesystem::path ini_;
    std::unique_ptr<TF_Settings> settings_;
    std::unique_ptr<TF_Main> main_;
};

// Runs `answer` on the next modal dialog the code under test opens (from
// within its event loop).
void AnswerNextDialog(std::function<void()> answer);

// Key presses carrying each character of `text`, as the keyboard sends them.
void Type(QWidget* widget, const QString& text);
// Puts `text` on the clipboard and pastes it with the paste key.
void Paste(QWidget* widget, const QString& text);

QString FromBytes(const pelq::Bytes& bytes);
pelq::Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const pelq::Bytes& bytes);

// The settings that a test's pass.ini starts from: a pass phrase of its own.
pelq::PassSettings SettingsWithPass(const pelq::Bytes& pass);

}  // namespace guitest
