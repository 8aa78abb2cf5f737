/*
 * Asks for a column caption of at most MaxLength characters. The field starts with the given text,
 * and OK or Return copies the field into m_text before accepting, so Text() after a cancel still
 * returns the text passed in.
 */
#include "reports/LayoutTextDlg.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/MLTranslator.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLayoutTextDialog::TLayoutTextDialog(QWidget *owner, const QString &text, const QString &caption)
    : QDialog(owner), m_text(text)
{
    setObjectName("TLayoutTextDialog");
    setProperty("HelpContext", HelpContext);
    auto *group = new QGroupBox(this);
    auto *label = new QLabel(MLTranslate("Geben Sie den Text ein"), group);
    fld_FixedText = new QLineEdit(group);
    fld_FixedText->setObjectName("fld_FixedText");
    fld_FixedText->setMaxLength(MaxLength);
    fld_FixedText->setMinimumWidth(300);
    label->setBuddy(fld_FixedText);
    auto *gl = new QVBoxLayout(group);
    gl->addWidget(label);
    gl->addWidget(fld_FixedText);
    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe);
    btn_OK->setObjectName("btn_OK");
    btn_Abbrechen->setObjectName("btn_Abbrechen");
    btn_Hilfe->setObjectName("btn_Hilfe");
    auto *main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);
    connect(btn_OK, &QPushButton::clicked, this, &TLayoutTextDialog::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_FixedText, &QLineEdit::returnPressed, this, &TLayoutTextDialog::btn_OKClick);

    MLTranslateForm(this);
    // The caption is the column's name: set after translating, it stays as it is.
    setWindowTitle(caption.isEmpty() ? MLTranslate("Feldtext") : caption);
    // The text is set after translating, so the form translation never touches it; the dialog is
    // then sized to fit and centred.
    fld_FixedText->setText(text);
    adjustSize();
    CenterForm(this);
}

void TLayoutTextDialog::btn_OKClick()
{
    // Taken as typed, without trimming; an empty text is accepted.
    m_text = fld_FixedText->text();
    accept();
}
