#include "settings/ui/settings_dialog.h"

#include <string.h>  // explicit_bzero

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>

#include "derive/kigou.h"
#include "derive/password.h"
#include "platform/base64.h"
#include "platform/error.h"
#include "platform/qt/form_support.h"
#include "platform/qt/file_watch.h"
#include "platform/qt/guard.h"
#include "platform/qt/messages.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/reveal_toggle.h"
#include "settings/settings_check.h"
#include "settings/settings_file.h"
#include "ui_settings_dialog.h"

namespace {

const QString kPassHint = QStringLiteral(
    "8文字以上を推奨|"
    "パスワード生成の種（シード）なので重要。8文字以上を強く推奨します。最大３０文字まで設定可能。");
const QString kLengthHint = QStringLiteral("パスワード長さ|生成するパスワードの長さ。最大30文字まで可能。");

QString PathText(const std::filesystem::path& path) { return pelq::qt::FromPath(path); }

// Said before the decoder's own text, which stays word for word as it has
// always been shown.
QString DamagedFileText(const std::filesystem::path& path) {
    return QStringLiteral(
               "%1 を読み込めません。パスフレーズの値（pass）が壊れています。"
               "保存しておいた pass.ini のコピーを戻すか、設定画面でパスフレーズを設定し直してください。\n")
        .arg(PathText(path));
}

QString ControlInSetText(const std::filesystem::path& path) {
    return QStringLiteral(
               "%1 の使用文字指定（E3）に制御文字（TAB など）が含まれています。"
               "設定画面で使用文字を設定し直してください。")
        .arg(PathText(path));
}

QString ChangedOnDiskText(const std::filesystem::path& path) {
    return QStringLiteral(
               "%1 は、この画面を開いた後に別のウィンドウまたはプログラムで変更されました。"
               "この画面の設定で上書きしますか、それとも変更後の設定を読み込みますか？")
        .arg(PathText(path));
}

const QStringList kChangedOnDiskButtons = {QStringLiteral("上書きして保存(&W)"),
                                           QStringLiteral("変更後の設定を読み込む(&L)"),
                                           QStringLiteral("キャンセル")};
enum ChangedOnDiskAnswer { kOverwrite = 0, kLoad = 1, kBack = 2 };

}  // namespace

struct TF_Settings::ChangedOnDisk : pelq::Error {
    explicit ChangedOnDisk(const std::filesystem::path& path)
        : pelq::Error(PathText(path).toStdString() + " は他で変更されています") {}
};

// No close box and no system menu: the title bar only.
TF_Settings::TF_Settings(std::filesystem::path iniPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui_(std::make_unique<Ui::TF_Settings>()),
      iniPath_(std::move(iniPath)) {
    ui_->setupUi(this);
    setFixedSize(size());
    setFont(pelq::qt::FormFont(13));
    // Closing this dialog must never end the program, even while the main
    // window is not on the screen yet.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui_->Label4->setFont(pelq::qt::FormFont(11));
    QPalette red = ui_->Label4->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    ui_->Label4->setPalette(red);
    ui_->StaticText1->setFont(pelq::qt::FormFont(16));
    // The small print of the form, so the longest hint fits on its line.
    ui_->StatusBar1->setFont(pelq::qt::FormFont(11));

    ui_->E_Pass->SetMaxBytes(kMaxPassBytes);
    ui_->E_3->SetMaxBytes(kMaxE3Bytes);
    ui_->E_3->RefuseControlCharacters(pelq::qt::FromUtf8(pelq::kMsgOrderHasControl));
    E_Pass_Reveal = pelq::qt::AddRevealToggle(ui_->E_Pass);
    ui_->E_Pass->installEventFilter(this);

    ui_->UpDown1->SetRange(pelq::kMinPasswordLength, pelq::kMaxPasswordLength);
    ui_->UpDown1->SetPosition(pelq::kDefaultPasswordLength);
    ui_->UpDown1->SetBuddy(ui_->StaticText1);

    pelq::qt::SetHint(ui_->E_Pass, kPassHint);
    pelq::qt::SetHint(ui_->UpDown1, kLengthHint);
    pelq::qt::SetHint(ui_->StaticText1, kLengthHint);

    QuoteGroup = new QButtonGroup(this);
    QuoteGroup->addButton(ui_->RR_1, static_cast<int>(pelq::QuoteMode::NoQuote));
    QuoteGroup->addButton(ui_->RR_2, static_cast<int>(pelq::QuoteMode::DoubleQuote));
    QuoteGroup->addButton(ui_->RR_3, static_cast<int>(pelq::QuoteMode::SingleQuote));
    ModeGroup = new QButtonGroup(this);
    ModeGroup->addButton(ui_->R_1_original, static_cast<int>(pelq::CharMode::Original));
    ModeGroup->addButton(ui_->R_2_select, static_cast<int>(pelq::CharMode::Select));
    ModeGroup->addButton(ui_->R_3_order, static_cast<int>(pelq::CharMode::Order));
    pelq::qt::TabStopAtSelection(QuoteGroup);
    pelq::qt::TabStopAtSelection(ModeGroup);

    connect(ui_->Button1, &QPushButton::clicked, this,
            [this] { pelq::qt::Guard([this] { Button1Click(); }); });
    connect(ui_->Button2, &QPushButton::clicked, this,
            [this] { pelq::qt::Guard([this] { Button2Click(); }); });

    watch_ = new pelq::qt::FileWatch(iniPath_, this);
    connect(watch_, &pelq::qt::FileWatch::Changed, this,
            [this] { pelq::qt::Guard([this] { FileChanged(); }); });
}

TF_Settings::~TF_Settings() = default;

void TF_Settings::LoadSettings() { LoadFrom(pelq::ReadSettingsContent(iniPath_)); }

void TF_Settings::LoadFrom(pelq::Bytes content) {
    seen_ = content;
    pelq::PassSettings s;
    try {
        s = pelq::ParseSettingsContent(content);
    } catch (const pelq::Error& e) {
        if (std::string_view(e.what()) != pelq::kMsgUnevenBase64) throw;
        // Shown once: an OK now replaces the damaged file without asking.
        base_ = std::move(content);
        throw pelq::Error(DamagedFileText(iniPath_).toStdString() + e.what());
    }
    const bool changed = content != base_;
    ShowSettings(s);
    BuildCharSet();
    base_ = std::move(content);
    if (changed && pelq::HasControlCharacter(s.E3)) pelq::qt::ShowCheckMessage(ControlInSetText(iniPath_));
}

void TF_Settings::SaveSettings(bool overwrite) {
    base_ = pelq::WriteSettingsFileChecked(iniPath_, SettingsFromControls(), [&](const pelq::Bytes& current) {
        if (!overwrite && current != base_) throw ChangedOnDisk(iniPath_);
    });
    seen_ = base_;
    BuildCharSet();
    watch_->Refresh();  // the first save may have made the folder
}

// The file changed on disk, or something beside it in its folder. While the
// dialog is open its controls are the user's edits and stay; OK then asks.
void TF_Settings::FileChanged() {
    if (isVisible()) return;
    pelq::Bytes content;
    try {
        content = pelq::ReadSettingsContent(iniPath_);
    } catch (const pelq::Error&) {
        // Told once, not at every change in the folder until it reads again.
        if (!seen_) return;
        seen_.reset();
        throw;
    }
    if (content == seen_) return;
    seen_ = content;
    if (content == base_) return;
    LoadFrom(std::move(content));
    emit SettingsReloaded();
}

void TF_Settings::ShowSettings(const pelq::PassSettings& s) {
    ui_->E_Pass->SetBytes(s.pass);
    ui_->UpDown1->SetPosition(s.len);
    // The file reader brings both into range: every value names a button.
    QuoteGroup->button(static_cast<int>(s.quote))->setChecked(true);
    ModeGroup->button(static_cast<int>(s.r))->setChecked(true);
    ui_->C_1_kigou->setChecked(s.C1);
    ui_->C_2_alpha_s->setChecked(s.C21);
    ui_->C_2_alpha_l->setChecked(s.C22);
    ui_->C_2_num->setChecked(s.C23);
    ui_->C_2_kigou->setChecked(s.C24);
    ui_->E_3->SetBytes(s.E3);
}

pelq::PassSettings TF_Settings::SettingsFromControls() const {
    pelq::PassSettings s;
    s.pass = ui_->E_Pass->GetBytes();
    s.len = ui_->UpDown1->Position();
    s.quote = static_cast<pelq::QuoteMode>(QuoteGroup->checkedId());
    s.r = static_cast<pelq::CharMode>(ModeGroup->checkedId());
    s.C1 = ui_->C_1_kigou->isChecked();
    s.C21 = ui_->C_2_alpha_s->isChecked();
    s.C22 = ui_->C_2_alpha_l->isChecked();
    s.C23 = ui_->C_2_num->isChecked();
    s.C24 = ui_->C_2_kigou->isChecked();
    s.E3 = ui_->E_3->GetBytes();
    return s;
}

void TF_Settings::BuildCharSet() {
    pelq::PassSettings s = SettingsFromControls();
    explicit_bzero(s.pass.data(), s.pass.size());  // only the choice is wanted
    useChars_ = pelq::BuildCharSet(pelq::ChoiceOf(s));
}

pelq::Bytes TF_Settings::PassPhrase() const { return ui_->E_Pass->GetBytes(); }

int TF_Settings::Length() const { return ui_->UpDown1->Position(); }

pelq::QuoteMode TF_Settings::Quote() const { return static_cast<pelq::QuoteMode>(QuoteGroup->checkedId()); }

void TF_Settings::ShowHint(const QString& longHint) { ui_->StatusBar1->showMessage(longHint); }

pelq::Bytes TF_Settings::MakePassword(std::string_view id, int length) const {
    return pelq::DerivePassword(ui_->E_Pass->GetBytes(), id, length, useChars_);
}

void TF_Settings::Button1Click() {
    const pelq::PassSettings s = SettingsFromControls();
    if (pelq::IsFactoryPassPhrase(s.pass))
        pelq::qt::ShowWarning(pelq::kFactoryWarningTitle, pelq::kFactoryWarningText);
    if (const std::optional<std::string_view> failed = pelq::FirstFailedCheck(s)) {
        pelq::qt::ShowCheckMessage(*failed);
        return;
    }
    try {
        SaveSettings();
    } catch (const ChangedOnDisk&) {
        switch (pelq::qt::Ask(ChangedOnDiskText(iniPath_), kChangedOnDiskButtons, kBack)) {
        case kOverwrite: SaveSettings(true); break;
        case kLoad: LoadSettings(); return;  // shown for the user to look over
        default: return;
        }
    }
    accept();
}

void TF_Settings::Button2Click() {
    if (pelq::IsFactoryPassPhrase(ui_->E_Pass->GetBytes()))
        pelq::qt::ShowWarning(pelq::kFactoryWarningTitle, pelq::kFactoryWarningText);
    LoadSettings();
    reject();
}

void TF_Settings::E_PassKeyPress(QObject*, QChar& key) {
    if (key == QLatin1Char(' ')) key = QChar();
}

bool TF_Settings::eventFilter(QObject* watched, QEvent* event) {
    // Only dropping a typed character is supported: a key the handler
    // replaces by the null character never reaches the edit.
    if (watched == ui_->E_Pass && event->type() == QEvent::KeyPress) {
        const QString typed = static_cast<QKeyEvent*>(event)->text();
        if (typed.size() == 1 && typed.front().isPrint()) {
            QChar key = typed.front();
            pelq::qt::Guard([&] { E_PassKeyPress(ui_->E_Pass, key); });
            if (key.isNull()) return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Neither button is the default or the cancel button: Enter and Esc press
// neither. (Enter already does nothing, as no button is a default one.)
void TF_Settings::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The dialog shows no close box, but window managers still offer a close
// command (Alt+F4 and the like). Such a request is taken as Cancel: the edits
// are thrown away by reloading pass.ini, and the dialog closes only if that
// succeeds. Closing through OK or Cancel does not come here.
void TF_Settings::closeEvent(QCloseEvent* event) {
    event->ignore();
    pelq::qt::Guard([this] { Button2Click(); });
}

void TF_Settings::setVisible(bool visible) {
    // Centred on the screen each time it is shown, not only the first time,
    // and with the pass phrase masked again.
    if (visible) {
        setAttribute(Qt::WA_Moved, false);
        E_Pass_Reveal->setChecked(false);
    }
    QDialog::setVisible(visible);
}
