#pragma once
// The settings dialog. It owns the settings file in use and the active
// character set, and its controls are the program's live settings: the
// derivation reads the pass phrase and the length from them, the character
// set is built from them and the export takes its quoting from them.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <QDialog>

#include "platform/cp932.h"
#include "settings/setting_keys.h"

class QAction;
class QButtonGroup;

namespace pelq::qt {
class FileWatch;
}

namespace Ui {
class TF_Settings;
}

class TF_Settings : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxPassBytes = 30;
    // The limit E_3 has always set on typing; a longer E3 from an edited pass.ini is still used whole.
    static constexpr int kMaxE3Bytes = 64;

    // iniPath: the settings file in use, read and written by this dialog only.
    explicit TF_Settings(std::filesystem::path iniPath, QWidget* parent = nullptr);
    ~TF_Settings() override;

    const std::filesystem::path& IniPath() const noexcept { return iniPath_; }
    // The active character set, the alphabet of every password: empty until
    // the first load, rebuilt by every load and save of the settings.
    const pelq::Bytes& UseChars() const noexcept { return useChars_; }

    // Reads pass.ini into the controls and rebuilds UseChars. On an error
    // (thrown on) no control changes and UseChars stays as it was; a pass
    // value that does not decode is explained, naming the file.
    void LoadSettings();
    // Writes the controls into pass.ini and rebuilds UseChars; on an error
    // (thrown on) UseChars stays as it was. Throws ChangedOnDisk, writing
    // nothing, when the file no longer holds what the controls were loaded
    // from or last saved as, unless `overwrite`.
    void SaveSettings(bool overwrite = false);
    struct ChangedOnDisk;
    // UseChars from the mode and options shown.
    void BuildCharSet();
    // The password of `id` under the pass phrase shown, from UseChars.
    pelq::Bytes MakePassword(std::string_view id, int length) const;

    // The live settings, as the controls show them.
    pelq::PassSettings SettingsFromControls() const;
    pelq::Bytes PassPhrase() const;
    int Length() const;
    pelq::QuoteMode Quote() const;

    // Shows a control's long hint (or nothing) in the status line.
    void ShowHint(const QString& longHint);

    // OK and Cancel.
    void Button1Click();
    void Button2Click();
    // A typed blank is dropped (the key becomes the null character); pasted
    // text is not filtered.
    void E_PassKeyPress(QObject* sender, QChar& key);

    void setVisible(bool visible) override;

signals:
    // The settings were read again after the file changed on disk while the
    // dialog was closed: what is derived from them must be derived again.
    void SettingsReloaded();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSettings(const pelq::PassSettings& s);
    void LoadFrom(pelq::Bytes content);
    void FileChanged();

    std::unique_ptr<Ui::TF_Settings> ui_;
    QButtonGroup* QuoteGroup;
    QButtonGroup* ModeGroup;
    QAction* E_Pass_Reveal;  // shows and hides the pass phrase; hidden at each opening
    std::filesystem::path iniPath_;
    pelq::qt::FileWatch* watch_;
    pelq::Bytes useChars_;
    // The file's content that the controls stand for: as last loaded or
    // saved (a missing file reads as ""), or a damaged content once its
    // failure has been shown.
    pelq::Bytes base_;
    // The content last seen on disk, so that a change is acted on once.
    std::optional<pelq::Bytes> seen_;
};
