/*
 * Implements the archive rules that need no window: the quick search picked from the runner
 * index's name, the optional archive columns with their INI keys, the archive-category map (built,
 * resolved, copied and queried), the questions asked before a runner is taken, and the copy of a
 * runner into a participant row. TArchivCopy works in two calls that share an ArchivPending.
 * CopyFromArchiv fills the row and only records the club and address still to be written. Store,
 * or WritePending from a write hook, then writes them in the same transaction that posts the
 * participant. The pending object must live from the first call to the last, because a failed
 * store records the club number it assigned there.
 */
#include "entries/ArchivRules.h"

#include "core/AppCfg.h"
#include "core/KeepPosition.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/ArchivCatMap.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "platform/Database.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/TableSchema.h"

namespace {
const QString NameF = QStringLiteral("Name");
const QString VornameF = QStringLiteral("Vorname");
const QString KatNrF = QStringLiteral("KatNr");
const QString KatKurzF = QStringLiteral("KatKurz");
const QString ArKatNrF = QStringLiteral("ArKatNr");
const QString ClubNrF = QStringLiteral("ClubNr");
const QString AdressIdNrF = QStringLiteral("AdressIdNr");
const QString IdNrF = QStringLiteral("IdNr");

// Paired by index with the values array in WritePending, so both lists must keep the same order.
const char *const AdressFields[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};

} // namespace

// ---------------------------------------------------------------- quick search

ArchivQuickSearch QuickSearchOf(const QString &indexName)
{
    // The letter case is ignored, so an index called "name" also gets the name search.
    if (indexName.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
        return ArchivQuickSearch::Name;
    if (indexName.compare(QLatin1String("DBIdNr"), Qt::CaseInsensitive) == 0)
        return ArchivQuickSearch::DBIdNr;
    if (indexName.compare(QLatin1String("SIKartenNr"), Qt::CaseInsensitive) == 0)
        return ArchivQuickSearch::SIKartenNr;
    return ArchivQuickSearch::None;
}

bool RunQuickSearch(Table &arTeiln, ArchivQuickSearch kind, const QString &text, const QString &vorname)
{
    switch (kind) {
    case ArchivQuickSearch::Name:
        // The key values follow the fields of the active index: surname first, then first name.
        arTeiln.findNearest({text, vorname});
        return true;
    case ArchivQuickSearch::DBIdNr:
        arTeiln.findNearest({text});
        return true;
    case ArchivQuickSearch::SIKartenNr: {
        bool ok = false;
        // Leading and trailing blanks are dropped, so " 123 " finds 123, while "12a" returns false
        // and leaves the cursor where it was.
        const int number = text.trimmed().toInt(&ok);
        if (!ok)
            return false;
        arTeiln.findNearest({number});
        return true;
    }
    // A None search never moves the table and always reports false.
    case ArchivQuickSearch::None:
        break;
    }
    return false;
}

// ---------------------------------------------------------------- view options

const std::array<ArchivViewItem, ArchivViewItemCount> &ArchivViewItems()
{
    // Each entry's position is its index into ArchivViewOptions::show. Reordering them would pair
    // the stored flags with other columns and other INI keys.
    static const std::array<ArchivViewItem, ArchivViewItemCount> items{{
        {"Datenbank Id", "DBIdNr", "ShowDBId", false},
        {"SI-Karte", "SIKartenNr", "ShowSICardno", true},
        {"Geschlecht", "Maennlich", "ShowSex", false},
        {"Club_TIdNr", "ClubIdNr", "ShowClubTIdnr", false},
        {"Kategorie", "KatNr", "ShowCat", true},
        {"Adresse", "AdressIdNr", "ShowAddress", false},
        {"Text1", "Text1", "ShowT1", false},
        {"Text2", "Text2", "ShowT2", false},
        {"Text3", "Text3", "ShowT3", false},
        {"Num1", "Num1", "ShowN1", false},
        {"Num2", "Num2", "ShowN2", false},
        {"Num3", "Num3", "ShowN3", false},
    }};
    return items;
}

ArchivViewOptions::ArchivViewOptions()
{
    // By default only the SI card and category columns are shown.
    for (int i = 0; i < ArchivViewItemCount; ++i)
        show[size_t(i)] = ArchivViewItems()[size_t(i)].byDefault;
}

bool ArchivViewOptions::shows(const QString &field) const
{
    for (int i = 0; i < ArchivViewItemCount; ++i)
        if (field.compare(QLatin1String(ArchivViewItems()[size_t(i)].field), Qt::CaseInsensitive) == 0)
            return show[size_t(i)];
    // For example "Name" is in none of the entries, so it always shows.
    return true; // not optional
}

void ArchivViewOptions::Read(const IniFile &ini, const QString &section)
{
    for (int i = 0; i < ArchivViewItemCount; ++i) {
        const ArchivViewItem &item = ArchivViewItems()[size_t(i)];
        // A missing INI key falls back to the entry's default, not to the current flag.
        show[size_t(i)] = ini.ReadBool(section, QLatin1String(item.key), item.byDefault);
    }
}

void ArchivViewOptions::Write(IniFile &ini, const QString &section) const
{
    for (int i = 0; i < ArchivViewItemCount; ++i)
        ini.WriteBool(section, QLatin1String(ArchivViewItems()[size_t(i)].key), show[size_t(i)]);
}

// ---------------------------------------------------------------- category map

TableDef ArchiveCatMapDef()
{
    TableDef def;
    def.name = QStringLiteral("AssignDB");
    def.integer(ArKatNrF, -1).integer(KatNrF, -1).str(QStringLiteral("ArKatKurz"), 10, QString()).str(KatKurzF, 10,
                                                                                                     QString());
    // Keyed by ArKatNr, so each archive category has at most one row; the -1 defaults mark a row
    // that sends its category nowhere.
    def.primary({ArKatNrF});
    return def;
}

void PrepareArchiveCatMap(Table &map, Table &arKat, Table &kat, const QString &wkCfgFile)
{
    // The map is emptied first, so refilling it cannot add a second row for an archive category
    // that is already there.
    map.emptyTable();
    FillArchiveCatMap(map, arKat);
    LoadArchiveCatMap(map, kat, wkCfgFile);
}

void ResolveArchiveCatMap(Table &map, Table &kat)
{
    KeepPosition keepMap(map), keepKat(kat);
    // An unposted grid edit is posted first, so the short name just typed is also resolved and the
    // loop's edit() starts on a stored row.
    if (map.state() != TableState::Browse)
        map.post();
    const LocateOptions ignoreCase{true, false};
    for (map.first(); !map.eof(); map.next()) {
        const QString kurz = map.fieldByName(KatKurzF).asString().trimmed();
        map.edit();
        // An empty name skips the lookup. A typed "h21" finds "H21" and is stored in the Kat
        // spelling, "H21".
        if (!kurz.isEmpty() && kat.locate(KatKurzF, kurz, ignoreCase)) {
            map.setValue(KatNrF, kat.fieldByName(KatNrF).asInteger());
            map.setValue(KatKurzF, kat.fieldByName(KatKurzF).asString());
        } else {
            // A name that Kat lacks, such as a typo, clears both fields, and the archive category
            // then maps to -1.
            map.setValue(KatNrF, -1);
            map.setValue(KatKurzF, QString());
        }
        map.post();
    }
}

void CopyArchiveCatMap(Table &from, Table &to)
{
    KeepPosition keep(from);
    // Fields are copied by name, so `to` must have every field of `from`; afterwards `to` stands
    // on its first row.
    to.emptyTable();
    for (from.first(); !from.eof(); from.next()) {
        to.append();
        for (int i = 0; i < from.fieldCount(); ++i)
            to.setValue(from.field(i).fieldName(), from.field(i).value());
        to.post();
    }
    to.first();
}

int MappedKatNr(Table &map, int arKatNr)
{
    KeepPosition keep(map);
    if (!map.locate(ArKatNrF, arKatNr))
        return -1;
    const int nr = FieldAsInt(map.fieldByName(KatNrF));
    // A stored KatNr of 0 or -1 both come out as -1, so callers only test for > 0.
    return nr > 0 ? nr : -1;
}

// ---------------------------------------------------------------- questions

QString ArchivTakeCaption() { return QStringLiteral("Teilnehmer aus dem Archiv einfügen"); }
QString ArchivOverwriteQuestion() { return QStringLiteral("Soll der aktuelle Teilnehmer wirklich überschrieben werden?"); }
QString ArchivNewEntryQuestion() { return QStringLiteral("Beginne mit der Neueingabe von Teilnehmern?"); }
QString ArchivStateInsert() { return QStringLiteral("Einfügen"); }
QString ArchivStateOverwrite() { return QStringLiteral("Überschr."); }

ArchivTakeDecision AskArchivTake(TableState rowState, bool overwrite, bool hasRow)
{
    // Stopping keeps changeStateText true with an empty text, so the archive window's state text
    // is cleared.
    const auto stop = [] { return ArchivTakeDecision{ArchivTakeStep::Stop, false, QString(), true}; };
    const auto ask = [](const QString &question) { return AskYesNo(ArchivTakeCaption(), question); };
    switch (rowState) {
    // A row being inserted is filled without any question; the overwrite flag and state text stay
    // as they are.
    case TableState::Insert:
        return ArchivTakeDecision{ArchivTakeStep::Copy, overwrite, QString(), false};
    case TableState::Edit:
        if (!ask(ArchivOverwriteQuestion()))
            return stop();
        return ArchivTakeDecision{ArchivTakeStep::Copy, true, ArchivStateOverwrite(), true};
    default:
        break;
    }
    // With overwrite off, a "yes" to the new-entry question starts a new row. A "no" with no row
    // stops. A "no" with a row goes on to the overwrite question below.
    if (!overwrite) {
        if (ask(ArchivNewEntryQuestion()))
            return ArchivTakeDecision{ArchivTakeStep::NewRow, false, ArchivStateInsert(), true};
        if (!hasRow)
            return stop();
    } else if (!hasRow) {
        // Nothing to overwrite: the runner starts a new row.
        return ArchivTakeDecision{ArchivTakeStep::NewRow, false, ArchivStateInsert(), true};
    }
    if (!ask(ArchivOverwriteQuestion()))
        return stop();
    return ArchivTakeDecision{ArchivTakeStep::EditRow, true, ArchivStateOverwrite(), true};
}

// ---------------------------------------------------------------- copying

ArchivClubChoice ChooseArchiveClub(int archiveClubNr, Table &club, Table &arClub, bool copyClubno)
{
    KeepPosition keepArClub(arClub), keepClub(club);
    // An unknown archive club returns the default choice: clubNr -10, nothing copied.
    if (!arClub.locate(ClubNrF, archiveClubNr))
        return {};
    const QStringList ortAbk{QStringLiteral("Ort"), QStringLiteral("Abk")};
    // The competition club is matched by place and abbreviation with the letter case ignored, not
    // by number.
    const QVariantList key{arClub.value(QStringLiteral("Ort")).toString(), arClub.value(QStringLiteral("Abk")).toString()};
    const LocateOptions ignoreCase{true, false};
    // When archive numbers are kept, a competition club with the same number is taken as it is,
    // without comparing place or abbreviation. Otherwise an Ort/Abk match keeps its own number,
    // and the user is told. Failing both, the club is copied under the archive number.
    if (copyClubno) {
        if (club.locate(ClubNrF, archiveClubNr))
            return {archiveClubNr, false, false};
        if (club.locate(ortAbk, key, ignoreCase))
            return {FieldAsInt(club.fieldByName(ClubNrF)), false, true};
        return {archiveClubNr, true, false};
    }
    if (club.locate(ortAbk, key, ignoreCase))
        return {FieldAsInt(club.fieldByName(ClubNrF)), false, false};
    // The free number is only provisional: WritePending replaces it with the number
    // AddClubFromArchive returns.
    return {NextFreeNumber(club, QString(), 1), true, false};
}

TArchivCopy::TArchivCopy(TOLWKDaten &data, Table &club, Table &adress, Table &arClub, Table &arAdress)
    : m_data(data), m_club(club), m_adress(adress), m_arClub(arClub), m_arAdress(arAdress)
{
}

ArchivPending TArchivCopy::CopyFromArchiv(Table &teiln, Table &arTeiln, Table &assignDB,
                                          const ArchivCopyOptions &options, const std::function<int()> &katByAge)
{
    ArchivPending pending;
    const auto runner = [&](const char *name) -> const Field & { return arTeiln.fieldByName(QLatin1String(name)); };

    for (const char *name : {"Name", "Vorname", "Maennlich", "Jgg", "ClubIdNr", "DBIdNr", "Text1", "Text2", "Text3",
                             "Num1", "Num2", "Num3"})
        teiln.setValue(QLatin1String(name), runner(name).value());
    // The archive may hold a full year typed before the one rule for years.
    if (!runner("Jgg").isNull())
        teiln.setValue(QStringLiteral("Jgg"), JggFromYear(runner("Jgg").asInteger()));
    teiln.setValue(QStringLiteral("ArchivIdNr"), runner("IdNr").value());
    const QVariant card = runner("SIKartenNr").value();
    // cardStage 0 writes the card into all six stages; cardStage 3 writes only SIKartenNr3.
    for (int stage = 1; stage <= 6; ++stage)
        if (options.cardStage <= 0 || options.cardStage == stage)
            teiln.setValue(QStringLiteral("SIKartenNr%1").arg(stage), card);
    // The rented flag follows the stage-1 card. With cardStage 3 that field is left untouched, so
    // the value already in the row decides.
    teiln.setValue(QStringLiteral("MietSIKarte"),
                   options.setRented && FieldAsInt(teiln.fieldByName(QStringLiteral("SIKartenNr1"))) <= 0);

    int katNr = -1;
    const int arKatNr = FieldAsInt(runner("KatNr"));
    // The archive category is taken only when copying is on and it is above 0; otherwise katByAge
    // is asked. A map miss falls back to the archive number itself, e.g. archive 7 with no mapping
    // gives KatNr 7.
    if (options.copyCat && arKatNr > 0) {
        const int mapped = options.useCatMap ? MappedKatNr(assignDB, arKatNr) : -1;
        katNr = mapped > 0 ? mapped : arKatNr;
    } else {
        katNr = katByAge ? katByAge() : -1;
    }
    // With keepKatWhenNone, a result of -1 leaves the row's category alone.
    if (katNr > 0 || !options.keepKatWhenNone)
        teiln.setValue(KatNrF, katNr);

    const ArchivClubChoice choice =
        ChooseArchiveClub(FieldAsInt(runner("ClubNr")), m_club, m_arClub, m_data.appCfg().ArchiveCopyClubno);
    if (choice.knownUnderOtherNumber)
        ShowMessageBox(QStringLiteral("Verein bereits im Wettkampf eingetragen"),
                       QStringLiteral("Die vorhandene Club-Nr. unterscheidet sich vom Archiv.\\\\nDiese wird verwendet."));
    teiln.setValue(ClubNrF, choice.clubNr);
    // The club table is not touched here; the copy waits for WritePending.
    if (choice.copy) {
        pending.copyClub = true;
        pending.archiveClubNr = FieldAsInt(runner("ClubNr"));
        pending.provisionalClubNr = choice.clubNr;
    }

    const int adressId = FieldAsInt(runner("AdressIdNr"));
    KeepPosition keepArAdress(m_arAdress);
    // A negative AdressIdNr means the runner has no archive address, so nothing is pending.
    if (adressId >= 0 && m_arAdress.locate(IdNrF, adressId)) {
        ArchivAdress a;
        // The address name is built from the participant row as just filled, not taken from the
        // archive address.
        a.Name = GetPersonName(teiln, 0, QString());
        a.Strasse = m_arAdress.value(QStringLiteral("Strasse")).toString();
        a.Zus = m_arAdress.value(QStringLiteral("Zus")).toString();
        a.PLZ = m_arAdress.value(QStringLiteral("PLZ")).toString();
        a.Ort = m_arAdress.value(QStringLiteral("Ort")).toString();
        a.Tel = m_arAdress.value(QStringLiteral("Tel")).toString();
        a.Fax = m_arAdress.value(QStringLiteral("Fax")).toString();
        a.EMail = m_arAdress.value(QStringLiteral("EMail")).toString();
        pending.adress = a;
    }
    return pending;
}

void TArchivCopy::WritePending(Table &teiln, ArchivPending &pending)
{
    const int shown = FieldAsInt(teiln.fieldByName(ClubNrF));
    // The club is copied only while the row still shows the provisional number, or the number an
    // earlier failed store gave. A club the user picked by hand meanwhile suppresses the copy.
    if (pending.copyClub && (shown == pending.provisionalClubNr || shown == pending.assignedClubNr)) {
        const int nr = m_data.AddClubFromArchive(pending.archiveClubNr, m_club, m_arAdress, m_arClub, m_adress);
        // Abort leaves by an exception, so the caller's transaction takes back whatever was
        // written.
        if (nr == -10)
            Abort(); // the failure has been shown
        teiln.setValue(ClubNrF, nr);
        // A rolled-back store can leave the row holding this number. Remembering it lets the next
        // store recognise it and copy again.
        pending.assignedClubNr = nr;
    }
    if (!pending.adress)
        return;
    // Only an edited row can have a stored address. A second cursor with the filter cleared finds
    // the stored record even when the current filter hides it.
    if (teiln.state() == TableState::Edit) {
        // The address the participant has in the table now, not the one
        // shown: that is the one that goes.
        Table stored;
        CloneTableSettings(teiln, stored);
        stored.clearFilter();
        stored.openAlongside(teiln);
        const int earlier =
            stored.locate(IdNrF, teiln.value(IdNrF)) ? FieldAsInt(stored.fieldByName(AdressIdNrF)) : -1;
        stored.close();
        // The earlier address is deleted only if it still exists in the competition's address
        // table.
        if (earlier >= 0 && m_adress.locate(IdNrF, earlier))
            m_adress.deleteRecord();
    }
    const ArchivAdress &a = *pending.adress;
    m_adress.append();
    // Initialised before the fields are set, so the archive values overwrite its defaults; the new
    // IdNr is read only after post.
    m_data.InitAdressRecord(m_adress);
    const QString values[] = {a.Name, a.Strasse, a.Zus, a.PLZ, a.Ort, a.Tel, a.Fax, a.EMail};
    for (size_t i = 0; i < std::size(AdressFields); ++i)
        m_adress.setValue(QLatin1String(AdressFields[i]), values[i]);
    m_adress.post();
    teiln.setValue(AdressIdNrF, m_adress.value(IdNrF));
}

void TArchivCopy::Store(Table &teiln, ArchivPending &pending, const std::function<void()> &post)
{
    // With nothing pending, the row is posted directly, without a transaction.
    if (pending.empty()) {
        post();
        return;
    }
    // The shown values are saved before any write, so a failure can put them back into the row.
    const QVariant shownClubNr = teiln.value(ClubNrF);
    const QVariant shownAdressId = teiln.value(AdressIdNrF);
    try {
        Transaction transaction(teiln);
        WritePending(teiln, pending);
        post();
        transaction.commit();
    } catch (...) {
        try {
            // Cancels an address left half appended when the failure struck.
            if (m_adress.state() != TableState::Browse)
                m_adress.cancel();
            // The row goes back to its provisional club and earlier address while it is still
            // being edited, so the pending data still matches on the next try.
            if (teiln.state() != TableState::Browse) {
                teiln.setValue(ClubNrF, shownClubNr);
                teiln.setValue(AdressIdNrF, shownAdressId);
            }
            // The refreshes drop rows the rollback removed from these cursors. Any error during
            // this cleanup is swallowed, so the original error is what gets rethrown.
            m_club.refresh();
            m_adress.refresh();
        } catch (...) {
        }
        throw;
    }
}
