/*
 * Builds the dialog that narrows the finish window's report to a time range and, if wanted, one
 * timing point. After OK, the caller reads the public fields ZeitVon, ZeitBis and SelCodeNr. The
 * check boxes only enable or disable their edits. OK turns the choice into these fields: "Alles"
 * or an empty edit gives an open end of the range, and an unchecked code box gives -1.
 */
#include "finish/PXBerZielFinish.h"

#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "finish/EditChecks.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TBereichPXZielFinishForm::TBereichPXZielFinishForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TBereichPXZielFinishForm"));
    setProperty("HelpContext", 5030); // the section of the finish window
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    auto *times = new QGroupBox(QStringLiteral("Zeiten"), this);
    auto *grid = new QGridLayout(times);
    fld_Alles = new QCheckBox(QStringLiteral("&Alles"), times);
    fld_Alles->setObjectName(QStringLiteral("fld_Alles"));
    lbl_Von = new QLabel(QStringLiteral("&von"), times);
    lbl_Von->setObjectName(QStringLiteral("lbl_Von"));
    lbl_Bis = new QLabel(QStringLiteral("&bis"), times);
    lbl_Bis->setObjectName(QStringLiteral("lbl_Bis"));
    fld_ZeitVon = new TDWWKZeitEdit(times);
    fld_ZeitVon->setObjectName(QStringLiteral("fld_ZeitVon"));
    fld_ZeitBis = new TDWWKZeitEdit(times);
    fld_ZeitBis->setObjectName(QStringLiteral("fld_ZeitBis"));
    lbl_Von->setBuddy(fld_ZeitVon);
    lbl_Bis->setBuddy(fld_ZeitBis);
    grid->addWidget(fld_Alles, 0, 0, 1, 2);
    grid->addWidget(lbl_Von, 1, 0);
    grid->addWidget(fld_ZeitVon, 1, 1);
    grid->addWidget(lbl_Bis, 2, 0);
    grid->addWidget(fld_ZeitBis, 2, 1);
    layout->addWidget(times);

    auto *point = new QGroupBox(this);
    auto *pointRow = new QHBoxLayout(point);
    cb_CodeNr = new QCheckBox(QStringLiteral("Nur Zeitnahmepunkt (&Codenr)"), point);
    cb_CodeNr->setObjectName(QStringLiteral("cb_CodeNr"));
    fld_CodeNr = new TDWIntegerEdit(point);
    fld_CodeNr->setObjectName(QStringLiteral("fld_CodeNr"));
    // The code number takes at most four digits.
    fld_CodeNr->setTypingLimit(4);
    fld_CodeNr->SetShowNull(false);
    fld_CodeNr->setMaximumWidth(60);
    pointRow->addWidget(cb_CodeNr);
    pointRow->addWidget(fld_CodeNr);
    pointRow->addStretch();
    layout->addWidget(point);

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

    connect(fld_Alles, &QCheckBox::clicked, this, &TBereichPXZielFinishForm::fld_AllesClick);
    connect(cb_CodeNr, &QCheckBox::clicked, this, &TBereichPXZielFinishForm::cb_CodeNrClick);
    connect(btn_OK, &QPushButton::clicked, this, &TBereichPXZielFinishForm::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The first state: all times, so the range edits are disabled; the code edit is disabled
    // because its box starts unchecked.
    fld_Alles->setChecked(true);
    fld_AllesClick();
    cb_CodeNrClick();
    // The start format applies until the owner calls SetZeitFormat with its own.
    SetZeitFormat(SSMMSS, false, 0);
    MLTranslateForm(this);
    CenterForm(this);
}

void TBereichPXZielFinishForm::SetZeitFormat(int format, bool absolute, TWKZeit zeroTime)
{
    for (TDWWKZeitEdit *edit : {fld_ZeitVon, fld_ZeitBis}) {
        edit->SetWKZeitTyp(format);
        edit->SetAbsolute(absolute);
        edit->SetZeroTime(zeroTime);
        // The edit is given back its own value so that its text is shown again in the new format.
        edit->SetTime(edit->Time());
    }
}

void TBereichPXZielFinishForm::fld_AllesClick()
{
    // The range edits and their labels are enabled only while "Alles" is unchecked.
    const bool range = !fld_Alles->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lbl_Von, lbl_Bis, fld_ZeitVon, fld_ZeitBis})
        w->setEnabled(range);
    // The focus is moved only when the dialog is visible, so the call from the constructor leaves
    // the focus alone.
    if (range && isVisible())
        fld_ZeitVon->setFocus();
}

void TBereichPXZielFinishForm::cb_CodeNrClick() { fld_CodeNr->setEnabled(cb_CodeNr->isChecked()); }

void TBereichPXZielFinishForm::btn_OKClick()
{
    // A time typed but not yet checked counts as the user sees it; one that
    // is no time keeps the dialog open with its message, said once.
    if (!EditsAcceptOK(btn_OK, {fld_ZeitVon, fld_ZeitBis, fld_CodeNr}))
        return;
    // "Alles" ignores whatever the edits hold and takes the widest range.
    if (fld_Alles->isChecked()) {
        ZeitVon = 0;
        ZeitBis = WKZeitZeroText;
    } else {
        // An edit with no time (a value at or above WKZeitNone) leaves its end open, e.g. empty
        // "von" and "bis" 1:00:00 give ZeitVon 0 with that "bis".
        ZeitVon = fld_ZeitVon->Time() >= WKZeitNone ? 0 : fld_ZeitVon->Time();
        ZeitBis = fld_ZeitBis->Time() >= WKZeitNone ? WKZeitZeroText : fld_ZeitBis->Time();
    }
    if (cb_CodeNr->isChecked()) {
        SelCodeNr = fld_CodeNr->Value(); // 0 when empty: every timing point
    } else {
        // With the box unchecked there is no code restriction at all.
        SelCodeNr = -1;
    }
    accept();
}
