/*
 * Builds and runs the dialog where a start list report for one stage is chosen: five report kinds
 * (categories, clubs, single participants, start channels, courses), each with its own panel of
 * selection frame and options, of which one shows at a time. CreateForEtappe must be used to make
 * it, since it opens the tables, binds the stage fields and fills the choices before the dialog is
 * used. The m_creating flag is shared by the constructor, FillSelections and the start place
 * handler, so refilling the combos does not refilter the categories. btn_OKClick checks and
 * accepts the choice, and Selection then reads it back from the widgets and tables.
 */
#include "startlists/PXBerStl.h"

#include "startlists/StlListen.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Used as column, sort index and key field of the category table, so the three places stay in
// step.
const QString KatNrF = QStringLiteral("KatNr");

// A memory table of one integer column; FillSelections gives it one row per configured start box,
// so a setting of 3 gives rows 1, 2 and 3.
TableDef startboxDef()
{
    TableDef def;
    def.name = QStringLiteral("Startbox");
    def.integer(QStringLiteral("Startbox"));
    return def;
}

QGroupBox *group(QWidget *parent, const QString &title) { return new QGroupBox(title, parent); }

// The button goes into the given row, so the call order is the order the choices show in.
QRadioButton *radio(QWidget *parent, QLayout *layout, const QString &text)
{
    auto *rb = new QRadioButton(text, parent);
    layout->addWidget(rb);
    return rb;
}

} // namespace

// The order matters: FillSelections reads the tables that openTables has just opened, and
// m_creating is cleared last, so only later start place changes refilter the categories.
TBereichPXStartlistenForm *TBereichPXStartlistenForm::CreateForEtappe(QWidget *owner, int stage)
{
    auto *form = new TBereichPXStartlistenForm(owner, stage);
    form->openTables(form->ClubDB, [form] { form->bindStageNumbers(); });
    form->FillSelections();
    form->m_creating = false;
    return form;
}

// Every panel is built here, and showPanel decides which one is visible.
TBereichPXStartlistenForm::TBereichPXStartlistenForm(QWidget *owner, int stage)
    : TBereichGruppenForm(owner, "TBereichPXStartlistenForm", stage)
{
    auto *layout = new QVBoxLayout(this);
    auto *type = group(this, QStringLiteral("Berichts-Typ"));
    auto *typeRow = new QHBoxLayout(type);
    rb_TypKat = radio(type, typeRow, QStringLiteral("Kategorien"));
    rb_TypClub = radio(type, typeRow, QStringLiteral("Vereine"));
    rb_TypTeiln = radio(type, typeRow, QStringLiteral("Teilnehmer einzeln"));
    rb_TypStartZ = radio(type, typeRow, QStringLiteral("Startzeiten"));
    rb_TypBahn = radio(type, typeRow, QStringLiteral("Strecken"));
    layout->addWidget(type);

    // Its rows are written by FillSelections, not loaded from the database.
    StartboxDB = newMemoryTable("StartboxDB", startboxDef());

    // Without times only the combo is made, and normal and index are left untouched, which is why
    // the club panel passes throwaway pointers.
    const auto sortGroup = [](QWidget *parent, QRadioButton *&normal, QRadioButton *&index,
                              TDWDBIndexCombobox *&combo, bool withTimes) {
        auto *g = group(parent, QStringLiteral("Teilnehmer sortiert nach"));
        auto *row = new QHBoxLayout(g);
        if (withTimes) {
            normal = radio(g, row, QStringLiteral("Startzeiten"));
            index = radio(g, row, QStringLiteral("Andere:"));
        }
        combo = new TDWDBIndexCombobox(g);
        combo->setToolTip(QStringLiteral("Aktuelle Sortierreihenfolge"));
        row->addWidget(combo, 1);
        return g;
    };

    // --- categories ---
    pnl_Kat = new QWidget(this);
    {
        auto *grid = new QGridLayout(pnl_Kat);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Kat = new TBerAuswFrame(pnl_Kat);
        grid->addWidget(fr_Kat, 0, 0, 4, 1);
        grid->addWidget(sortGroup(pnl_Kat, rb_RptKatNormal, rb_RptKatIndex, fld_RptSubIndexKat, true), 0, 1);
        auto *place = group(pnl_Kat, QStringLiteral("Nur Startplatz"));
        auto *placeRow = new QHBoxLayout(place);
        fld_KatStartPlatz = new QComboBox(place);
        placeRow->addWidget(fld_KatStartPlatz);
        grid->addWidget(place, 1, 1);
        grid->addWidget(makeKatTypGroup(pnl_Kat), 2, 1);
        // Must follow makeKatTypGroup, which creates rb_KatTyp2; after this both names refer to
        // the same button.
        rb_Kattyp2 = rb_KatTyp2;
        grid->setRowStretch(3, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- clubs ---
    pnl_Club = new QWidget(this);
    {
        auto *grid = new QGridLayout(pnl_Club);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Club = new TBerAuswFrame(pnl_Club);
        grid->addWidget(fr_Club, 0, 0, 2, 1);
        // The club sort has no time choice, so these two stay null and are not used.
        QRadioButton *none1 = nullptr, *none2 = nullptr;
        grid->addWidget(sortGroup(pnl_Club, none1, none2, fld_RptSubIndex, false), 0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- single participants ---
    pnl_Teiln = new QWidget(this);
    {
        auto *box = new QVBoxLayout(pnl_Teiln);
        box->setContentsMargins(0, 0, 0, 0);
        fr_Teiln = new TBerAuswFrame(pnl_Teiln);
        box->addWidget(fr_Teiln);
    }
    // --- start channels ---
    pnl_StartZ = new QWidget(this);
    {
        auto *grid = new QGridLayout(pnl_StartZ);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_STartZ = new TBerAuswFrame(pnl_StartZ);
        grid->addWidget(fr_STartZ, 0, 0, 3, 1);
        auto *times = group(pnl_StartZ, QStringLiteral("Nur Startzeiten"));
        auto *timesGrid = new QGridLayout(times);
        fld_StartZVon = new TDWWKZeitEdit(times);
        fld_StartZVon->setObjectName(QStringLiteral("fld_StartZVon"));
        fld_StartZBis = new TDWWKZeitEdit(times);
        fld_StartZBis->setObjectName(QStringLiteral("fld_StartZBis"));
        auto *von = new QLabel(QStringLiteral("von"), times);
        auto *bis = new QLabel(QStringLiteral("bis"), times);
        von->setBuddy(fld_StartZVon);
        bis->setBuddy(fld_StartZBis);
        timesGrid->addWidget(von, 0, 0);
        timesGrid->addWidget(fld_StartZVon, 0, 1);
        timesGrid->addWidget(bis, 1, 0);
        timesGrid->addWidget(fld_StartZBis, 1, 1);
        grid->addWidget(times, 0, 1);
        auto *place = group(pnl_StartZ, QStringLiteral("Nur Startplatz"));
        auto *placeRow = new QHBoxLayout(place);
        fld_StartZStartPlatz = new QComboBox(place);
        placeRow->addWidget(fld_StartZStartPlatz);
        grid->addWidget(place, 1, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- courses ---
    pnl_Bahn = new QWidget(this);
    {
        auto *grid = new QGridLayout(pnl_Bahn);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Bahnen = new TBerAuswFrame(pnl_Bahn);
        grid->addWidget(fr_Bahnen, 0, 0, 2, 1);
        grid->addWidget(sortGroup(pnl_Bahn, rb_RptBahnenNormal, rb_RptBahnenIndex, fld_RptSubIndexBahnen, true), 0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(0, 1);
    }
    // All panels sit in the same slot with equal stretch; showPanel switches between them through
    // this list.
    m_panels = {pnl_Kat, pnl_Club, pnl_Teiln, pnl_StartZ, pnl_Bahn};
    for (QWidget *panel : std::as_const(m_panels))
        layout->addWidget(panel, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));

    bindGroupFrames(42);
    // The start channel frame is bound separately because its rows come from the memory table,
    // with one column that shows the box number.
    bindFrame(fr_STartZ, StartboxDB, {TDWColumn{QStringLiteral("Startbox"), QStringLiteral("Startkanal"), 90}}, {}, {});
    addFrame(fr_STartZ, StartboxDB);
    bindStageFields();

    connect(btn_OK, &QPushButton::clicked, this, &TBereichPXStartlistenForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(rb_TypKat, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_TypKatClick);
    connect(rb_TypClub, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_TypClubClick);
    connect(rb_TypTeiln, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_TypTeilnClick);
    connect(rb_TypStartZ, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_TypStartZClick);
    connect(rb_TypBahn, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_TypBahnClick);
    for (QRadioButton *rb : {rb_RptKatNormal, rb_RptKatIndex})
        connect(rb, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_RptKatNormalClick);
    for (QRadioButton *rb : {rb_RptBahnenNormal, rb_RptBahnenIndex})
        connect(rb, &QRadioButton::clicked, this, &TBereichPXStartlistenForm::rb_RptBahnenNormalClick);
    // FillSelections clears and refills this combo, which fires the signal; the guard keeps those
    // fills from reselecting categories.
    connect(fld_KatStartPlatz, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_creating)
            fld_KatStartPlatzChange();
    });

    // By default the lists sort by start time, so the index combos stay disabled until "Andere" is
    // chosen; the course report is the first shown.
    rb_RptKatNormal->setChecked(true);
    rb_RptBahnenNormal->setChecked(true);
    fld_RptSubIndexKat->setEnabled(false);
    fld_RptSubIndexBahnen->setEnabled(false);
    rb_TypBahn->setChecked(true);
    showPanel(pnl_Bahn);
    resize(640, 480);
    MLTranslateForm(this);
    // The category and course panels never show together: their sort
    // choices share their letters, so the other buttons find free ones.
    for (QRadioButton *rb : {rb_RptKatNormal, rb_RptBahnenNormal})
        rb->setText(QStringLiteral("Start&zeiten"));
    for (QRadioButton *rb : {rb_RptKatIndex, rb_RptBahnenIndex})
        rb->setText(QStringLiteral("&Andere:"));
}

// The start and card columns carry the stage digit, so the participant frame and the sort combos
// show this stage's values.
void TBereichPXStartlistenForm::bindStageFields()
{
    const QString card = QStringLiteral("SIKartenNr") + m_stageDigit;
    bindTeilnFrame({TDWColumn{QStringLiteral("StartNr"), QStringLiteral("Stnr"), 46},
               TDWColumn{QStringLiteral("Start") + m_stageDigit, QStringLiteral("Start"), 70},
               TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 180},
               TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Verein"), 130},
               TDWColumn{KatNrF, QStringLiteral("Kategorie"), 65}, TDWColumn{card, QStringLiteral("Chip-Nr"), CardNoColumnWidth(*fr_Teiln->fld_Ausw)}},
              {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Name"),
               QStringLiteral("Verein"), QStringLiteral("Kategorie"), QStringLiteral("Chip-Nr"),
               QStringLiteral("Verein/Name")},
              {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("ClubIdNr"), KatNrF, card,
               QStringLiteral("ClubNrName")},
              2);
    // Captions and index names pair by position; an empty index name stands for entry order.
    const QStringList kat = {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Name"),
                             QStringLiteral("Chip-Nr"), QStringLiteral("Verein")};
    const QStringList katIndexes = {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), card,
                                    QStringLiteral("ClubNrName")};
    // All three choose the order of the one participant table the group lists use.
    fld_RptSubIndex->SetDataSet(SubTeilnDB);
    // The category and course combos share one list, since both sort participants inside their
    // groups.
    fld_RptSubIndexKat->SetDataSet(SubTeilnDB);
    fld_RptSubIndexBahnen->SetDataSet(SubTeilnDB);
    // Here the fifth caption maps to the ClubIdNr index.
    fld_RptSubIndex->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                   QStringLiteral("Name"), QStringLiteral("Chip-Nr"), QStringLiteral("Club_TIdNr")},
                                  {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), card,
                                   QStringLiteral("ClubIdNr")});
    fld_RptSubIndexKat->SetIndexList(kat, katIndexes);
    fld_RptSubIndexBahnen->SetIndexList(kat, katIndexes);
}

// The card number of the stage without a zero, the start as a time.
void TBereichPXStartlistenForm::bindStageNumbers()
{
    auto *card = new TDWFieldEXInteger(this);
    card->ValidLength = 8;
    card->ShowNull = false;
    card->SetNegativErlaubt(false);
    card->SetField(&TeilnDB->fieldByName(QStringLiteral("SIKartenNr") + m_stageDigit));
    auto *start = new TDWFieldEXWKZeit(this);
    // The object name lets SetTimeFormat find this field later with findChild.
    start->setObjectName(QStringLiteral("StartEX"));
    start->SetField(&TeilnDB->fieldByName(QStringLiteral("Start") + m_stageDigit));
}

// m_creating is saved and restored, so a call during creation leaves it set and a later call
// silences the start place handler only while it runs.
void TBereichPXStartlistenForm::FillSelections()
{
    const bool creating = m_creating;
    m_creating = true;
    // Rebuilt from the current box count each time, so a changed setting shows on the next fill.
    if (StartboxDB->active()) {
        StartboxDB->emptyTable();
        for (int c = 1; c <= WKCfg().DefStartboxes; ++c) {
            StartboxDB->append();
            StartboxDB->setValue(QStringLiteral("Startbox"), c);
            StartboxDB->post();
        }
        StartboxDB->first();
    }
    // The start places in use, sorted as texts, behind "Alle".
    QStringList places;
    // Only values that are set and above zero count, each once, so categories 2, 10, 2, empty and
    // 0 give "2" and "10".
    if (KatDB->active()) {
        const BatchRows rows = KatDB->readBatch({QStringLiteral("StartPlatz") + m_stageDigit});
        for (int r = 0; r < rows.size(); ++r)
            if (!rows.isNull(r, 0) && rows.integer(r, 0) > 0 && !places.contains(QString::number(rows.integer(r, 0))))
                places << QString::number(rows.integer(r, 0));
    }
    // Sorted as text, so "10" comes before "2".
    places.sort();
    for (QComboBox *c : {fld_StartZStartPlatz, fld_KatStartPlatz}) {
        c->clear();
        c->addItem(MLTranslate(QStringLiteral("Alle")));
        c->addItems(places);
        c->setCurrentIndex(0);
    }
    chooseAllRows();
    m_creating = creating;
}

// Stores the display settings and applies them to the time edits and to the start field.
void TBereichPXStartlistenForm::SetTimeFormat(int format, bool clockTime, TWKZeit zeroTime)
{
    m_timeFormat = format;
    m_clockTime = clockTime;
    m_zeroTime = zeroTime;
    // The times kept stay; only their text changes.
    for (TDWWKZeitEdit *edit : {fld_StartZVon, fld_StartZBis}) {
        // The time is read before the format change and written back afterwards, so the same
        // instant is only shown in the new form.
        const TWKZeit t = edit->Time();
        edit->SetWKZeitTyp(format);
        edit->SetAbsolute(clockTime);
        edit->SetZeroTime(zeroTime);
        edit->SetTime(t);
    }
    // Skipped when the start field is not yet made, that is before the tables were opened.
    if (auto *start = findChild<TDWFieldEXWKZeit *>(QStringLiteral("StartEX"))) {
        start->SetWKZeitTyp(format);
        start->Absolute = clockTime;
        start->ZeroTime = zeroTime;
    }
    // Repaints the participant grid so its start column uses the new format.
    fr_Teiln->fld_Ausw->viewport()->update();
}

// The frames are refreshed on every show, so a reopened dialog reflects the current tables.
void TBereichPXStartlistenForm::showEvent(QShowEvent *event)
{
    refreshFrames();
    QDialog::showEvent(event);
}

void TBereichPXStartlistenForm::rb_TypKatClick()
{
    // Checking the button here also makes the handler work when it is called from code.
    rb_TypKat->setChecked(true);
    showPanel(pnl_Kat);
}

void TBereichPXStartlistenForm::rb_TypClubClick()
{
    rb_TypClub->setChecked(true);
    showPanel(pnl_Club);
}

void TBereichPXStartlistenForm::rb_TypTeilnClick()
{
    rb_TypTeiln->setChecked(true);
    showPanel(pnl_Teiln);
}

void TBereichPXStartlistenForm::rb_TypStartZClick()
{
    rb_TypStartZ->setChecked(true);
    showPanel(pnl_StartZ);
}

void TBereichPXStartlistenForm::rb_TypBahnClick()
{
    rb_TypBahn->setChecked(true);
    showPanel(pnl_Bahn);
}

// Both sort buttons connect here; the combo is usable only while "Andere" is checked.
void TBereichPXStartlistenForm::rb_RptKatNormalClick() { fld_RptSubIndexKat->setEnabled(rb_RptKatIndex->isChecked()); }

void TBereichPXStartlistenForm::rb_RptBahnenNormalClick()
{
    fld_RptSubIndexBahnen->setEnabled(rb_RptBahnenIndex->isChecked());
}

void TBereichPXStartlistenForm::fld_KatStartPlatzChange()
{
    // Index 0 is "Alle" and -1 an empty combo; both choose every category.
    if (fld_KatStartPlatz->currentIndex() <= 0) {
        fr_Kat->ChooseRecords(*KatDB, {});
        return;
    }
    // For "3", only categories whose start place for this stage is 3 are chosen; categories
    // without a place are left out.
    const int place = fld_KatStartPlatz->currentText().toInt();
    const QString field = QStringLiteral("StartPlatz") + m_stageDigit;
    fr_Kat->ChooseRecords(*KatDB, [&](const Table &kat) {
        const Field &f = kat.fieldByName(field);
        return !f.isNull() && f.asInteger() == place;
    });
}

// Only the frame on the visible panel is checked, so an empty selection on a hidden panel does not
// block OK.
bool TBereichPXStartlistenForm::CheckSelection()
{
    const std::pair<TBerAuswFrame *, const char *> checks[] = {
        {fr_Club, "Kein Verein ausgewählt"},       {fr_Kat, "Keine Kategorie ausgewählt"},
        {fr_Bahnen, "Keine Bahn ausgewählt"},      {fr_Teiln, "Kein Teilnehmer ausgewählt"},
        {fr_STartZ, "Keine Startbox ausgewählt"}};
    for (const auto &[frame, message] : checks) {
        if (frame->parentWidget()->isVisibleTo(this) && frame->fld_Ausw->SelectedRows().isEmpty()) {
            ShowError(QString::fromUtf8(message));
            return false;
        }
    }
    return true;
}

void TBereichPXStartlistenForm::btn_OKClick()
{
    // The result is reset first, so every early return below leaves the dialog open with no
    // accepted result.
    setResult(0);
    // A time being typed is taken (or refused) before the choice is read.
    for (TDWWKZeitEdit *edit : {fld_StartZVon, fld_StartZBis})
        if (edit->isVisibleTo(this) && !edit->Validate())
            return;
    if (!CheckSelection())
        return;
    // -1 means no start place filter; a place is kept only for the start channel report when an
    // entry other than "Alle" is chosen.
    m_startPlace = -1;
    if (pnl_StartZ->isVisibleTo(this) && fld_StartZStartPlatz->currentIndex() > 0)
        m_startPlace = fld_StartZStartPlatz->currentText().toInt();
    accept();
}

// When no type button is checked, the single participant report is the fallback.
int TBereichPXStartlistenForm::ReportVariant() const
{
    if (rb_TypClub->isChecked())
        return StlListClub;
    if (rb_TypKat->isChecked())
        return StlListKat;
    if (rb_TypBahn->isChecked())
        return StlListBahn;
    if (rb_TypStartZ->isChecked())
        return StlListStarter;
    return StlListTeiln;
}

// Read after the dialog closes; the sort index comes from the participant table, which all three
// sort combos set.
TStlListSelection TBereichPXStartlistenForm::Selection() const
{
    TStlListSelection s;
    s.kind = ReportVariant();
    s.subIndex = SubTeilnDB->indexName();
    switch (s.kind) {
    // Each report takes the key numbers of the chosen rows of its own frame.
    case StlListTeiln: s.teiln = chosenNumbers(fr_Teiln, *TeilnDB, QStringLiteral("IdNr")); break;
    case StlListClub: s.groups = chosenNumbers(fr_Club, *ClubDB, QStringLiteral("ClubNr")); break;
    case StlListKat:
        s.groups = chosenNumbers(fr_Kat, *KatDB, KatNrF);
        s.byIndex = rb_RptKatIndex->isChecked();
        break;
    case StlListBahn:
        s.groups = chosenNumbers(fr_Bahnen, *BahnenDB, QStringLiteral("BahnNr"));
        s.byIndex = rb_RptBahnenIndex->isChecked();
        break;
    case StlListStarter:
        // Times and start place only apply to the start channel report, and byIndex only to the
        // category and course reports.
        s.channels = chosenNumbers(fr_STartZ, *StartboxDB, QStringLiteral("Startbox"));
        s.von = fld_StartZVon->Time();
        s.bis = fld_StartZBis->Time();
        s.startPlace = m_startPlace;
        break;
    default: break;
    }
    return s;
}
