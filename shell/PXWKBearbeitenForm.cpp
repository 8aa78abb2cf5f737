/*
 * Creates or edits the open competition's settings. The constructor builds the fields, reads
 * WK.CFG again when a competition is open, then InitControls sets the field limits and ShowValues
 * fills the fields. The values live in the shared objects WKCfg(), AppCfg() and WKDaten(). On OK,
 * btn_OKClick checks focus and input and writes the fields into WKCfg(). For a new competition it
 * creates and opens it, then saves, and offers the SportIdent settings when chip system 1 is
 * chosen with SIOptionsOK unset.
 */
#include "shell/PXWKBearbeitenForm.h"

#include "controls/SettingsCombos.h"
#include "core/AppCfg.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "deviceviews/PXSICfgDlg.h"
#include "platform/SilentAbort.h"
#include "platform/SystemFormats.h"
#include "controls/DialogHelp.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPXWKBearbeitenForm::TPXWKBearbeitenForm(QWidget *owner, bool isNew) : QDialog(owner), m_new(isNew)
{
    setObjectName(QStringLiteral("PXWKBearbeitenForm"));
    setWindowTitle(isNew ? QStringLiteral("Neuen Wettkampf anlegen")
                         : QStringLiteral("Wettkampf-Einstellungen bearbeiten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setProperty("HelpContext", helpContext());

    fld_WKNr = new TDWIntegerEdit(this);
    fld_WKNr->setObjectName(QStringLiteral("fld_WKNr"));
    fld_Bez = new TDWEdit(this);
    fld_Bez->setObjectName(QStringLiteral("fld_Bez"));
    fld_NzD1 = new TDWEdit(this);
    fld_NzD1->setObjectName(QStringLiteral("fld_NzD1"));
    fld_NZ1 = new TDWWKZeitEdit(this);
    fld_NZ1->setObjectName(QStringLiteral("fld_NZ1"));
    fld_ZeitSystem = new QComboBox(this);
    fld_ZeitSystem->setObjectName(QStringLiteral("fld_ZeitSystem"));
    fld_ChipSystem = new QComboBox(this);
    fld_ChipSystem->setObjectName(QStringLiteral("fld_ChipSystem"));
    lbl_Hinweis = new QLabel(QStringLiteral("Beachten Sie die Kontext-Hilfe zu diesem Thema!"), this);

    // Each field is reached with Alt and its label's letter; the date says
    // how it is typed.
    QString dateHint = SystemFormats::current().shortDateFormat;
    // The format's day and year letters become German ones, so "dd.MM.yyyy" shows as "TT.MM.JJJJ";
    // replace changes dateHint itself and leaves "M" as it is.
    fld_NzD1->setPlaceholderText(dateHint.replace('d', 'T').replace('y', 'J'));
    auto *form = new QFormLayout;
    const auto label = [this](const char *text, QWidget *field) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        // The buddy makes the "&" letter of each label move the focus to its field.
        l->setBuddy(field);
        return l;
    };
    form->addRow(label("&Nummer", fld_WKNr), fld_WKNr);
    form->addRow(label("&Bezeichnung", fld_Bez), fld_Bez);
    form->addRow(label("&Datum", fld_NzD1), fld_NzD1);
    form->addRow(label("Null&zeit", fld_NZ1), fld_NZ1);
    form->addRow(label("Zeitnah&me", fld_ZeitSystem), fld_ZeitSystem);
    form->addRow(label("&Chip-System", fld_ChipSystem), fld_ChipSystem);

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lbl_Hinweis);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // OK only runs btn_OKClick, which decides itself whether the dialog ends; Cancel rejects at
    // once.
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);

    // WK.CFG is read only while a competition is open (WKNr not 0); a failed read is ignored and
    // the fields show what WKCfg() held before.
    if (WKCfg().WKNr != 0) {
        try {
            WKCfg().Load();
        } catch (...) {
        }
    }
    InitControls();
    ShowValues();
}

void TPXWKBearbeitenForm::InitControls()
{
    fld_WKNr->setReadOnly(true);
    fld_WKNr->setFocusPolicy(Qt::NoFocus);
    fld_WKNr->setMaxLength(4);
    fld_WKNr->SetShowNull(false);
    fld_Bez->setMaxLength(56);
    fld_NZ1->SetWKZeitTyp(SSMMSS);
    fld_NZ1->setMaxLength(9);
    // The zero time is a time of day.
    fld_NZ1->SetZeroTime(0);
    fld_NZ1->SetAbsolute(true);
    FillTimeTakingCombo(fld_ZeitSystem, WKCfg());
    FillChipSystemCombo(fld_ChipSystem, WKCfg());
}

void TPXWKBearbeitenForm::ShowValues()
{
    const TPXWKCfg &cfg = WKCfg();
    if (m_new) {
        // A new competition takes the number one above the highest there is, e.g. 13 when the
        // highest is 12; every other field starts empty or at the first choice.
        fld_WKNr->SetValue(WKDaten().GetMaxWKNumber() + 1);
        fld_Bez->setText(MLTranslate(QStringLiteral("Neuer Wettkampf")));
        fld_NzD1->clear();
        fld_NZ1->SetTime(WKZeitNone);
        fld_ZeitSystem->setCurrentIndex(0);
        fld_ChipSystem->setCurrentIndex(0);
        return;
    }
    fld_WKNr->SetValue(cfg.WKNr);
    fld_Bez->setText(cfg.Name);
    fld_NzD1->setText(DaysToShortStr(cfg.StZTDate[1]));
    fld_NZ1->SetTime(cfg.StZT[1]);
    // The combo index is the stored value itself, so each combo's order must match the numbering
    // used in WKCfg().
    fld_ZeitSystem->setCurrentIndex(cfg.TimeTaking);
    fld_ChipSystem->setCurrentIndex(cfg.ChipSystem);
}

bool TPXWKBearbeitenForm::CheckInput()
{
    // This refusal comes before any field is checked, so nothing typed is looked at.
    if (AppCfg().SettingsOnlyOnServerPC()) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return false;
    }
    // Each refuses with "unvollstaendige Eingabe" and aborts silently.
    fld_Bez->CheckRequired();
    fld_NzD1->CheckRequired();
    fld_NZ1->CheckRequired();
    if (!ShortStrToDate(fld_NzD1->text().trimmed()).isValid()) {
        fld_NzD1->setFocus();
        ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
        return false;
    }
    return true;
}

void TPXWKBearbeitenForm::btn_OKClick()
{
    // Taking the focus makes the field that had it run its own exit check first.
    btn_OK->setFocus();
    // A field that refused to give up the focus has said why already.
    if (isActiveWindow() && !btn_OK->hasFocus())
        return;
    // What is typed in the time edit counts only once it has taken it; a
    // wrong entry (no clock time, or 24:00:00 and later) keeps the dialog
    // with the field focused.
    if (!fld_NZ1->ExitCheck())
        return;
    if (!CheckInput())
        return;

    TPXWKCfg &cfg = WKCfg();
    TPXAppCfg &app = AppCfg();
    if (m_new)
        cfg.SetDefaults();
    cfg.StZTDate[1] = DateToDays(ShortStrToDate(fld_NzD1->text().trimmed()));
    cfg.Name = fld_Bez->text().trimmed();
    cfg.StZT[1] = fld_NZ1->Time();
    // Stage 1 is the one edited here, matching index 1 of StZTDate and StZT.
    cfg.CurStage = 1;
    cfg.TimeTaking = fld_ZeitSystem->currentIndex();
    cfg.ChipSystem = fld_ChipSystem->currentIndex();

    if (m_new) {
        cfg.WKNr = std::int16_t(fld_WKNr->Value());
        bool created = false;
        try {
            // Each step runs only when the one before returned 0; any exception also counts as a
            // failure.
            created = WKDaten().CreateWK(cfg) == 0 && WKDaten().OpenWK() == 0 && WKDaten().ChangeWKLocale() == 0;
        } catch (const SilentAbort &) {
        } catch (const std::exception &) {
        }
        if (!created) {
            // With the number 0 and an empty folder, no competition counts as open after a failed
            // creation.
            cfg.WKNr = 0;
            WKDaten().WKFolder.clear();
            ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
        }
        // The last competition is stored either way, as 0 after a failure.
        app.SetLastWK(cfg.WKNr);
        if (!created) {
            // WK.CFG may still name the competition that was open before.
            accept();
            return;
        }
    }
    try {
        cfg.Save();
    } catch (const WKCfgChangedMeanwhile &) {
        // Read again: the user sees what the other workstation stored.
        ShowError(WKCfgChangedMeanwhile::text());
        ShowValues();
        return;
    } catch (const WKCfgNotStored &e) {
        // The settings are the server's again; the dialog keeps what was
        // typed, to be stored once the cause is gone. A new competition
        // stands already, with the settings it was made with.
        ShowError(e.text());
        if (m_new)
            accept();
        return;
    }

    // Chip system 1 is SportIdent; its options are checked only after the settings were saved.
    if (cfg.ChipSystem == 1 && !cfg.SIOptionsOK) {
        ShowMessageBox(windowTitle(), QStringLiteral("Bitte ueberpruefen Sie die SPORTident Einstellungen."));
        TPXSICfgForm si(this, 1);
        // Zero time and date are locked in the SportIdent dialog because this dialog sets them.
        si.fld_Nullzeit->setEnabled(false);
        si.fld_NzDatum->setEnabled(false);
        // A bound ShowSICfgForm shows the dialog its own way; otherwise it runs modally here.
        if (ShowSICfgForm)
            ShowSICfgForm(si);
        else
            si.exec();
    }
    accept();
}
