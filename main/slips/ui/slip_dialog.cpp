/*
 * Turns a SlipOptions into four form fields and back. The constructor fills the fields, Options()
 * reads them afresh at each call, and accept() puts such a reading before CheckSlipOptions before
 * the dialog may close as accepted. Nothing is stored in between, so the caller's own Options()
 * call after an accepted run gives the values that were checked, as long as the fields are left
 * alone.
 */
#include "main/slips/ui/slip_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/error.h"
#include "platform/qt/messages.h"

namespace {

struct PaperChoice {
    pelq::SlipPaper paper;
    const char* label;
};
constexpr PaperChoice kPapers[] = {
    {pelq::SlipPaper::A4, "A4"}, {pelq::SlipPaper::B5, "B5 (JIS)"}, {pelq::SlipPaper::Letter, "レター"}};

}  // namespace

SlipDialog::SlipDialog(const pelq::SlipOptions& options, const QString& caption, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("SlipDialog"));
    setWindowTitle(caption);

    E_SlipTitle = new QLineEdit(QString::fromStdString(options.title), this);
    E_SlipTitle->setObjectName(QStringLiteral("E_SlipTitle"));
    // Counts UTF-16 units, while the slip's limit is in UTF-8 bytes: 100 kana fit here but make
    // 300 bytes, over kMaxSlipTextBytes, so the check at OK is still needed.
    E_SlipTitle->setMaxLength(100);
    E_SlipNote = new QLineEdit(QString::fromStdString(options.note), this);
    E_SlipNote->setObjectName(QStringLiteral("E_SlipNote"));
    E_SlipNote->setMaxLength(100);
    E_SlipNote->setPlaceholderText(QStringLiteral("例: 初回ログイン後に変更してください"));
    C_SlipPaper = new QComboBox(this);
    C_SlipPaper->setObjectName(QStringLiteral("C_SlipPaper"));
    for (const PaperChoice& p : kPapers) {
        // The enum value travels as the item's data, so Options() depends neither on the order of
        // kPapers nor on the labels.
        C_SlipPaper->addItem(QString::fromUtf8(p.label), static_cast<int>(p.paper));
        if (p.paper == options.paper) C_SlipPaper->setCurrentIndex(C_SlipPaper->count() - 1);
    }
    E_SlipsPerPage = new QSpinBox(this);
    E_SlipsPerPage->setObjectName(QStringLiteral("E_SlipsPerPage"));
    E_SlipsPerPage->setRange(1, pelq::kMaxSlipsPerPage);
    E_SlipsPerPage->setValue(options.perPage);

    // Has no parent until addLayout() below hands it to the dialog's layout, which then owns it.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("表題(&T):"), E_SlipTitle);
    form->addRow(QStringLiteral("注記(&N):"), E_SlipNote);
    form->addRow(QStringLiteral("用紙(&P):"), C_SlipPaper);
    form->addRow(QStringLiteral("1 ページの枚数(&U):"), E_SlipsPerPage);

    B_SlipButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    B_SlipButtons->setObjectName(QStringLiteral("B_SlipButtons"));
    B_SlipButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    B_SlipButtons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(B_SlipButtons, &QDialogButtonBox::accepted, this, &SlipDialog::accept);
    connect(B_SlipButtons, &QDialogButtonBox::rejected, this, &SlipDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(B_SlipButtons);
    E_SlipTitle->setMinimumWidth(320);
}

pelq::SlipOptions SlipDialog::Options() const {
    pelq::SlipOptions options;
    options.title = E_SlipTitle->text().toStdString();
    options.note = E_SlipNote->text().toStdString();
    options.paper = static_cast<pelq::SlipPaper>(C_SlipPaper->currentData().toInt());
    options.perPage = E_SlipsPerPage->value();
    return options;
}

void SlipDialog::accept() {
    try {
        pelq::CheckSlipOptions(Options());
    } catch (const pelq::Error& e) {
        pelq::qt::ShowCheckMessage(std::string_view(e.what()));
        // Without the base call the modal run goes on, with the typed values still in the fields.
        return;
    }
    QDialog::accept();
}
