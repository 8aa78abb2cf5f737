/*
 * Shows the runners timed at one chosen point within the watch time, as a live list of
 * TLiveListFormOf. The constructor builds the point choice and the columns. InitForm loads the ini
 * settings and the points and closes the window when there are none. A change of point, of watch
 * time or of the data goes through Rebuild, which stops the timer, empties the rows and caches,
 * makes the reader forget, and runs one pass without highlights. A pass calls ReadSource, where
 * the reader reads the chosen code into m_source, then Pass, where PrewarnPass merges that into
 * RunningDB.
 */
#include "finish/PXZielPrewarn.h"

#include "finish/LiveList.h"

#include "controls/DWCombo.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/Table.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTimer>

namespace {
using F = TPXZielPrewarnForm;
} // namespace

TPXZielPrewarnForm::TPXZielPrewarnForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TLiveListFormOf(owner, mainFormUtil,
                      {F::ColSel, F::ColStartNr, F::ColName, F::ColClub, {F::ColText1, F::ColText2, F::ColText3},
                       F::ColNum1},
                      {})
{
    setWindowTitle(QStringLiteral("Ankündigung"));
    HelpContext = 5120;
    WorkPanel->resize(860, 440);
    QHBoxLayout *top = AddChoiceRow();
    auto *pointLabel = new QLabel(QStringLiteral("&Zeitnahmepunkt"), WorkPanel);
    fld_Posten = new QComboBox(WorkPanel);
    fld_Posten->setObjectName(QStringLiteral("fld_Posten"));
    fld_Posten->setToolTip(QStringLiteral("Zeitnahmepunkt, der angekündigt wird"));
    fld_Posten->setMinimumWidth(200);
    pointLabel->setBuddy(fld_Posten);
    top->addWidget(pointLabel);
    top->addWidget(fld_Posten);
    AddTimeChoices(top);
    top->addStretch();
    constexpr Qt::Alignment Left = Qt::AlignLeft;
    // The headers follow the Column enum, 14 in all, from ColSel to ColNum3.
    AddList({{QStringLiteral("M"), 22, Left}, {QStringLiteral("Stnr"), 44}, {QStringLiteral("Text1"), 70, Left},
             {QStringLiteral("Name"), 180, Left}, {QStringLiteral("Kategorie"), 60, Left},
             {QStringLiteral("Verein"), 150, Left}, {QStringLiteral("Uhrzeit"), 80}, {QStringLiteral("Zeit"), 70},
             {QStringLiteral("Zeitnahmepunkt"), 160, Left}, {QStringLiteral("Text2"), 70, Left},
             {QStringLiteral("Text3"), 70, Left}, {QStringLiteral("Num1"), 50}, {QStringLiteral("Num2"), 50},
             {QStringLiteral("Num3"), 50}});

    miSetWatchTime = miOptions->addAction(QStringLiteral("Zeitraum"));
    miSetWatchTime->setObjectName(QStringLiteral("miSetWatchTime"));
    // Both handlers run through Guarded.
    connect(miSetWatchTime, &QAction::triggered, this, Guarded([this] { miSetWatchTimeClick(); }));
    connect(fld_Posten, &QComboBox::activated, this, Guarded([this] { fld_PostenClick(); }));
}

TPXZielPrewarnForm::~TPXZielPrewarnForm() = default;

// ---------------------------------------------------------------------------
// Tables and settings

void TPXZielPrewarnForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 5120;
    if (!LoadPrewarnSettings()) {
        ShowError(QStringLiteral("Keine Zeitnahmepunkte definiert"));
        m_reader.reset();
        // The close is queued, so it happens after InitForm has returned.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    InitListChoices();
    UpdateCaption();
    fld_PostenClick();
}

bool TPXZielPrewarnForm::LoadPrewarnSettings()
{
    const IniFile ini(AppCfg().IniName);
    // Without stored settings the point is -1, the interval 5000 and the watch time 30 minutes.
    Control = ini.ReadInteger(SettingsSection(), QStringLiteral("Control"), -1);
    UpdateInterval = ini.ReadInteger(SettingsSection(), QStringLiteral("UpdateInterval"), 5000);
    WatchTime = ini.ReadInteger(SettingsSection(), QStringLiteral("WatchTime"), 30);
    fld_Posten->clear();
    try {
        for (const TPrewarnPoint &p : PrewarnPoints(WKDaten().WKDatabase()))
            fld_Posten->addItem(p.Text, p.CodeNr);
    } catch (const DatabaseError &e) {
        // A database error is shown in the status line and leaves the choice empty, so the method
        // returns false.
        SetStatusText(e.message());
    }
    int at = fld_Posten->findData(Control);
    if (at < 0) {
        // A stored code that is no longer offered falls back to the first point. For example,
        // stored 31 with points 40 and 45 gives index 0 and Control 40; with no points the index
        // and Control are both -1.
        at = fld_Posten->count() > 0 ? 0 : -1;
        Control = at < 0 ? -1 : fld_Posten->itemData(at).toInt();
    }
    fld_Posten->setCurrentIndex(at);
    return fld_Posten->count() > 0;
}

void TPXZielPrewarnForm::StoreListSettings()
{
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(SettingsSection(), QStringLiteral("Control"), Control);
    ini.WriteInteger(SettingsSection(), QStringLiteral("UpdateInterval"), UpdateInterval);
    ini.WriteInteger(SettingsSection(), QStringLiteral("WatchTime"), WatchTime);
    ini.UpdateFile();
}

// The caption names the point only for codes above 0.
QString TPXZielPrewarnForm::CaptionChoice() const { return Control > 0 ? fld_Posten->currentText() : QString(); }

// ---------------------------------------------------------------------------
// The list

QString TPXZielPrewarnForm::CellText(const TPrewarnRow &row, int column) const
{
    switch (column) {
    // Category texts are cached by KatNr; Rebuild clears the cache.
    case ColKat: return CachedText(m_katTexts, row.KatNr, QStringLiteral("Kat"), KatKurzByNr);
    case ColUhrzeit: return FormatZeit(row.SIZiel);
    case ColZeit: return WKZeitToStr(row.SIZeit, fld_RptzeitFormat->WKZeitTyp());
    case ColBez: return row.Bez;
    default: return {};
    }
}

bool TPXZielPrewarnForm::RowHighlighted(size_t at, int column) const
{
    // Only the name and time columns are highlighted, and only for rows whose SelTime is 0.
    return RunningDB[at].SelTime == 0 && (column == ColName || column == ColZeit || column == ColUhrzeit);
}

// A marked row is hidden until the list is rebuilt.
bool TPXZielPrewarnForm::RowListed(size_t at) const { return PrewarnRowShown(RunningDB[at]); }

void TPXZielPrewarnForm::ReadSource() { m_reader->Read(Control, m_source); }

void TPXZielPrewarnForm::Pass(TWKZeit now, bool highlight)
{
    PrewarnPass(RunningDB, m_source, Control, now, WatchTime, highlight);
}

void TPXZielPrewarnForm::Rebuild()
{
    RunningTimer->stop();
    ClearShown();
    RunningDB.clear();
    m_clubTexts.clear();
    m_katTexts.clear();
    if (m_reader)
        m_reader->Forget();
    UpdateActions();
    // Highlights are suppressed for the pass that refills the list, so the rows it brings back are
    // not marked as new.
    m_suppressHighlights = true;
    RunningTimerTimer();
}

// ---------------------------------------------------------------------------
// User actions: each one runs between passes

void TPXZielPrewarnForm::fld_PostenClick()
{
    RunningTimer->stop();
    const QVariant code = fld_Posten->currentData();
    // With no item selected, Control becomes -1.
    Control = code.isValid() ? code.toInt() : -1;
    RetitleWindow();
    Rebuild();
}

void TPXZielPrewarnForm::RefreshData()
{
    TChildForm::RefreshData();
    Rebuild();
}

void TPXZielPrewarnForm::miSetWatchTimeClick()
{
    RunningTimer->stop();
    TNummernForm dialog(this, WatchTime, QStringLiteral("Zeitraum rückwärts (min)"), QStringLiteral("Zeitraum"));
    // A cancelled dialog keeps the watch time but still rebuilds the list.
    if (dialog.exec() == QDialog::Accepted) {
        WatchTime = dialog.Value();
        StoreListSettings();
    }
    Rebuild();
}
