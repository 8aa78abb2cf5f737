#pragma once

class QBoxLayout;
class QGroupBox;
class QLabel;
class QString;
class QWidget;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TPXAppCfg;

// The choices of how a list shows times and names: the time format, times
// relative to the zero time or as clock times, and how a name is put
// together, each box with the label it is the buddy of. Lists, live windows
// and time entry windows show them above their rows or in a group of their
// output formats.
struct TOutputChoices
{
    QLabel *FormatLabel = nullptr;
    TDWWKZeitTypCombo *Format = nullptr; // named "fld_RptzeitFormat"
    TDWWKZeitAbsCombo *Clock = nullptr;  // "fld_StartZeitAbs"; none when not asked for
    QLabel *NameLabel = nullptr;
    TDWNameLayoutCombo *Names = nullptr; // "fld_NameLayout"

    // Every box as wide as its longest entry.
    void FitWidths() const;
    // Into a row: the format with its label and the clock, `gap` pixels, the
    // names with their label.
    void AddTo(QBoxLayout *row, int gap = 0) const;
};

// Made on `parent` in the order they take the focus: format, clock, names.
TOutputChoices MakeOutputChoices(QWidget *parent, const QString &formatLabel, const QString &nameLabel,
                                 bool withClock = true);

// The group "Ausgabeformate" of a list window: "Zeitformat" with the clock
// beside it (when asked for), "Namen" below, every box as wide as its
// longest entry. `choices` receives the boxes.
QGroupBox *MakeOutputFormatsBox(QWidget *parent, TOutputChoices &choices, bool withClock);

// Which time format of the program settings a window's format box shows:
// the one of result and finish lists (RptZFormat) or of start lists
// (StZFormat). The clock choice (StZAbs) and the name layout are one for all.
enum class TOutputFormatSetting
{
    Result,
    Start,
};

// The boxes a window has (a missing one is passed as nullptr) set from the
// program settings, and the settings from the boxes. The caller saves the
// settings.
void LoadOutputChoices(const TPXAppCfg &app, TDWWKZeitTypCombo *format, TDWWKZeitAbsCombo *clock,
                       TDWNameLayoutCombo *names, TOutputFormatSetting setting = TOutputFormatSetting::Result);
void SaveOutputChoices(TPXAppCfg &app, const TDWWKZeitTypCombo *format, const TDWWKZeitAbsCombo *clock,
                       const TDWNameLayoutCombo *names, TOutputFormatSetting setting = TOutputFormatSetting::Result);
// SaveOutputChoices into the program settings, which are written at once; a
// settings file that cannot be written keeps the choices it had (a window
// closing is not held up by it).
void StoreOutputChoices(TPXAppCfg &app, const TDWWKZeitTypCombo *format, const TDWWKZeitAbsCombo *clock,
                        const TDWNameLayoutCombo *names);
