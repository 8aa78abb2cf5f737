/*
 * A modal dialog for one stage's SportIdent settings, read from and written to the shared
 * competition config. The constructor builds three groups and sets up the zero-time edit. It
 * enables Cancel only once the settings have been confirmed, reloads the stored config when a
 * competition is open, and fills the fields with LoadValues. OK runs the time edit's exit check,
 * then Validate, then SettingsChanged, which must run before the fields are written into the
 * config. After that OK saves, reloads or stays open if saving fails, and recalculates times when
 * needed.
 */
#include "deviceviews/PXSICfgDlg.h"

#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "controls/HelpContext.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"

#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


// The stage is clamped to 1..6 because it indexes StZT and StZTDate: for example, 0 becomes 1 and
// 9 becomes 6.
TPXSICfgForm::TPXSICfgForm(QWidget *owner, int stage) : QDialog(owner), m_stage(qBound(1, stage, 6))
{
    setWindowTitle(QStringLiteral("SPORTident Einstellungen"));
    setObjectName(QStringLiteral("PXSICfgForm"));

    GroupBox1 = new QGroupBox(this);
    Label2 = new QLabel(QStringLiteral("Nullzeit"), GroupBox1);
    fld_Nullzeit = new TDWWKZeitEdit(GroupBox1);
    fld_Nullzeit->setObjectName(QStringLiteral("fld_Nullzeit"));
    Label2->setBuddy(fld_Nullzeit);
    Label4 = new QLabel(QStringLiteral("Datum"), GroupBox1);
    fld_NzDatum = new TDWEdit(GroupBox1);
    fld_NzDatum->setObjectName(QStringLiteral("fld_NzDatum"));
    Label4->setBuddy(fld_NzDatum);
    auto *g1 = new QGridLayout(GroupBox1);
    g1->addWidget(Label2, 0, 0);
    g1->addWidget(fld_Nullzeit, 0, 1);
    g1->addWidget(Label4, 1, 0);
    g1->addWidget(fld_NzDatum, 1, 1);

    gb_SITimeFormat = new QGroupBox(QStringLiteral("Wettkampfdauer"), this);
    lbl_BahnIndividuell = new QLabel(QStringLiteral("Beachten Sie die Kontext-Hilfe zu diesem Thema!"), gb_SITimeFormat);
    rb_SINormal = new QRadioButton(QStringLiteral("weniger als 12 Stunden"), gb_SITimeFormat);
    rb_SISC5Use12H = new QRadioButton(QStringLiteral("12 bis 24 Stunden"), gb_SITimeFormat);
    rb_SISC6UseWeekday = new QRadioButton(QStringLiteral("mehr als 24 Stunden"), gb_SITimeFormat);
    auto *g2 = new QVBoxLayout(gb_SITimeFormat);
    for (QWidget *w : std::initializer_list<QWidget *>{lbl_BahnIndividuell, rb_SINormal, rb_SISC5Use12H, rb_SISC6UseWeekday})
        g2->addWidget(w);

    gb_SIReadTimes = new QGroupBox(QStringLiteral("Welche Zeiten vom Chip verwenden?"), this);
    Label1 = new QLabel(QStringLiteral("Beachten Sie die Kontext-Hilfe zu diesem Thema!"), gb_SIReadTimes);
    fld_SIReadStartTime = new QCheckBox(QStringLiteral("Startzeit"), gb_SIReadTimes);
    fld_SIReadSplitTimes = new QCheckBox(QStringLiteral("Zwischenzeiten"), gb_SIReadTimes);
    fld_SIReadFinishTime = new QCheckBox(QStringLiteral("Zielzeit"), gb_SIReadTimes);
    auto *g3 = new QVBoxLayout(gb_SIReadTimes);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, fld_SIReadStartTime, fld_SIReadSplitTimes, fld_SIReadFinishTime})
        g3->addWidget(w);

    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_Abbruch = new QPushButton(QStringLiteral("Abbrechen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    btn_OK->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbruch);
    buttons->addWidget(btn_Hilfe);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(gb_SITimeFormat);
    layout->addWidget(gb_SIReadTimes);
    layout->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, &TPXSICfgForm::btn_OKClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    // The help number is stored both as a dynamic property on the dialog and on the Hilfe button's
    // connection.
    setProperty("HelpContext", HelpContext);
    ConnectHelpButton(btn_Hilfe, HelpContext);

    // Translation runs after all captions exist, so it has to follow the widget construction
    // above.
    MLTranslateForm(this);

    // The zero time is a plain time of day.
    fld_Nullzeit->SetWKZeitTyp(SSMMSS);
    fld_Nullzeit->SetZeroTime(0);
    fld_Nullzeit->SetAbsolute(true);
    // Settings never confirmed can only be left with OK.
    btn_Abbruch->setEnabled(WKCfg().SIOptionsOK);
    // A failed load is swallowed; the fields then show whatever the config already held.
    // Competition number 0 skips the load.
    if (WKCfg().WKNr != 0) {
        try {
            WKCfg().Load();
        } catch (...) {
        }
    }
    LoadValues();
}

void TPXSICfgForm::LoadValues()
{
    const TPXWKCfg &cfg = WKCfg();
    const double date = cfg.StZTDate[size_t(m_stage)];
    fld_NzDatum->setText(DaysToShortStr(date));
    fld_Nullzeit->SetTime(cfg.StZT[size_t(m_stage)]);
    // Weekday takes precedence over the 12-hour setting. OK stores SC5Use12H as true whenever
    // weekday is chosen, so both flags being set means "mehr als 24 Stunden".
    if (cfg.SC6UseWeekday)
        rb_SISC6UseWeekday->setChecked(true);
    else if (cfg.SC5Use12H)
        rb_SISC5Use12H->setChecked(true);
    else
        rb_SINormal->setChecked(true);
    fld_SIReadStartTime->setChecked(cfg.SIReadStartTime);
    fld_SIReadSplitTimes->setChecked(cfg.SIReadSplitTimes);
    fld_SIReadFinishTime->setChecked(cfg.SIReadFinishTime);
}

QDate TPXSICfgForm::enteredDate() const { return ShortStrToDate(fld_NzDatum->text().trimmed()); }

bool TPXSICfgForm::Validate()
{
    // The server-only rule is checked before any field, so no field gets focus in that case.
    if (AppCfg().SettingsOnlyOnServerPC()) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    // The date is checked first, then the time, and the first empty one gets focus and the
    // incomplete-entry message.
    for (TDWEdit *edit : {static_cast<TDWEdit *>(fld_NzDatum), static_cast<TDWEdit *>(fld_Nullzeit)}) {
        if (edit->text().trimmed().isEmpty()) {
            edit->setFocus();
            ShowIncomplete(ControlCaption(edit));
            return false;
        }
    }
    // A non-empty date that does not parse is rejected here.
    if (!enteredDate().isValid()) {
        fld_NzDatum->setFocus();
        ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
        return false;
    }
    return true;
}

bool TPXSICfgForm::SettingsChanged() const
{
    const TPXWKCfg &cfg = WKCfg();
    // For any other chip system, nothing counts as changed, so OK never recalculates.
    if (cfg.ChipSystem != 1)
        return false;
    const bool moreThan24 = rb_SISC6UseWeekday->isChecked();
    // use12h is derived the same way OK stores SC5Use12H, so choosing weekday when the config
    // holds weekday with 12H set counts as unchanged.
    const bool use12h = moreThan24 || rb_SISC5Use12H->isChecked();
    return fld_Nullzeit->Time() != cfg.StZT[size_t(m_stage)] || DateToDays(enteredDate()) != cfg.StZTDate[size_t(m_stage)]
           || moreThan24 != cfg.SC6UseWeekday || use12h != cfg.SC5Use12H
           || fld_SIReadStartTime->isChecked() != cfg.SIReadStartTime
           || fld_SIReadSplitTimes->isChecked() != cfg.SIReadSplitTimes
           || fld_SIReadFinishTime->isChecked() != cfg.SIReadFinishTime;
}

void TPXSICfgForm::Recalculate()
{
    TPXWKDaten &data = WKDaten();
    data.AfterUpgrade();   // checks the stored split times of stage 1 against the cards
    data.RecalcTimes(m_stage);
}

void TPXSICfgForm::btn_OKClick()
{
    // Leaving the time edit takes over what was typed; a wrong entry (no
    // clock time, or 24:00:00 and later) keeps the dialog with the field focused.
    if (!fld_Nullzeit->ExitCheck())
        return;
    if (!Validate())
        return;
    // This comparison is taken while the config still holds the old values; after the writes below
    // it would always be false.
    const bool changed = SettingsChanged();
    TPXWKCfg &cfg = WKCfg();
    cfg.StZTDate[size_t(m_stage)] = DateToDays(enteredDate());
    cfg.StZT[size_t(m_stage)] = fld_Nullzeit->Time();
    cfg.SIOptionsOK = true;
    cfg.SC6UseWeekday = rb_SISC6UseWeekday->isChecked();
    // Weekday implies 12-hour, which matches how LoadValues and SettingsChanged read the pair.
    cfg.SC5Use12H = rb_SISC5Use12H->isChecked() || rb_SISC6UseWeekday->isChecked();
    cfg.SIReadStartTime = fld_SIReadStartTime->isChecked();
    cfg.SIReadSplitTimes = fld_SIReadSplitTimes->isChecked();
    cfg.SIReadFinishTime = fld_SIReadFinishTime->isChecked();
    try {
        cfg.Save();
    } catch (const WKCfgChangedMeanwhile &) {
        // Read again: the user sees what the other workstation stored.
        ShowError(WKCfgChangedMeanwhile::text());
        LoadValues();
        return;
    } catch (const WKCfgNotStored &e) {
        // The settings are the server's again; the dialog keeps what was
        // typed, to be stored once the cause is gone.
        ShowError(e.text());
        return;
    }
    // Without a competition file there are no stored times to recalculate.
    if (changed && !cfg.FileName.isEmpty())
        Recalculate();
    accept();
}
