#pragma once

#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class TDWCurrencyEdit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;

// The fee settings of the competition (names and prices of the five special
// fees, the price of a rented card) and three output settings of the
// program (time format, clock or relative times, name layout). The checks
// are in entries/StartgeldRules.h.
class TOLMldStgCfgForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOLMldStgCfgForm(QWidget *owner);

    void btn_OKClick();

    std::array<QLineEdit *, 6> fld_Name{};        // 1..5
    std::array<TDWCurrencyEdit *, 6> fld_Betrag{}; // 1..5
    QLabel *fld_MietName;                          // the rental's name, set by the owner
    TDWCurrencyEdit *fld_MietBetrag;
    TDWWKZeitTypCombo *fld_StZFormat;
    TDWWKZeitAbsCombo *fld_StZAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QPushButton *btn_OK, *btn_Abbrechen, *btn_Hilfe;

private:
    // The fees of the competition's settings as they are now.
    void ShowFees();
};
