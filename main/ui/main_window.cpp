#include "main/ui/main_window.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>

#include "main/batch/idlist.h"
#include "main/slips/ui/slip_output.h"
#include "platform/qt/form_support.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"
#include "settings/ui/settings_dialog.h"
#include "ui_main_window.h"

namespace {

using pelq::qt::Guard;

// A button picture: the normal image and the one shown while disabled.
QIcon ButtonPicture(const QString& name) {
    QIcon icon;
    icon.addPixmap(QPixmap(QStringLiteral(":/pelq/%1.xpm").arg(name)), QIcon::Normal);
    icon.addPixmap(QPixmap(QStringLiteral(":/pelq/%1_disabled.xpm").arg(name)), QIcon::Disabled);
    return icon;
}

// Qt's own file dialog, not the desktop's: its texts follow the program's
// Japanese catalogue, and it behaves the same on every desktop. Files that
// the chosen filter leaves out are shown greyed instead of hidden, which also
// lets a typed full path open a file of any name, as the filter only offers
// a choice.
QFileDialog* NewFileDialog(QWidget* parent, const QString& name) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(name);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (auto* files = dialog->findChild<QFileSystemModel*>()) files->setNameFilterDisables(true);
    return dialog;
}

void ConnectClick(QPushButton* button, TF_Main* form, void (TF_Main::*handler)()) {
    QObject::connect(button, &QPushButton::clicked, form, [form, handler] { Guard([&] { (form->*handler)(); }); });
}

}  // namespace

// The system menu with its close box and the minimise button: no maximising,
// no resizing.
TF_Main::TF_Main(TF_Settings& settings)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::TF_Main>()),
      settings_(settings) {
    ui_->setupUi(this);
    setFixedSize(size());
    setFont(pelq::qt::FormFont(13));
    setWindowIcon(QIcon(QStringLiteral(":/pelq/icon.xpm")));

    ui_->Label4->setFont(pelq::qt::FormFont(11));
    ui_->Memo1->setFont(pelq::qt::FormFont(11));
    ui_->Memo1->document()->setDocumentMargin(2);
    // Printed instructions: the button face behind them, as around them.
    QPalette face = ui_->Memo1->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Window));
    ui_->Memo1->setPalette(face);

    ui_->E_ID->SetMaxBytes(static_cast<int>(pelq::kMaxIdBytes));

    const QSize picture(16, 16);
    for (QPushButton* button : {ui_->B_Settings, ui_->B_LoadFile, ui_->B_SaveFile}) button->setIconSize(picture);
    ui_->B_Settings->setIcon(ButtonPicture(QStringLiteral("settings")));
    ui_->B_LoadFile->setIcon(ButtonPicture(QStringLiteral("load")));
    ui_->B_SaveFile->setIcon(ButtonPicture(QStringLiteral("save")));

    OpenDialog1 = NewFileDialog(this, QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);  // the file and its folder must exist
    OpenDialog1->setNameFilter(QStringLiteral("テキストファイル(*.txt);;CSVファイル(*.csv)"));

    SaveDialog1 = NewFileDialog(this, QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilter(
        QStringLiteral("カンマ区切りテキストファイル(*.csv);;タブ区切りテキストファイル(*.tab)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("csv"));
    SaveDialog1->selectFile(QStringLiteral("default"));
    // A name typed without extension gets the one of the chosen filter, so
    // the file is named as the user chose; only the returned path decides
    // the separator.
    connect(SaveDialog1, &QFileDialog::filterSelected, SaveDialog1, [this](const QString& filter) {
        SaveDialog1->setDefaultSuffix(filter.contains(QStringLiteral("*.tab")) ? QStringLiteral("tab")
                                                                                : QStringLiteral("csv"));
    });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N_ClipBoard = PopupMenu1->addAction(QStringLiteral("選択範囲をコピー(&C)"));
    N_ClipBoard->setObjectName(QStringLiteral("N_ClipBoard"));
    N_SelectAll = PopupMenu1->addAction(QStringLiteral("全選択(&A)"));
    N_SelectAll->setObjectName(QStringLiteral("N_SelectAll"));
    PopupMenu1->addSeparator();
    N_SlipPdf = PopupMenu1->addAction(QStringLiteral("通知書を PDF に保存..."));
    N_SlipPdf->setObjectName(QStringLiteral("N_SlipPdf"));
    N_SlipPrint = PopupMenu1->addAction(QStringLiteral("通知書を印刷..."));
    N_SlipPrint->setObjectName(QStringLiteral("N_SlipPrint"));
    slips_ = std::make_unique<SlipOutput>(this, [this](QFileDialog& dialog) { return ChooseFile(dialog); });
    ui_->StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ui_->StringGrid1->viewport()->mapToGlobal(pos)); });
    connect(N_ClipBoard, &QAction::triggered, this, [this] { Guard([this] { N_ClipBoardClick(); }); });
    connect(N_SelectAll, &QAction::triggered, this, [this] { Guard([this] { N_SelectAllClick(); }); });
    connect(N_SlipPdf, &QAction::triggered, this, [this] { Guard([this] { N_SlipPdfClick(); }); });
    connect(N_SlipPrint, &QAction::triggered, this, [this] { Guard([this] { N_SlipPrintClick(); }); });
    // The grid's copy and select-all keys do what the menu items do.
    connect(ui_->StringGrid1, &GridView::CopyKeyPressed, this, [this] { Guard([this] { N_ClipBoardClick(); }); });
    connect(ui_->StringGrid1, &GridView::SelectAllKeyPressed, this, [this] { Guard([this] { N_SelectAllClick(); }); });

    connect(ui_->E_ID, &QLineEdit::textChanged, this, [this] { Guard([this] { E_IDChange(); }); });
    ConnectClick(ui_->B_Settings, this, &TF_Main::B_SettingsClick);
    ConnectClick(ui_->B_LoadFile, this, &TF_Main::B_LoadFileClick);
    ConnectClick(ui_->B_SaveFile, this, &TF_Main::B_SaveFileClick);

    ui_->E_ID->setFocus();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    Guard([this] { FormCreate(); });
}

TF_Main::~TF_Main() = default;

void TF_Main::SetFileChooser(FileChooser chooser) {
    chooser_ = std::move(chooser);
}

// The character tables are constants of the core, so there is nothing to
// fill here.
void TF_Main::FormCreate() {
    hintRouter_ = new pelq::qt::HintRouter(
        [this](const QString& hint) { Guard([&] { AppHint(hint); }); }, this);
}

void TF_Main::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt delivers this before the window reaches the screen, so a dialog
    // forced open here comes up alone, before the main window is seen.
    if (shown_ || event->spontaneous()) return;
    shown_ = true;
    Guard([this] { FormShow(); });
}

void TF_Main::FormShow() {
    settings_.LoadSettings();
    const pelq::Bytes pass = settings_.PassPhrase();
    if (pass.empty() || pelq::IsFactoryPassPhrase(pass)) ShowSettingsModal();
    ui_->StringGrid1->Grid().SetHeader(0, QStringLiteral("ID"));
    ui_->StringGrid1->Grid().SetHeader(1, QStringLiteral("パスワード"));
}

void TF_Main::E_IDChange() {
    const pelq::Bytes id = ui_->E_ID->GetBytes();
    if (id.empty()) {
        ui_->E_PassWord->clear();
        return;
    }
    ui_->E_PassWord->setText(pelq::qt::FromCp932(settings_.MakePassword(id, settings_.Length())));
}

void TF_Main::B_SettingsClick() {
    ShowSettingsModal();
    E_IDChange();
}

void TF_Main::AppHint(const QString& hint) {
    settings_.ShowHint(pelq::qt::LongHint(hint));
}

void TF_Main::ShowSettingsModal() {
    // Keeps the dialog above the main window once that is on the screen.
    if (windowHandle() && windowHandle()->isVisible()) {
        settings_.winId();
        settings_.windowHandle()->setTransientParent(windowHandle());
    }
    settings_.exec();
}

std::optional<QString> TF_Main::ChooseFile(QFileDialog& dialog) {
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(dialog);
    } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        chosen = dialog.selectedFiles().front();
    }
    if (chosen) {
        // The next opening offers the same folder, name and filter.
        const QFileInfo file(*chosen);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    return chosen;
}
