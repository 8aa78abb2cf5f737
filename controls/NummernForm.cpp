/*
 * Builds a dialog that asks for one number: a labelled integer edit in a group box, with OK and
 * Cancel buttons. The fixed texts are translated first, then the caller's caption and label keys
 * are applied. OK accepts only after the edit's own check, the required check and the MaxValue
 * limit all pass; Cancel rejects directly.
 */
#include "controls/NummernForm.h"

#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "platform/SilentAbort.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TNummernForm::TNummernForm(QWidget *owner, int value, const QString &labelText, const QString &caption)
    : QDialog(owner)
{
    setWindowTitle("Nummerndialog");
    groupBox = new QGroupBox(this);
    fld_Label = new QLabel(groupBox);
    fld_Nummer = new TDWIntegerEdit(groupBox);
    fld_Label->setBuddy(fld_Nummer);
    auto *boxLayout = new QHBoxLayout(groupBox);
    boxLayout->addWidget(fld_Label);
    boxLayout->addWidget(fld_Nummer);

    btn_OK = new QPushButton("OK", this);
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton("Abbrechen", this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(groupBox);
    layout->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The whole form is translated first, then the title and label are set from the caller's keys,
    // so the form pass does not touch them.
    MLTranslateForm(this);
    setWindowTitle(MLTranslate(caption));
    fld_Label->setText(MLTranslate(labelText));
    // A value of -5, for example, shows as 0.
    fld_Nummer->SetValue(value < 0 ? 0 : value);
    fld_Nummer->setFocus();
}

int TNummernForm::Value() const { return fld_Nummer->Value(); }

void TNummernForm::btn_OKClick()
{
    // Leaving the edit runs its check; when the check fails the focus stays there.
    if (focusWidget() == fld_Nummer && isActiveWindow()) {
        // Only while the edit has the focus in the active window does moving the focus away run
        // its check; otherwise ExitCheck is called directly.
        btn_OK->setFocus(Qt::OtherFocusReason);
        if (focusWidget() == fld_Nummer)
            return;
    } else if (!fld_Nummer->ExitCheck()) {
        return;
    }
    fld_Nummer->CheckRequired();
    // With MaxValue 10 and 12 entered, the focus returns to the edit and the error lists the
    // allowed range 1 - 10. A MaxValue of 0 skips this test.
    if (MaxValue > 0 && fld_Nummer->Value() > MaxValue) {
        fld_Nummer->setFocus();
        ShowError(MLTranslate("Erlaubte Werte:") + " 1 - " + QString::number(MaxValue));
        return;
    }
    accept();
}
