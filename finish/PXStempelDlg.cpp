/*
 * Builds a small modal dialog that shows a fixed code number and lets the user edit one time, then
 * checks that time before the dialog closes. SetStempel loads the code and the time into the
 * fields. The OK handler first validates the typed text with EditsAcceptOK, then copies both
 * fields back into StempelCode and StempelZeit through ReadStempel. When Start holds a real time,
 * it then asks through TimeOutsideCompetitionQuestion whether a time outside the competition is
 * meant. The caller sets Start and Span before showing the dialog and reads StempelCode and
 * StempelZeit after an accepted exec.
 */
#include "finish/PXStempelDlg.h"

#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "finish/EditChecks.h"
#include "finish/ManualTimeEntry.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPXStempelForm::TPXStempelForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TPXStempelForm"));
    setProperty("HelpContext", 5030); // the section of the finish window
    setWindowTitle(QStringLiteral("Zeit bearbeiten"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(this);
    auto *grid = new QGridLayout(box);
    fld_CodeNr = new TDWIntegerEdit(box);
    fld_CodeNr->setObjectName(QStringLiteral("fld_CodeNr"));
    fld_CodeNr->setTypingLimit(3);
    // The code is only shown: read-only and with no focus, so Tab and the initial focus go past it
    // to the time field.
    fld_CodeNr->setReadOnly(true);
    fld_CodeNr->setFocusPolicy(Qt::NoFocus);
    fld_CodeNr->SetShowNull(false);
    fld_CodeNr->setMaximumWidth(60);
    fld_CodeZeit = new TDWWKZeitEdit(box);
    fld_CodeZeit->setObjectName(QStringLiteral("fld_CodeZeit"));
    fld_CodeZeit->SetWKZeitTyp(MMMSS);
    fld_CodeZeit->SetAbsolute(false);
    fld_CodeZeit->SetZeroTime(0);
    fld_CodeZeit->setMaximumWidth(100);
    auto *codeLabel = new QLabel(QStringLiteral("&Codenummer"), box);
    codeLabel->setBuddy(fld_CodeNr);
    auto *timeLabel = new QLabel(QStringLiteral("&Zeit"), box);
    timeLabel->setBuddy(fld_CodeZeit);
    grid->addWidget(codeLabel, 0, 0);
    grid->addWidget(fld_CodeNr, 0, 1);
    grid->addWidget(timeLabel, 1, 0);
    grid->addWidget(fld_CodeZeit, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addStretch();
    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    row->addWidget(btn_OK);
    row->addWidget(btn_Cancel);
    layout->addLayout(row);
    connect(btn_OK, &QPushButton::clicked, this, &TPXStempelForm::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Translation runs after every label and button above exists, so it can reach each of them.
    MLTranslateForm(this);
}

void TPXStempelForm::SetStempel(int code, TWKZeit time)
{
    StempelCode = code;
    // A time equal to WKZeitZeroText is kept as WKZeitNone, so the edit shows an empty field and
    // ReadStempel returns no time unless the user types one.
    StempelZeit = time == WKZeitZeroText ? WKZeitNone : time;
    // A code of 0 or below is given to the edit as 0, which SetShowNull(false) shows as empty;
    // StempelCode still keeps the value passed in, for example -1.
    fld_CodeNr->SetValue(code > 0 ? code : 0);
    fld_CodeZeit->SetTime(StempelZeit);
}

void TPXStempelForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus is set after the base showEvent, so each showing of the reused dialog starts in the
    // time field with its text selected, ready to be typed over.
    fld_CodeZeit->setFocus();
    fld_CodeZeit->selectAll();
}

void TPXStempelForm::ReadStempel()
{
    // An empty code field keeps the code from SetStempel instead of reading 0 from the edit, so a
    // code such as -1 comes back unchanged.
    StempelCode = fld_CodeNr->text().isEmpty() ? StempelCode : fld_CodeNr->Value();
    StempelZeit = fld_CodeZeit->Time();
}

void TPXStempelForm::btn_OKClick()
{
    // A time typed but not yet checked is read as the user sees it; a text
    // that is no time keeps the dialog open with its message, said once.
    if (!EditsAcceptOK(btn_OK, {fld_CodeZeit}))
        return;
    ReadStempel();
    // The question uses the time edit's own format, clock display and zero time, so the times in
    // it read as the user typed them.
    if (Start <= WKZeitMax) {
        TManualLogFormat format;
        format.timeFormat = fld_CodeZeit->WKZeitTyp();
        format.clockTime = fld_CodeZeit->Absolute();
        format.zeroTime = fld_CodeZeit->ZeroTime();
        const QString question = TimeOutsideCompetitionQuestion(StempelZeit, Start, Span, format);
        // An empty question means no question is needed. After "Nein" the dialog stays open on the
        // time field, although StempelCode and StempelZeit already hold the values just read.
        if (!question.isEmpty() && !AskYesNoDefaultNo(windowTitle(), question)) {
            fld_CodeZeit->setFocus();
            fld_CodeZeit->selectAll();
            return;
        }
    }
    accept();
}
