/*
 * Lets the user choose what a results report covers: the grouping (categories, clubs, single
 * participants, courses, extended clubs, press or nations), the rows of that grouping, how many
 * participants, which standing and which layout. The constructor builds one panel per grouping,
 * and the type radios switch between them through showPanel. CreateForEtappe must run
 * construction, table opening and initialise in that order. btn_OKClick checks only the panel that
 * shows, writes the count and standing back to AppCfg, and then accepts. Afterwards the caller
 * reads the choice through Group, the Selected lists, LeadersPerKat, ParticipantOrder and
 * WithDisciplines.
 */
#include "finish/PXBerErg.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"

#include <QCollator>
#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

const QString KatNrF = QStringLiteral("KatNr");
const QString ClubNrF = QStringLiteral("ClubNr");
const QString NatF = QStringLiteral("Nat");
// Category number whose participants the constructor filters out of TeilnDB, together with
// participants whose ClubNr is 0.
constexpr int ReserveKat = 11000;
// Highest discipline number checkCounts accepts; btn_OKClick also clamps the stored standing to
// 0..10.
constexpr int MaxDisciplines = 10;

// Layout of the memory table that fillNations fills: a single string field Nat of width 10, one
// row per nation.
TableDef nationsDef()
{
    TableDef def;
    def.name = QStringLiteral("MemNatDB");
    def.str(NatF, 10);
    return def;
}

// Creates the radio, gives it an object name and adds it to the layout; the caller keeps the
// returned pointer.
QRadioButton *radio(QWidget *parent, QLayout *layout, const QString &text, const char *name)
{
    auto *rb = new QRadioButton(text, parent);
    rb->setObjectName(QLatin1String(name));
    layout->addWidget(rb);
    return rb;
}

// The typing limit caps how many digits can be entered, e.g. 4 allows up to 9999; the width stays
// at 60 whatever the limit.
TDWIntegerEdit *numberEdit(QWidget *parent, const char *name, int digits)
{
    auto *edit = new TDWIntegerEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setTypingLimit(digits);
    edit->setMaximumWidth(60);
    return edit;
}

// "Wieviele Teilnehmer?": everybody, only the ranked, or the first n places.
QGroupBox *countGroup(QWidget *parent, QRadioButton *&alle, QRadioButton *&gewertet, QRadioButton *&erste,
                      TDWIntegerEdit *&count, const char *countName, const QString &per)
{
    // The three radios sit in one column spanning rows 0 to 2. The count edit and its label sit on
    // row 2 beside "Nur die ersten", and column 3 stretches to keep them on the left. The pointers
    // come back through the reference parameters, so the caller's members are set.
    auto *g = new QGroupBox(QStringLiteral("Wieviele Teilnehmer?"), parent);
    auto *grid = new QGridLayout(g);
    auto *column = new QVBoxLayout;
    alle = radio(g, column, QStringLiteral("Alle"), "rb_Alle");
    gewertet = radio(g, column, QStringLiteral("Nur gewertete"), "rb_Gewertet");
    erste = radio(g, column, QStringLiteral("Nur die ersten"), "rb_Erste");
    grid->addLayout(column, 0, 0, 3, 1);
    count = numberEdit(g, countName, 4);
    grid->addWidget(count, 2, 1);
    grid->addWidget(new QLabel(per, g), 2, 2);
    grid->setColumnStretch(3, 1);
    return g;
}

// "Welcher Zwischenstand?": the overall result or the standing after a discipline.
QGroupBox *standingGroup(QWidget *parent, QRadioButton *&alle, QRadioButton *&ausw, TDWIntegerEdit *&number,
                         const char *numberName)
{
    // The discipline number edit takes two digits and sits on the same row as "nach Disziplin
    // Nr."; column 2 stretches so both stay left.
    auto *g = new QGroupBox(QStringLiteral("Welcher Zwischenstand?"), parent);
    auto *grid = new QGridLayout(g);
    alle = new QRadioButton(QStringLiteral("Gesamtergebnis"), g);
    ausw = new QRadioButton(QStringLiteral("nach Disziplin Nr."), g);
    number = numberEdit(g, numberName, 2);
    grid->addWidget(alle, 0, 0);
    grid->addWidget(ausw, 1, 0);
    grid->addWidget(number, 1, 1);
    grid->setColumnStretch(2, 1);
    return g;
}

// "In jeder Kategorie mit ausgeben": the first n of each category.
QGroupBox *leadersGroup(QWidget *parent, TDWIntegerEdit *&count, const char *countName)
{
    // The label is made the count edit's buddy, so it refers to that edit; the tooltip explains
    // that 1 means only the winners.
    auto *g = new QGroupBox(QStringLiteral("In jeder Kategorie mit ausgeben"), parent);
    auto *row = new QHBoxLayout(g);
    count = numberEdit(g, countName, 4);
    count->setToolTip(QStringLiteral("1 = nur die Sieger"));
    auto *label = new QLabel(QStringLiteral("Die ersten"), g);
    label->setBuddy(count);
    row->addWidget(label);
    row->addWidget(count);
    row->addStretch(1);
    return g;
}

} // namespace

// Order matters: construction builds the widgets and binds the frames, and initialise needs the
// tables open, because fillNations does nothing while ClubDB is inactive. m_creating is cleared
// only after all of this.
TBereichPXErgebnisForm *TBereichPXErgebnisForm::CreateForEtappe(QWidget *owner, int stage)
{
    auto *form = new TBereichPXErgebnisForm(owner, stage);
    form->openTables(form->RefClubDB);
    form->initialise();
    form->m_creating = false;
    return form;
}

TBereichPXErgebnisForm::TBereichPXErgebnisForm(QWidget *owner, int stage)
    : TBereichGruppenForm(owner, "TBereichPXErgebnisForm", stage)
{
    auto *layout = new QVBoxLayout(this);
    grp_Typ = new QGroupBox(QStringLiteral("Berichts-Typ"), this);
    grp_Typ->setObjectName(QStringLiteral("grp_Typ"));
    {
        auto *grid = new QGridLayout(grp_Typ);
        // Places each type radio at a row and column of the two-row type grid and names it.
        const auto typ = [this, grid](const QString &text, const char *name, int row, int column) {
            auto *rb = new QRadioButton(text, grp_Typ);
            rb->setObjectName(QLatin1String(name));
            grid->addWidget(rb, row, column);
            return rb;
        };
        rb_TypKat = typ(QStringLiteral("Kategorien"), "rb_TypKat", 0, 0);
        rb_TypClub = typ(QStringLiteral("Vereine"), "rb_TypClub", 0, 1);
        rb_TypTeiln = typ(QStringLiteral("Teilnehmer einzeln"), "rb_TypTeiln", 0, 2);
        rb_TypBahn = typ(QStringLiteral("Strecken"), "rb_TypBahn", 0, 3);
        rb_TypClubExtEinzeln = typ(QStringLiteral("Vereine (erweitert)"), "rb_TypClubExtEinzeln", 1, 0);
        rb_TypClubExtZusammen = typ(QStringLiteral("Presse"), "rb_TypClubExtZusammen", 1, 1);
        rb_TypNat = typ(QStringLiteral("Presse (Nationen)"), "rb_TypNat", 1, 2);
    }
    layout->addWidget(grp_Typ);

    RefClubDB = newTable("RefClubDB", QStringLiteral("Club"));
    // A memory table with no stored data; fillNations rebuilds its rows from ClubDB.
    MemNatDB = newMemoryTable("MemNatDB", nationsDef());
    // Nor are the vacant places in any list.
    TeilnDB->setFilter({FilterCondition{KatNrF, ReserveKat, FilterCondition::NotEqual},
                        FilterCondition{ClubNrF, 0, FilterCondition::NotEqual}});

    // --- categories ---
    pn_Kat = new QWidget(this);
    pn_Kat->setObjectName(QStringLiteral("pn_Kat"));
    {
        auto *grid = new QGridLayout(pn_Kat);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Kat = new TBerAuswFrame(pn_Kat);
        // The selection frame spans all four rows of column 0; row 3 takes the spare height, so
        // the three groups stay at the top of column 1.
        grid->addWidget(fr_Kat, 0, 0, 4, 1);
        grp_KatTyp = makeKatTypGroup(pn_Kat);
        grid->addWidget(grp_KatTyp, 0, 1);
        grp_KatAnz = countGroup(pn_Kat, rb_KatAlle, rb_KatGewertet, rb_KatErste, fld_DrErgAnzKat, "fld_DrErgAnzKat",
                                QStringLiteral("pro Kategorie"));
        grid->addWidget(grp_KatAnz, 1, 1);
        grp_KatTbNr = standingGroup(pn_Kat, rb_KatTbNrAlle, rb_KatTbNrAusw, fld_PXTbNrAusw, "fld_PXTbNrAusw");
        grid->addWidget(grp_KatTbNr, 2, 1);
        grid->setRowStretch(3, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- clubs ---
    pn_Club = new QWidget(this);
    pn_Club->setObjectName(QStringLiteral("pn_Club"));
    {
        auto *grid = new QGridLayout(pn_Club);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Club = new TBerAuswFrame(pn_Club);
        grid->addWidget(fr_Club, 0, 0, 3, 1);
        grp_ClubSort = new QGroupBox(QStringLiteral("Teilnehmer sortiert nach"), pn_Club);
        auto *row = new QHBoxLayout(grp_ClubSort);
        fld_RptSubIndex = new TDWDBIndexCombobox(grp_ClubSort);
        fld_RptSubIndex->setObjectName(QStringLiteral("fld_RptSubIndex"));
        fld_RptSubIndex->setToolTip(QStringLiteral("Aktuelle Sortierreihenfolge"));
        row->addWidget(fld_RptSubIndex, 1);
        grid->addWidget(grp_ClubSort, 0, 1);
        // Only the extended club and press types show this group; showClubPanel swaps it with the
        // sort group.
        grp_ClubExt = leadersGroup(pn_Club, fld_ClubExtAnzKat, "fld_ClubExtAnzKat");
        grid->addWidget(grp_ClubExt, 1, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- nations ---
    pn_Nat = new QWidget(this);
    pn_Nat->setObjectName(QStringLiteral("pn_Nat"));
    {
        auto *grid = new QGridLayout(pn_Nat);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Nat = new TBerAuswFrame(pn_Nat);
        grid->addWidget(fr_Nat, 0, 0, 2, 1);
        grid->addWidget(leadersGroup(pn_Nat, fld_NatAnzKat, "fld_NatAnzKat"), 0, 1);
        grid->setRowStretch(1, 1);
        grid->setColumnStretch(0, 1);
    }
    // --- single participants ---
    fr_Teiln = new TBerAuswFrame(this);
    // --- courses ---
    pn_Bahnen = new QWidget(this);
    pn_Bahnen->setObjectName(QStringLiteral("pn_Bahnen"));
    {
        auto *grid = new QGridLayout(pn_Bahnen);
        grid->setContentsMargins(0, 0, 0, 0);
        fr_Bahnen = new TBerAuswFrame(pn_Bahnen);
        grid->addWidget(fr_Bahnen, 0, 0, 3, 1);
        grp_BahnAnz = countGroup(pn_Bahnen, rb_BahnAlle, rb_BahnGewertet, rb_BahnErste, fld_DrERgAnzBahn,
                                 "fld_DrERgAnzBahn", QStringLiteral("pro Strecke"));
        grid->addWidget(grp_BahnAnz, 0, 1);
        grp_BahnTbNr = standingGroup(pn_Bahnen, rb_BahnTbNrAlle, rb_BahnTbNrAusw, fld_PXTbNrAuswBAhn,
                                     "fld_PXTbNrAuswBAhn");
        grid->addWidget(grp_BahnTbNr, 1, 1);
        grid->setRowStretch(2, 1);
        grid->setColumnStretch(0, 1);
    }
    // All five panels are kept in m_panels and added with stretch 1; the type handlers decide
    // which one shows.
    m_panels = {pn_Kat, pn_Club, pn_Nat, fr_Teiln, pn_Bahnen};
    for (QWidget *panel : std::as_const(m_panels))
        layout->addWidget(panel, 1);

    grp_Layout = new QGroupBox(QStringLiteral("Layout"), this);
    grp_Layout->setObjectName(QStringLiteral("grp_Layout"));
    {
        auto *row = new QHBoxLayout(grp_Layout);
        rb_LayoutEinfach = radio(grp_Layout, row, QStringLiteral("Einfach"), "rb_LayoutEinfach");
        rb_LayoutDisziplinen = radio(grp_Layout, row, QStringLiteral("Mit Disziplinen"), "rb_LayoutDisziplinen");
        row->addStretch(1);
    }
    layout->addWidget(grp_Layout);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));

    bindGroupFrames(50);
    // The nation frame lists MemNatDB with a single column, so its rows are the deduplicated
    // nations.
    bindFrame(fr_Nat, MemNatDB, {TDWColumn{NatF, QStringLiteral("Nation"), 120}}, {}, {});
    addFrame(fr_Nat, MemNatDB);
    // The captions and the index field names pair up by position: "Eingabereihenfolge" goes with
    // an empty index name, "Startnr." with StartNr and "Verein" with ClubIdNr.
    bindTeilnFrame({TDWColumn{QStringLiteral("StartNr"), QStringLiteral("Stnr"), 46},
               TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 180},
               TDWColumn{ClubNrF, QStringLiteral("Verein"), 130}, TDWColumn{KatNrF, QStringLiteral("Kategorie"), 65},
               TDWColumn{QStringLiteral("ClubIdNr"), QStringLiteral("Vereins-Id"), 60}},
              {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Name"),
               QStringLiteral("Verein"), QStringLiteral("Kategorie"), QStringLiteral("Verein/Name")},
              {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("ClubIdNr"), KatNrF,
               QStringLiteral("ClubNrName")},
              1);
    // The sort chosen here sets SubTeilnDB's index, which ParticipantOrder later reports to the
    // caller.
    fld_RptSubIndex->SetDataSet(SubTeilnDB);
    fld_RptSubIndex->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                   QStringLiteral("Name"), MLTranslate(QStringLiteral("Club_TIdNr"))},
                                  {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"),
                                   QStringLiteral("ClubIdNr")});

    connect(btn_OK, &QPushButton::clicked, this, &TBereichPXErgebnisForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Maps each type radio to its handler, and one loop connects them all.
    const std::pair<QRadioButton *, void (TBereichPXErgebnisForm::*)()> types[] = {
        {rb_TypKat, &TBereichPXErgebnisForm::rb_TypKatClick},
        {rb_TypClub, &TBereichPXErgebnisForm::rb_TypClubClick},
        {rb_TypTeiln, &TBereichPXErgebnisForm::rb_TypTeilnClick},
        {rb_TypBahn, &TBereichPXErgebnisForm::rb_TypBahnClick},
        {rb_TypClubExtEinzeln, &TBereichPXErgebnisForm::rb_TypClubExtEinzelnClick},
        {rb_TypClubExtZusammen, &TBereichPXErgebnisForm::rb_TypClubExtZusammenClick},
        {rb_TypNat, &TBereichPXErgebnisForm::rb_TypNatClick}};
    for (const auto &[rb, handler] : types)
        connect(rb, &QRadioButton::clicked, this, handler);
    // Both count groups share one handler, which enables each count edit from its own "Nur die
    // ersten" radio.
    for (QRadioButton *rb : {rb_KatAlle, rb_KatGewertet, rb_KatErste, rb_BahnAlle, rb_BahnGewertet, rb_BahnErste})
        connect(rb, &QRadioButton::clicked, this, &TBereichPXErgebnisForm::rb_AnzahlClick);
    for (QRadioButton *rb : {rb_KatTbNrAlle, rb_KatTbNrAusw, rb_BahnTbNrAlle, rb_BahnTbNrAusw})
        connect(rb, &QRadioButton::clicked, this, &TBereichPXErgebnisForm::rb_TbNrClick);

    // The designed state.
    rb_TypKat->setChecked(true);
    // Matches the checked category type, so the dialog opens on the category panel until
    // initialise or showEvent changes it.
    showPanel(pn_Kat);
    rb_KatTbNrAlle->setChecked(true);
    rb_BahnTbNrAlle->setChecked(true);
    rb_LayoutEinfach->setChecked(true);
    resize(680, 500);
    // Translation runs before the mnemonics are added, so the letters are looked up in the
    // translated texts.
    MLTranslateForm(this);
    // More buttons than letters: the category and course panels never show
    // together, nor do two frames, so their twins share a letter.
    const auto pin = [](QAbstractButton *b, const QString &letters) {
        // For each candidate letter in turn, this finds its first case-insensitive match in the
        // text and puts '&' before it. Example: "Nur gewertete" with "w" becomes "Nur ge&wertete".
        // If none of the letters occur, the text stays unchanged.
        const QString text = b->text();
        qsizetype at = -1;
        for (const QChar c : letters)
            if ((at = text.indexOf(c, 0, Qt::CaseInsensitive)) >= 0)
                break;
        if (at >= 0)
            b->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
    };
    // Each entry gives one letter, so pin takes the first match of that letter or nothing. The
    // twins of the category and course panels, and the "l" of every frame, repeat a letter.
    const std::pair<QAbstractButton *, const char *> letters[] = {
        {rb_TypKat, "k"},       {rb_TypClub, "v"},       {rb_TypTeiln, "t"},           {rb_TypBahn, "s"},
        {rb_TypClubExtEinzeln, "e"}, {rb_TypClubExtZusammen, "p"}, {rb_TypNat, "n"},  {rb_KatTyp1, "1"},
        {rb_KatTyp2, "2"},      {rb_KatAlle, "a"},       {rb_BahnAlle, "a"},           {rb_KatGewertet, "w"},
        {rb_BahnGewertet, "w"}, {rb_KatErste, "d"},      {rb_BahnErste, "d"},          {rb_KatTbNrAlle, "g"},
        {rb_BahnTbNrAlle, "g"}, {rb_KatTbNrAusw, "c"},   {rb_BahnTbNrAusw, "c"},       {rb_LayoutEinfach, "f"},
        {rb_LayoutDisziplinen, "m"}, {btn_OK, "o"},      {btn_Abbrechen, "b"},         {btn_Hilfe, "h"},
        {fr_Kat->btn_Alles, "l"}, {fr_Club->btn_Alles, "l"}, {fr_Nat->btn_Alles, "l"}, {fr_Teiln->btn_Alles, "l"},
        {fr_Bahnen->btn_Alles, "l"}};
    for (const auto &[button, letter] : letters)
        pin(button, QLatin1String(letter));
}

// The leader counts always start at 1 instead of coming from the settings.
void TBereichPXErgebnisForm::initialise()
{
    takeSettings();
    for (TDWIntegerEdit *edit : {fld_ClubExtAnzKat, fld_NatAnzKat})
        edit->SetValue(1);
    fillNations();
    chooseAllRows();
}

// ResultType, ResultNum and SelDiscipline as the settings hold them.
void TBereichPXErgebnisForm::takeSettings()
{
    // ResultType 1 selects "Nur gewertete", 2 selects "Nur die ersten" and any other value selects
    // "Alle". Both panels get the same choice, so switching between categories and courses shows
    // the same values. Example: ResultType 2 with ResultNum 3 checks "Nur die ersten" with 3
    // editable in both panels.
    const int type = AppCfg().ResultType;
    for (const auto &[alle, gewertet, erste, count] :
         {std::tuple{rb_KatAlle, rb_KatGewertet, rb_KatErste, fld_DrErgAnzKat},
          std::tuple{rb_BahnAlle, rb_BahnGewertet, rb_BahnErste, fld_DrERgAnzBahn}}) {
        (type == 1 ? gewertet : type == 2 ? erste : alle)->setChecked(true);
        count->SetValue(AppCfg().ResultNum);
        // The count can be edited only when "Nur die ersten" is the choice, which is the same rule
        // rb_AnzahlClick enforces later.
        count->setEnabled(type == 2);
    }
    // 0 means the overall result and leaves the number disabled at 0; any other value, e.g. 4,
    // checks "nach Disziplin Nr." with 4.
    const int d = AppCfg().SelDiscipline;
    for (const auto &[alle, ausw, number] : {std::tuple{rb_KatTbNrAlle, rb_KatTbNrAusw, fld_PXTbNrAusw},
                                             std::tuple{rb_BahnTbNrAlle, rb_BahnTbNrAusw, fld_PXTbNrAuswBAhn}}) {
        (d == 0 ? alle : ausw)->setChecked(true);
        number->SetValue(d);
        number->setEnabled(d != 0);
    }
}

void TBereichPXErgebnisForm::fillNations()
{
    // Without both tables open the nation list keeps its old rows.
    if (!MemNatDB->active() || !ClubDB->active())
        return;
    // Each nation once, blanks around it ignored; clubs without one add none.
    QStringList nations;
    // Reads only the Nat column of every club in one batch.
    const BatchRows rows = ClubDB->readBatch({NatF});
    for (int r = 0; r < rows.size(); ++r) {
        const QString nat = rows.text(r, 0).trimmed();
        if (!nat.isEmpty() && !nations.contains(nat))
            nations << nat;
    }
    // Sorts with German collation, so the order follows the locale rather than raw character
    // codes. Example: clubs with " AUT", "GER" and "AUT" give the rows AUT and GER.
    QCollator order(QLocale(QLocale::German, QLocale::Germany));
    std::sort(nations.begin(), nations.end(), order);
    // The table is emptied before refilling, so calling this again leaves no duplicates.
    MemNatDB->emptyTable();
    for (const QString &nat : nations) {
        MemNatDB->append();
        MemNatDB->setValue(NatF, nat);
        MemNatDB->post();
    }
    // Leaves the cursor on the first nation.
    MemNatDB->first();
}

void TBereichPXErgebnisForm::showEvent(QShowEvent *event)
{
    // Refreshes the frames first; the type check then reads the radios' current visibility and
    // enabled state.
    refreshFrames();
    // A grouping the list does not offer gives way to the categories.
    bool shown = false;
    // The checked type counts only if its radio is visible and enabled.
    for (const auto &[rb, panel] : typePanels())
        if (rb->isChecked() && !rb->isHidden() && rb->isEnabled())
            shown = true;
    // Clicking the checked radio again runs its handler, so the matching panel shows. Otherwise
    // the categories take over through a direct call to rb_TypKatClick.
    if (shown) {
        for (const auto &[rb, panel] : typePanels())
            if (rb->isChecked())
                rb->click();
    } else {
        rb_TypKatClick();
    }
    // A layout option that is disabled cannot stay chosen, so the simple layout takes over.
    if (!rb_LayoutDisziplinen->isEnabled())
        rb_LayoutEinfach->setChecked(true);
    QDialog::showEvent(event);
}

// The plain club, extended club and press types all map to pn_Club; showEvent uses this list only
// to find the checked radio.
QList<std::pair<QRadioButton *, QWidget *>> TBereichPXErgebnisForm::typePanels() const
{
    return {{rb_TypKat, pn_Kat},         {rb_TypClub, pn_Club},           {rb_TypTeiln, fr_Teiln},
            {rb_TypBahn, pn_Bahnen},     {rb_TypClubExtEinzeln, pn_Club}, {rb_TypClubExtZusammen, pn_Club},
            {rb_TypNat, pn_Nat}};
}

// The plain club list offers the participant sort; the extended and press types show the
// per-category leader count instead.
void TBereichPXErgebnisForm::showClubPanel(bool sorted)
{
    showPanel(pn_Club);
    grp_ClubSort->setVisible(sorted);
    grp_ClubExt->setVisible(!sorted);
}

void TBereichPXErgebnisForm::rb_TypKatClick()
{
    // Checks its own radio first, so the handler also works when called directly, as showEvent's
    // fallback does.
    rb_TypKat->setChecked(true);
    showPanel(pn_Kat);
}

void TBereichPXErgebnisForm::rb_TypClubClick()
{
    rb_TypClub->setChecked(true);
    showClubPanel(true);
}

void TBereichPXErgebnisForm::rb_TypClubExtEinzelnClick()
{
    rb_TypClubExtEinzeln->setChecked(true);
    showClubPanel(false);
}

void TBereichPXErgebnisForm::rb_TypClubExtZusammenClick()
{
    rb_TypClubExtZusammen->setChecked(true);
    showClubPanel(false);
}

void TBereichPXErgebnisForm::rb_TypNatClick()
{
    rb_TypNat->setChecked(true);
    showPanel(pn_Nat);
}

void TBereichPXErgebnisForm::rb_TypTeilnClick()
{
    rb_TypTeiln->setChecked(true);
    showPanel(fr_Teiln);
}

void TBereichPXErgebnisForm::rb_TypBahnClick()
{
    rb_TypBahn->setChecked(true);
    showPanel(pn_Bahnen);
}

void TBereichPXErgebnisForm::rb_AnzahlClick()
{
    // Runs for both panels, since either panel's count radios trigger it.
    for (const auto &[erste, count] : {std::pair{rb_KatErste, fld_DrErgAnzKat}, std::pair{rb_BahnErste, fld_DrERgAnzBahn}}) {
        const bool was = count->isEnabled();
        count->setEnabled(erste->isChecked());
        // Focus moves only when the edit changes from disabled to enabled while it can be seen.
        // Re-clicking "Nur die ersten" keeps the focus where it is, and the hidden panel's edit
        // never takes it.
        if (!was && erste->isChecked() && isVisible() && count->isVisible())
            count->setFocus();
    }
}

void TBereichPXErgebnisForm::rb_TbNrClick()
{
    // Each discipline number is editable only while its panel's "nach Disziplin Nr." is checked.
    fld_PXTbNrAusw->setEnabled(rb_KatTbNrAusw->isChecked());
    fld_PXTbNrAuswBAhn->setEnabled(rb_BahnTbNrAusw->isChecked());
}

bool TBereichPXErgebnisForm::refuse(const QString &text, QWidget *field)
{
    // Always returns false, so callers can return its result as a refusal; a null field leaves the
    // focus where it is.
    ShowError(text);
    if (field)
        field->setFocus();
    return false;
}

bool TBereichPXErgebnisForm::checkCounts(QRadioButton *erste, TDWIntegerEdit *count, QGroupBox *tbNr,
                                         QRadioButton *tbNrAusw, TDWIntegerEdit *discipline)
{
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    // An empty count is refused only when "Nur die ersten" is chosen and the edit is enabled.
    if (erste->isChecked() && count->isEnabled() && count->text().trimmed().isEmpty())
        return refuse(incomplete, count);
    // The discipline is checked only when the standing group would show and "nach Disziplin Nr."
    // is chosen. Example: 12 is refused with the ten-discipline message; an empty field is refused
    // as incomplete.
    if (tbNr->isVisibleTo(this) && tbNrAusw->isChecked()) {
        if (discipline->text().trimmed().isEmpty())
            return refuse(incomplete, discipline);
        if (discipline->Value() > MaxDisciplines)
            return refuse(QStringLiteral("Es sind max. 10 Disziplinen erlaubt."), discipline);
    }
    return true;
}

void TBereichPXErgebnisForm::btn_OKClick()
{
    // Resets the result before any check, so every early return below leaves the dialog open.
    setResult(0);
    // A number being typed is taken (or refused) before the choice is read.
    for (TDWIntegerEdit *edit : findChildren<TDWIntegerEdit *>())
        if (edit->isVisibleTo(this) && edit->isEnabled() && !edit->Validate()) {
            edit->setFocus();
            return;
        }
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    // Covers all three club types; only the extended and press types also need a leader count
    // above 0.
    if (pn_Club->isVisibleTo(this)) {
        if (fr_Club->fld_Ausw->SelectedRows().isEmpty())
            return void(refuse(QStringLiteral("Kein Verein ausgewählt")));
        if ((rb_TypClubExtEinzeln->isChecked() || rb_TypClubExtZusammen->isChecked()) && fld_ClubExtAnzKat->Value() <= 0)
            return void(refuse(incomplete, fld_ClubExtAnzKat));
    }
    if (pn_Kat->isVisibleTo(this)) {
        if (fr_Kat->fld_Ausw->SelectedRows().isEmpty())
            return void(refuse(QStringLiteral("Keine Kategorie ausgewählt")));
        if (!checkCounts(rb_KatErste, fld_DrErgAnzKat, grp_KatTbNr, rb_KatTbNrAusw, fld_PXTbNrAusw))
            return;
    }
    if (pn_Bahnen->isVisibleTo(this)) {
        if (fr_Bahnen->fld_Ausw->SelectedRows().isEmpty())
            return void(refuse(QStringLiteral("Keine Bahn ausgewählt")));
        if (!checkCounts(rb_BahnErste, fld_DrERgAnzBahn, grp_BahnTbNr, rb_BahnTbNrAusw, fld_PXTbNrAuswBAhn))
            return;
    }
    if (fr_Teiln->isVisibleTo(this) && fr_Teiln->fld_Ausw->SelectedRows().isEmpty())
        return void(refuse(QStringLiteral("Kein Teilnehmer ausgewählt")));
    if (pn_Nat->isVisibleTo(this)) {
        if (fr_Nat->fld_Ausw->SelectedRows().isEmpty())
            return void(refuse(QStringLiteral("Kein Verein ausgewählt")));
        if (fld_NatAnzKat->Value() <= 0)
            return void(refuse(incomplete, fld_NatAnzKat));
    }
    // The count and the standing of the panel that shows.
    const bool courses = pn_Bahnen->isVisibleTo(this);
    if (courses || pn_Kat->isVisibleTo(this)) {
        TDWIntegerEdit *count = courses ? fld_DrERgAnzBahn : fld_DrErgAnzKat;
        AppCfg().ResultNum = count->Value();
        // Stored as 1 for "Nur gewertete", 2 for "Nur die ersten" and 0 for "Alle", the same
        // coding takeSettings reads.
        AppCfg().ResultType = (courses ? rb_BahnGewertet : rb_KatGewertet)->isChecked() ? 1
                              : (courses ? rb_BahnErste : rb_KatErste)->isChecked()     ? 2
                                                                                        : 0;
        if ((courses ? grp_BahnTbNr : grp_KatTbNr)->isVisibleTo(this)) {
            const bool after = (courses ? rb_BahnTbNrAusw : rb_KatTbNrAusw)->isChecked();
            // After a discipline, the number is clamped to 0..10 before it is narrowed to a byte.
            // Example: 3 stays 3, and the overall result stores 0. When the standing group is
            // hidden, the stored value stays as it was.
            AppCfg().SelDiscipline =
                std::uint8_t(after ? std::clamp((courses ? fld_PXTbNrAuswBAhn : fld_PXTbNrAusw)->Value(), 0, 10) : 0);
        }
    }
    accept();
}

TResultGroup TBereichPXErgebnisForm::Group() const
{
    // Tests the radios in a fixed order; when none of the other six is checked the result is
    // Single, which covers "Teilnehmer einzeln".
    if (rb_TypClub->isChecked())
        return TResultGroup::Clubs;
    if (rb_TypClubExtEinzeln->isChecked())
        return TResultGroup::ClubsExtended;
    if (rb_TypClubExtZusammen->isChecked())
        return TResultGroup::Press;
    if (rb_TypNat->isChecked())
        return TResultGroup::Nations;
    if (rb_TypKat->isChecked())
        return TResultGroup::Categories;
    if (rb_TypBahn->isChecked())
        return TResultGroup::Courses;
    return TResultGroup::Single;
}

// Each list comes from its frame's chosen rows, with the table behind the frame and the key field
// passed to chosenNumbers.
QList<int> TBereichPXErgebnisForm::SelectedKats() const { return chosenNumbers(fr_Kat, *KatDB, KatNrF); }
QList<int> TBereichPXErgebnisForm::SelectedClubs() const { return chosenNumbers(fr_Club, *ClubDB, ClubNrF); }
QList<int> TBereichPXErgebnisForm::SelectedCourses() const
{
    return chosenNumbers(fr_Bahnen, *BahnenDB, QStringLiteral("BahnNr"));
}
QList<int> TBereichPXErgebnisForm::SelectedTeiln() const
{
    return chosenNumbers(fr_Teiln, *TeilnDB, QStringLiteral("IdNr"));
}

QStringList TBereichPXErgebnisForm::SelectedNations() const
{
    QStringList nations;
    // With the memory table closed, the list is empty.
    if (!MemNatDB->active())
        return nations;
    // Moves MemNatDB's cursor to each chosen bookmark; a bookmark that cannot be found is skipped.
    for (Bookmark b : fr_Nat->fld_Ausw->SelectedRows())
        if (MemNatDB->gotoBookmark(b))
            nations << MemNatDB->fieldByName(NatF).asString();
    return nations;
}

int TBereichPXErgebnisForm::LeadersPerKat() const
{
    // Uses the nation count for the nation type and the club count for every other type, never
    // below 1; 0 or a negative value gives 1.
    return std::max(1, (rb_TypNat->isChecked() ? fld_NatAnzKat : fld_ClubExtAnzKat)->Value());
}

// The index chosen in fld_RptSubIndex, with an empty name for the entry order.
QString TBereichPXErgebnisForm::ParticipantOrder() const { return SubTeilnDB->indexName(); }

bool TBereichPXErgebnisForm::WithDisciplines() const
{
    // True only when the layout group would show and "Mit Disziplinen" is checked.
    return grp_Layout->isVisibleTo(this) && rb_LayoutDisziplinen->isChecked();
}
