#pragma once
// What the GUI tests share: the program's two windows over a temporary
// folder, a record of the message boxes, typing and pasting as a user does.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "main/ui/main_window.h"
#include "platform/cp932.h"
#include "platform/qt/messages.h"
#include "settings/ui/settings_dialog.h"
#include "settings/settings_file.h"

class QWidget;

namespace guitest {

// Records every message box instead of showing it, for as long as it lives.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const std::vector<pelq::qt::ShownMessage>& All() const { return shown_; }
    // "error: text", "check: text", "warning: text", in the order shown.
    QStringList Lines() const;
    void Clear() { shown_.clear(); }

private:
    std::vector<pelq::qt::ShownMessage> shown_;
    pelq::qt::MessageHook previous_;
};

QString Line(pelq::qt::MessageKind kind, const QString& text);

// The program's start over a temporary folder that stands for the
// executable's: F_Main first, then F_Settings, as the program creates them.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path Ini() const { return dir_ / "pass.ini"; }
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
    std::unique_ptr<TF_Main> main_;
    std::unique_ptr<TF_Settings> settings_;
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
