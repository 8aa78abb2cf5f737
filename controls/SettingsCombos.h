#pragma once

#include <QChar>
#include <QFont>

class QComboBox;
class TPXWKCfg;

// Choice lists and fonts of the settings dialogs, filled from the settings
// and texts of the domain.

// "Master" and "Direkt" translated, "Master" selected, with its hint as tool tip.
void FillSIStationCommCombo(QComboBox *combo);
// 'M' for "Direkt", else 'S'.
QChar SIStationCommChar(const QComboBox *combo);
// Selects 'M' ("Direkt") or anything else ("Master") and shows its hint.
void SetSIStationCommCombo(QComboBox *combo, QChar c);

// "cs_None", "cs_SPORTIdent" translated; selects cfg.ChipSystem.
void FillChipSystemCombo(QComboBox *combo, const TPXWKCfg &cfg);
// "zs_None", "zs_SPORTIdent", "zs_AlgeTiming", "zs_MicroGate" translated; selects cfg.TimeTaking.
void FillTimeTakingCombo(QComboBox *combo, const TPXWKCfg &cfg);

void FillStartTypeCombo(QComboBox *combo);
// Items with the stored values "0", "1", "2" as their data.
void FillStartTypeDBCombo(QComboBox *combo);

// Arial, 11 point, variable pitch, no style.
QFont CreateDefaultFont();
// The font dialog on a copy of the font; true and the font changed when confirmed.
bool EditFont(QFont &font);
