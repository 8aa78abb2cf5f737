/*
 * Builds two labels and three combo boxes for an entry window and passes their choices in two
 * directions: to and from AppCfg, and into a start-time field. Make must run first, because
 * LoadOptions, StoreOptions and ApplyTo work only on the boxes it created. ApplyTo reads the boxes
 * as they are at the moment it is called.
 */
#include "entries/EntryFormats.h"

#include "controls/DWCombo.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "platform/Table.h"

#include <QLabel>

EntryFormatBoxes EntryFormatBoxes::Make(QWidget *panel)
{
    EntryFormatBoxes b;
    b.nameLabel = new QLabel(QStringLiteral("Namen"), panel);
    b.nameLayout = new TDWNameLayoutCombo(panel);
    b.nameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    b.nameLabel->setBuddy(b.nameLayout);
    b.timeLabel = new QLabel(QStringLiteral("Zeitformat"), panel);
    b.timeFormat = new TDWWKZeitTypCombo(panel);
    b.timeFormat->setObjectName(QStringLiteral("fld_StartzeitFormat"));
    b.timeLabel->setBuddy(b.timeFormat);
    b.clockTime = new TDWWKZeitAbsCombo(panel);
    b.clockTime->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    // Each box gets its own size hint plus 24 pixels, so the boxes differ in width and each fits
    // its own entries.
    for (QComboBox *c : std::initializer_list<QComboBox *>{b.nameLayout, b.timeFormat, b.clockTime})
        c->setMinimumWidth(c->sizeHint().width() + 24);
    return b;
}

void EntryFormatBoxes::LoadOptions() const
{
    clockTime->SetZeitAbsolut(AppCfg().StZAbs);
    timeFormat->SetWKZeitTyp(AppCfg().StZFormat);
    nameLayout->SetNameLayout(AppCfg().NameLayout);
}

void EntryFormatBoxes::StoreOptions() const
{
    AppCfg().StZAbs = clockTime->ZeitAbsolut();
    AppCfg().StZFormat = std::uint8_t(timeFormat->WKZeitTyp());
    AppCfg().NameLayout = nameLayout->NameLayout();
}

void EntryFormatBoxes::ApplyTo(TDWFieldEXWKZeit *start, int stage) const
{
    // When clock time is chosen, the time box is brought to an hour format by EnsureHourFormat
    // before its value is read. This step also runs when start is null.
    if (clockTime->ZeitAbsolut())
        timeFormat->EnsureHourFormat();
    if (!start)
        return;
    start->SetWKZeitTyp(timeFormat->WKZeitTyp());
    // Asked at each conversion: another workstation may change the zero
    // time while the window is open.
    start->ZeroTimeNow = [stage] { return WKCfg().StZT[size_t(stage)]; };
    start->Absolute = clockTime->ZeitAbsolut();
}
