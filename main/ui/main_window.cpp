#include "main/ui/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include "main/batch/idlist.h"
#include "main/slips/ui/slip_output.h"
#include "main/batch/shared_passwords.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/form_support.h"
#include "platform/qt/guard.h"
#include "platform/qt/qt_text.h"
#include "settings/settings_check.h"
#include "settings/ui/settings_dialog.h"
#include "ui_main_window.h"

namespace {

using pelq::qt::Guard;

const QString kPasswordDescription = QStringLiteral("乱数生成ではありません");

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
    dialog->setViewMode(QFileDialog::Detail);
    if (auto* files = dialog->findChild<QFileSystemModel*>()) files->setNameFilterDisables(true);
    return dialog;
}

// Size, type and date as wide as their text, the name taking the rest, in a
// dialog wide enough for all four. Set at each opening: the dialog brings
// back the column widths it last had when it is shown.
void FitColumns(QFileDialog& dialog) {
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = tree->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    QSize size(900, 540);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    }
    dialog.resize(size.expandedTo(dialog.size()));
}

// The file-name completer's popup is a window of its own: closed with the
// dialog, or it stays over the main window and takes the next keys.
void ClosePopups(QFileDialog& dialog) {
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible()) popup->hide();
    }
}

void ConnectClick(QPushButton* button, TF_Main* form, void (TF_Main::*handler)()) {
    QObject::connect(button, &QPushButton::clicked, form,
                     [form, handler] { Guard([&] { (form->*handler)(); }); });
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

    // A screen reader's view: a frame with the title, two named panels, and
    // the password as text to read, not an edit that cannot be edited.
    pelq::qt::SetAccessibleRole(this, QAccessible::Window);
    pelq::qt::SetAccessibleRole(ui_->Panel1, QAccessible::Grouping);
    pelq::qt::SetAccessibleRole(ui_->Panel2, QAccessible::Grouping);
    ui_->Panel1->setAccessibleName(QStringLiteral("パスワードの生成"));
    ui_->Panel2->setAccessibleName(QStringLiteral("ファイルからの一括生成"));
    pelq::qt::ExposeAsReadOnlyText(ui_->E_PassWord);

    partNote_ = new QLabel(ui_->Panel1);
    partNote_->setObjectName(QStringLiteral("L_PartNote"));
    partNote_->setGeometry(466, 30, 163, 40);
    partNote_->setFont(pelq::qt::FormFont(11));
    partNote_->setWordWrap(true);
    partNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    partNote_->hide();

    const QSize picture(16, 16);
    for (QPushButton* button : {ui_->B_Settings, ui_->B_LoadFile, ui_->B_SaveFile})
        button->setIconSize(picture);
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
    // The slips' save dialog is opened from the grid's menu.
    slips_ = std::make_unique<SlipOutput>(
        this, [this](QFileDialog& dialog) { return ChooseFile(dialog, ui_->StringGrid1); });
    ui_->StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_->StringGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(ui_->StringGrid1->viewport()->mapToGlobal(pos)); });
    connect(N_ClipBoard, &QAction::triggered, this, [this] { Guard([this] { N_ClipBoardClick(); }); });
    connect(N_SelectAll, &QAction::triggered, this, [this] { Guard([this] { N_SelectAllClick(); }); });
    connect(N_SlipPdf, &QAction::triggered, this, [this] { Guard([this] { N_SlipPdfClick(); }); });
    connect(N_SlipPrint, &QAction::triggered, this, [this] { Guard([this] { N_SlipPrintClick(); }); });
    // The grid's copy and select-all keys do what the menu items do.
    connect(ui_->StringGrid1, &GridView::CopyKeyPressed, this,
            [this] { Guard([this] { N_ClipBoardClick(); }); });
    connect(ui_->StringGrid1, &GridView::SelectAllKeyPressed, this,
            [this] { Guard([this] { N_SelectAllClick(); }); });

    connect(ui_->E_ID, &QLineEdit::textChanged, this, [this] { Guard([this] { E_IDChange(); }); });
    // The password shown is always of the settings in the file.
    connect(&settings_, &TF_Settings::SettingsReloaded, this, [this] { Guard([this] { E_IDChange(); }); });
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

void TF_Main::SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

// The character tables are constants of the core, so there is nothing to
// fill here.
void TF_Main::FormCreate() {
    hintRouter_ =
        new pelq::qt::HintRouter([this](const QString& hint) { Guard([&] { AppHint(hint); }); }, this);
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
    ShowPartNote(id);
    if (id.empty()) {
        ui_->E_PassWord->clear();
        return;
    }
    ui_->E_PassWord->setText(pelq::qt::FromCp932(settings_.MakePassword(id, settings_.Length())));
}

// Beside the password: which part of the ID made it, where that is not the
// whole ID; a screen reader hears it with the password.
void TF_Main::ShowPartNote(const std::string& id) {
    const QString note = pelq::qt::FromUtf8(pelq::DerivedPartNote(id));
    partNote_->setText(note.isEmpty() ? QString() : QStringLiteral("※") + note);
    partNote_->setVisible(!note.isEmpty());
    ui_->E_PassWord->setAccessibleDescription(
        note.isEmpty() ? kPasswordDescription : kPasswordDescription + QStringLiteral("。") + note);
}

void TF_Main::B_SettingsClick() {
    ShowSettingsModal();
    E_IDChange();
}

void TF_Main::AppHint(const QString& hint) { settings_.ShowHint(pelq::qt::LongHint(hint)); }

void TF_Main::ShowSettingsModal() {
    // Keeps the dialog above the main window once that is on the screen.
    if (windowHandle() && windowHandle()->isVisible()) {
        settings_.winId();
        settings_.windowHandle()->setTransientParent(windowHandle());
    }
    settings_.exec();
}

std::optional<QString> TF_Main::ChooseFile(QFileDialog& dialog, QWidget* opener) {
    std::optional<QString> chosen;
    if (chooser_) {
        chosen = chooser_(dialog);
    } else {
        // After the dialog has brought back its own state, before it shows.
        QTimer::singleShot(0, &dialog, [&dialog] { FitColumns(dialog); });
        FitColumns(dialog);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            chosen = dialog.selectedFiles().front();
        }
    }
    ClosePopups(dialog);
    // The keyboard and a screen reader go on where the dialog was opened.
    activateWindow();
    opener->setFocus(Qt::OtherFocusReason);
    if (chosen) {
        // The next opening offers the same folder, name and filter.
        const QFileInfo file(*chosen);
        dialog.setDirectory(file.absolutePath());
        dialog.selectFile(file.fileName());
    }
    return chosen;
}
