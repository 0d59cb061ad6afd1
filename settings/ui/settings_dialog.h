#pragma once
// The settings dialog. Its controls are the program's live settings: the
// derivation reads the pass phrase and the length from them, the character
// set is built from them and the export takes its quoting from them.
#include <string_view>

#include <QDialog>

#include "platform/cp932.h"
#include "settings/settings_file.h"
#include "ui_settings_dialog.h"

class QAction;
class QButtonGroup;

class TF_Settings : public QDialog, public Ui::TF_Settings {
    Q_OBJECT

public:
    static constexpr int kMaxPassBytes = 30;
    // The limit E_3 has always set on typing; a longer E3 from an edited pass.ini is still used whole.
    static constexpr int kMaxE3Bytes = 64;

    explicit TF_Settings(QWidget* parent = nullptr);
    ~TF_Settings() override;

    // Reads pass.ini into the controls and rebuilds UseChars. On an error
    // (thrown on) no control changes and UseChars stays as it was.
    void LoadSettings();
    // Writes the controls into pass.ini and rebuilds UseChars; on an error
    // (thrown on) UseChars stays as it was.
    void SaveSettings();
    // UseChars from the mode and options shown.
    void BuildCharSet();
    // The password of `id` under the pass phrase shown, from UseChars.
    pelq::Bytes MakePassword(std::string_view id, int length) const;

    // The settings as the controls show them.
    pelq::PassSettings SettingsFromControls() const;

    // OK and Cancel.
    void Button1Click();
    void Button2Click();
    // A typed blank is dropped (the key becomes the null character); pasted
    // text is not filtered.
    void E_PassKeyPress(QObject* sender, QChar& key);

    QButtonGroup* QuoteGroup;
    QButtonGroup* ModeGroup;
    QAction* E_Pass_Reveal;  // shows and hides the pass phrase; hidden at each opening

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSettings(const pelq::PassSettings& s);
};

// The one settings dialog, created hidden at start.
extern TF_Settings* F_Settings;
