/*
 * Lets the user edit the competition's five special fees, with a name and an amount each, the
 * price of a rented card, and three output settings of the program. The constructor reloads the
 * competition settings, builds the fields and fills the fees through ShowFees. btn_OKClick
 * collects the texts, checks them with CheckFeeSettingsInput and stores the fees with
 * StoreFeeSettings. Only then does it write the format choices to AppCfg and close.
 */
#include "entries/OLMldStgCfg.h"

#include "entries/StartgeldRules.h"

#include "controls/DWCombo.h"
#include "core/MLTranslator.h"
#include "controls/DWEdit.h"
#include "controls/DialogHelp.h"
#include "core/AppCfg.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TOLMldStgCfgForm::TOLMldStgCfgForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Einstellungen zur Startgeldabrechnung"));
    setProperty("HelpContext", 2060);
    // Another workstation may have changed the fees meanwhile.
    if (!WKDaten().WKFolder.isEmpty() && !WKCfg().FileName.isEmpty()) {
        try {
            WKCfg().Load();
        } catch (...) {
        }
    }

    auto *layout = new QVBoxLayout(this);
    auto *fees = new QGroupBox(QStringLiteral("Sondergebühren"), this);
    auto *grid = new QGridLayout(fees);
    grid->addWidget(new QLabel(QStringLiteral("Bezeichnung"), fees), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Betrag"), fees), 0, 2);
    // Fees are numbered 1..5, so slot 0 of both arrays stays null.
    for (size_t i = 1; i <= 5; ++i) {
        const int row = int(i);
        grid->addWidget(new QLabel(QString::number(i), fees), row, 0);
        fld_Name[i] = new QLineEdit(fees);
        fld_Name[i]->setObjectName(QStringLiteral("fld_Name%1").arg(i));
        fld_Name[i]->setMaxLength(TOLWKCfg::FeeNameLength);
        grid->addWidget(fld_Name[i], row, 1);
        fld_Betrag[i] = new TDWCurrencyEdit(fees);
        fld_Betrag[i]->setObjectName(QStringLiteral("fld_Betrag%1").arg(i));
        fld_Betrag[i]->SetNegativErlaubt(true); // a reduction
        fld_Betrag[i]->setTypingLimit(9);
        grid->addWidget(fld_Betrag[i], row, 2);
    }
    fld_MietName = new QLabel(MLTranslate(QStringLiteral("Leihgebühr für Chips")), fees);
    grid->addWidget(fld_MietName, 6, 1);
    fld_MietBetrag = new TDWCurrencyEdit(fees);
    fld_MietBetrag->setObjectName(QStringLiteral("fld_MietBetrag"));
    fld_MietBetrag->SetNegativErlaubt(false);
    fld_MietBetrag->setTypingLimit(9);
    // Runs here because ShowFees writes the rental field too, which exists only from this point
    // on.
    ShowFees();
    grid->addWidget(fld_MietBetrag, 6, 2);
    layout->addWidget(fees);

    auto *formats = new QGroupBox(QStringLiteral("Ausgabeformate"), this);
    auto *fgrid = new QGridLayout(formats);
    fgrid->addWidget(new QLabel(QStringLiteral("Zeitformat"), formats), 0, 0);
    fld_StZFormat = new TDWWKZeitTypCombo(formats);
    fld_StZAbs = new TDWWKZeitAbsCombo(formats);
    fgrid->addWidget(fld_StZFormat, 0, 1);
    fgrid->addWidget(fld_StZAbs, 0, 2);
    fgrid->addWidget(new QLabel(QStringLiteral("Namen"), formats), 1, 0);
    fld_NameLayout = new TDWNameLayoutCombo(formats);
    fgrid->addWidget(fld_NameLayout, 1, 1, 1, 2);
    fld_StZFormat->SetWKZeitTyp(AppCfg().StZFormat);
    fld_StZAbs->SetZeitAbsolut(AppCfg().StZAbs);
    fld_NameLayout->SetNameLayout(AppCfg().NameLayout);
    // Clock times always carry hours.
    const auto hours = [this] {
        if (fld_StZAbs->ZeitAbsolut())
            fld_StZFormat->EnsureHourFormat();
    };
    connect(fld_StZAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, hours);
    connect(fld_StZFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, hours);
    hours();
    layout->addWidget(formats);

    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TOLMldStgCfgForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

void TOLMldStgCfgForm::btn_OKClick()
{
    // An amount typed last is checked when it loses the focus; a refused one keeps it.
    btn_OK->setFocus();
    if (QWidget *f = focusWidget(); f && f != btn_OK)
        return;
    FeeSettingsInput input;
    // An empty box gives an empty string, and anything else its value with four decimals. The
    // prices below are handled the same way.
    input.rental = fld_MietBetrag->text().isEmpty() ? QString() : fld_MietBetrag->Value().toFixed(4);
    for (size_t i = 1; i <= 5; ++i) {
        input.names[i] = fld_Name[i]->text();
        input.prices[i] = fld_Betrag[i]->text().isEmpty() ? QString() : fld_Betrag[i]->Value().toFixed(4);
    }
    const int field = CheckFeeSettingsInput(input, AppCfg().SettingsOnlyOnServerPC());
    // The check returns -2 to stop with the dialog left open as it is.
    if (field == -2)
        return;
    if (field >= 0) {
        // A field index of 0 means the rental. Odd indexes are names and even ones amounts: 3
        // gives fld_Name[2], 4 gives fld_Betrag[2]. Any other negative result lets the store go
        // ahead.
        QWidget *w = field == 0 ? static_cast<QWidget *>(fld_MietBetrag)
                     : field % 2 ? static_cast<QWidget *>(fld_Name[size_t((field + 1) / 2)])
                                 : static_cast<QWidget *>(fld_Betrag[size_t(field / 2)]);
        w->setFocus();
        return;
    }
    try {
        StoreFeeSettings(FeeSettingsFromInput(input));
    } catch (const WKCfgChangedMeanwhile &) {
        // Read again: the user sees what the other workstation stored.
        ShowError(WKCfgChangedMeanwhile::text());
        ShowFees();
        return;
    } catch (const WKCfgNotStored &e) {
        ShowError(e.text());
        return;
    }
    // The output settings are written only after the fees were stored, so a failed store leaves
    // AppCfg untouched.
    AppCfg().StZFormat = std::uint8_t(fld_StZFormat->WKZeitTyp());
    AppCfg().StZAbs = fld_StZAbs->ZeitAbsolut();
    AppCfg().NameLayout = fld_NameLayout->NameLayout();
    AppCfg().Save();
    accept();
}

void TOLMldStgCfgForm::ShowFees()
{
    const FeeSettings current = CurrentFeeSettings();
    for (size_t i = 1; i <= 5; ++i) {
        fld_Name[i]->setText(current.names[i]);
        fld_Betrag[i]->SetValue(current.prices[i]);
    }
    fld_MietBetrag->SetValue(current.rental);
}
