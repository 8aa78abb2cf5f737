#pragma once

class QLabel;
class QWidget;
class TDWFieldEXWKZeit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;

// How an entry window writes names and start times: "Namen" with the name
// layout, "Zeitformat" with the time format and the clock-time choice. Both
// entry windows show these boxes above their entries and keep them in the
// program options between sessions.
struct EntryFormatBoxes
{
    // Made as children of panel, each wide enough for its longest entry; the
    // window places them in its own order.
    static EntryFormatBoxes Make(QWidget *panel);

    QLabel *nameLabel = nullptr, *timeLabel = nullptr;
    TDWNameLayoutCombo *nameLayout = nullptr;
    TDWWKZeitTypCombo *timeFormat = nullptr;
    TDWWKZeitAbsCombo *clockTime = nullptr;

    // From and into StZAbs, StZFormat and NameLayout (saving is the caller's).
    void LoadOptions() const;
    void StoreOptions() const;
    // The start field takes the chosen format (its hour form for clock
    // times), the stage's zero time and the clock-time choice.
    void ApplyTo(TDWFieldEXWKZeit *start, int stage) const;
};
