/*
 * Creates, lays out, loads and saves the combo boxes that choose a list's time format, clock
 * display and name layout. MakeOutputChoices creates the labelled boxes with fixed object names;
 * MakeOutputFormatsBox places them in a form group, and AddTo places them in a row.
 * LoadOutputChoices and SaveOutputChoices copy values between the boxes and the TPXAppCfg fields,
 * skipping any box passed as nullptr. StoreOutputChoices also writes the settings.
 */
#include "controls/OutputChoices.h"

#include "controls/DWCombo.h"
#include "core/AppCfg.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>

void TOutputChoices::FitWidths() const
{
    // A braced list needs one element type, hence the casts to QComboBox. Each box gets 24 pixels
    // beyond its size hint.
    for (QComboBox *box : {static_cast<QComboBox *>(Format), static_cast<QComboBox *>(Clock),
                           static_cast<QComboBox *>(Names)})
        if (box)
            box->setMinimumWidth(box->sizeHint().width() + 24);
}

void TOutputChoices::AddTo(QBoxLayout *row, int gap) const
{
    row->addWidget(FormatLabel);
    row->addWidget(Format);
    // Only Clock may be missing here; the format and names widgets are added unchecked.
    if (Clock)
        row->addWidget(Clock);
    if (gap > 0)
        row->addSpacing(gap);
    row->addWidget(NameLabel);
    row->addWidget(Names);
}

TOutputChoices MakeOutputChoices(QWidget *parent, const QString &formatLabel, const QString &nameLabel,
                                 bool withClock)
{
    TOutputChoices c;
    c.FormatLabel = new QLabel(formatLabel, parent);
    c.Format = new TDWWKZeitTypCombo(parent);
    c.Format->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    c.FormatLabel->setBuddy(c.Format);
    if (withClock) {
        c.Clock = new TDWWKZeitAbsCombo(parent);
        c.Clock->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    }
    c.NameLabel = new QLabel(nameLabel, parent);
    c.Names = new TDWNameLayoutCombo(parent);
    c.Names->setObjectName(QStringLiteral("fld_NameLayout"));
    c.NameLabel->setBuddy(c.Names);
    return c;
}

QGroupBox *MakeOutputFormatsBox(QWidget *parent, TOutputChoices &choices, bool withClock)
{
    auto *box = new QGroupBox(QStringLiteral("Ausgabeformate"), parent);
    box->setObjectName(QStringLiteral("grp_Ausgabe"));
    auto *form = new QFormLayout(box);
    // The boxes are created with the group as parent and overwrite whatever `choices` held before.
    choices = MakeOutputChoices(box, QStringLiteral("Zeitformat"), QStringLiteral("Namen"), withClock);
    choices.FitWidths();
    // With a clock, the format and clock boxes share one form row through an inner horizontal
    // layout.
    if (choices.Clock) {
        auto *timeRow = new QHBoxLayout;
        timeRow->addWidget(choices.Format);
        timeRow->addWidget(choices.Clock);
        form->addRow(choices.FormatLabel, timeRow);
    } else {
        form->addRow(choices.FormatLabel, choices.Format);
    }
    form->addRow(choices.NameLabel, choices.Names);
    return box;
}

void LoadOutputChoices(const TPXAppCfg &app, TDWWKZeitTypCombo *format, TDWWKZeitAbsCombo *clock,
                       TDWNameLayoutCombo *names, TOutputFormatSetting setting)
{
    if (format)
        format->SetWKZeitTyp(setting == TOutputFormatSetting::Start ? app.StZFormat : app.RptZFormat);
    if (clock)
        clock->SetZeitAbsolut(app.StZAbs);
    if (names)
        names->SetNameLayout(app.NameLayout);
}

void SaveOutputChoices(TPXAppCfg &app, const TDWWKZeitTypCombo *format, const TDWWKZeitAbsCombo *clock,
                       const TDWNameLayoutCombo *names, TOutputFormatSetting setting)
{
    // The conditional yields the chosen field itself, which is then assigned the format narrowed
    // to uint8_t.
    if (format)
        (setting == TOutputFormatSetting::Start ? app.StZFormat : app.RptZFormat) = std::uint8_t(format->WKZeitTyp());
    if (clock)
        app.StZAbs = clock->ZeitAbsolut();
    if (names)
        app.NameLayout = names->NameLayout();
}

void StoreOutputChoices(TPXAppCfg &app, const TDWWKZeitTypCombo *format, const TDWWKZeitAbsCombo *clock,
                        const TDWNameLayoutCombo *names)
{
    // No setting is passed, so this always writes RptZFormat and never StZFormat.
    SaveOutputChoices(app, format, clock, names);
    // A failed write is swallowed. The in-memory settings still hold the new choices.
    try {
        app.Save();
    } catch (const std::exception &) {
    }
}
