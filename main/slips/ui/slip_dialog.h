#pragma once
// The small dialog before slips are saved or printed: the title, the note,
// the paper and the slips per page.
#include <QDialog>

#include "main/slips/slips.h"

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;

class SlipDialog : public QDialog {
    Q_OBJECT

public:
    // `caption`: what the dialog is for (「通知書を PDF に保存」, 「通知書を印刷」).
    SlipDialog(const pelq::SlipOptions& options, const QString& caption, QWidget* parent = nullptr);

    pelq::SlipOptions Options() const;

    // OK keeps the dialog open, with a check message, for values no slip
    // can take (an empty title, a control character).
    void accept() override;

    QLineEdit* E_SlipTitle;
    QLineEdit* E_SlipNote;
    QComboBox* C_SlipPaper;
    QSpinBox* E_SlipsPerPage;
    QDialogButtonBox* B_SlipButtons;
};
