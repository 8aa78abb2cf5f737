/*
 * Implements the club rules: numbering, the existence and use checks, the ordered checks before a
 * store, deletion, the writes that keep a club and its addresses in one transaction, the vacant
 * club, and the report and label texts. Lookups go through SecondCursor or a Table of their own,
 * so the caller's cursor stays put. The write functions work on the caller's tables and leave them
 * on the rows written. TypedValues carries the user's typing across a failed post, so
 * PostClubWithAddress can retry once after a concurrent change or hand both tables back in edit.
 */
#include "entries/ClubRules.h"

#include "entries/RecordChecks.h"
#include "entries/SecondCursor.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptValues.h"
#include "reports/TeilnExport.h"

#include <algorithm>

namespace {

const QString ClubNrF = QStringLiteral("ClubNr");
const QString OrtF = QStringLiteral("Ort");
const QString AbkF = QStringLiteral("Abk");
const QString IdNrF = QStringLiteral("IdNr");

// The values a user has typed into the record t is editing, to put back
// after a failed write rolled them away.
struct TypedValues
{
    // Only a record in Edit has typed values worth keeping; for an insert or a browsing table
    // editing is false, and reapply and restore then do nothing.
    explicit TypedValues(const Table &t) : editing(t.state() == TableState::Edit), bookmark(t.bookmark())
    {
        if (editing)
            for (int i = 0; i < t.fieldCount(); ++i)
                values << t.field(i).value();
    }
    // After "changed by another user": the record read anew and the typed
    // values put on top; false when the record is gone.
    bool reapply(Table &t) const
    {
        if (!editing)
            return true;
        // After cancel the fields hold the record as it was read, so the loop below marks only the
        // fields the user really changed.
        if (t.state() != TableState::Browse)
            t.cancel();
        // Only what the user changed goes on top; the rest is the other's.
        QList<int> changed;
        // Example: the user changed Tel while another user changed Name; only Tel's index is kept,
        // so the other's Name survives the reapply.
        for (int i = 0; i < values.size(); ++i)
            if (t.field(i).value() != values[i])
                changed << i;
        t.refresh();
        // The record was deleted meanwhile; false stops the retry and the caller restores and
        // rethrows.
        if (!t.gotoBookmark(bookmark))
            return false;
        t.edit();
        for (int i : changed)
            t.field(i).setValue(values[i]);
        return true;
    }
    void restore(Table &t) const
    {
        // Only a table back in Browse with rows is refilled; a table still in edit already holds
        // the typed values.
        if (!editing || t.state() != TableState::Browse || t.isEmpty())
            return;
        try {
            t.edit();
            for (int i = 0; i < values.size(); ++i)
                if (t.field(i).value() != values[i])
                    t.field(i).setValue(values[i]);
        } catch (...) {
            // The record is gone or locked: the caller shows the first error.
        }
    }
    bool editing;
    Bookmark bookmark;
    QList<QVariant> values;
};

QString textOf(const Table &t, const char *field) { return t.fieldByName(QLatin1String(field)).asString(); }

} // namespace

int NextClubNr(const Table &club, bool archiveClubNumbers)
{
    SecondCursor c(club);
    // With no index set, last() is taken to be the highest ClubNr; refresh counts rows other
    // windows stored meanwhile.
    c.table.setIndexName(QString());
    c.table.refresh();
    int nr = ClubNrMin;
    if (!c.table.isEmpty()) {
        c.table.last();
        // Example: last club 57 gives 58; only the vacant club 0 gives max(1, 1) = 1; with
        // archiveClubNumbers, 58 is raised to 90001.
        nr = std::max(ClubNrMin, FieldAsInt(c.table.fieldByName(ClubNrF)) + 1);
    }
    if (archiveClubNumbers && nr < ArchiveClubNrFloor)
        nr = ArchiveClubNrFloor;
    return nr;
}

bool ClubExists(const Table &club, int clubNr)
{
    // A negative number stands for a new club and is never looked up.
    if (clubNr < 0)
        return false;
    SecondCursor c(club);
    return c.table.locate(ClubNrF, clubNr);
}

bool ClubInUse(const Table &teiln, int clubNr)
{
    if (clubNr < 0)
        return false;
    // A cursor of its own sees the participants other windows stored meanwhile.
    Table t;
    t.setDatabaseName(teiln.databaseName());
    t.setTableName(teiln.tableName());
    // The filter keeps only participants of this club, so any row left means the club is in use.
    t.setFilter({FilterCondition{ClubNrF, clubNr}});
    if (teiln.active())
        t.openAlongside(teiln);
    else
        t.open();
    return !t.isEmpty();
}

QString CheckClubRecord(Table &club, const Table &teiln, int earlierClubNr, const ClubCheckSettings &settings)
{
    const Field &nrField = club.fieldByName(ClubNrF);
    // A negative number is refused before the place, so the number field gets the focus first.
    if (FieldAsInt(nrField) < 0)
        return RefuseIncomplete(nrField);
    // An empty place is as good as none: a club must be findable by it.
    if (club.fieldByName(OrtF).isNull() || textOf(club, "Ort").trimmed().isEmpty())
        return RefuseIncomplete(club.fieldByName(OrtF));

    const int nr = FieldAsInt(nrField);
    // Example: the dialog editing club 0 with allowVacant may keep 0; a new club (earlier -1)
    // typing 0 is refused as out of range.
    const bool keepsVacant = settings.allowVacant && nr == VacantClubNr && earlierClubNr == VacantClubNr;
    if (!keepsVacant && (nr < ClubNrMin || nr > ClubNrMax))
        return RefuseOutOfRange(ClubNrMin, ClubNrMax, ClubNrF);
    {
        SecondCursor other(club);
        // The bookmark comparison keeps the club's own stored row from counting as a duplicate.
        if (other.table.locate(ClubNrF, nr) && other.table.bookmark() != OwnRecord(club))
            return Refuse(QStringLiteral("Club-Nr. schon vorhanden"), ClubNrF);
    }
    // "Müller" and "MÜLLER" are one place; every match counts but the club itself.
    if (OtherRecordMatches(club, {FilterCondition{OrtF, textOf(club, "Ort"), FilterCondition::Equal, true},
                                  FilterCondition{AbkF, textOf(club, "Abk"), FilterCondition::Equal, true}}))
        return Refuse(QStringLiteral("Verein schon vorhanden"), OrtF);
    // A new club (-1) or an unchanged number skips the renumbering checks.
    if (earlierClubNr >= 0 && nr != earlierClubNr) {
        if (earlierClubNr == VacantClubNr)
            return Refuse(QStringLiteral("Die Nummer des Vakant-Vereins darf nicht verändert werden."), ClubNrF);
        if (ClubInUse(teiln, earlierClubNr))
            return Refuse(QStringLiteral("Verein wird noch verwendet"), ClubNrF);
    }
    return {};
}

bool MayDeleteClub(const Table &club, const Table &teiln)
{
    const int nr = FieldAsInt(club.fieldByName(ClubNrF));
    if (nr == VacantClubNr) {
        ShowError(QStringLiteral("Der Vakant-Verein darf nicht gelöscht werden."));
        return false;
    }
    if (ClubInUse(teiln, nr)) {
        ShowError(QStringLiteral("Verein wird noch verwendet"));
        return false;
    }
    return true;
}

void DeleteClubWithAddresses(Table &club, Table &adress)
{
    QList<int> ids;
    // A link of 0 or below is skipped, and an address linked twice is deleted only once.
    for (const char *f : ClubAdressFields) {
        const int id = FieldAsInt(club.fieldByName(QLatin1String(f)));
        if (id > 0 && !ids.contains(id))
            ids << id;
    }
    Transaction tx(club);
    for (int id : ids) {
        // An address not found is skipped rather than failing the delete.
        if (adress.locate(IdNrF, id))
            adress.deleteRecord();
    }
    club.deleteRecord();
    tx.commit();
}

void PostClubWithAddress(Table &club, Table &adress)
{
    const TypedValues clubValues(club), adressValues(adress);
    // The loop retries at most once: attempt 0 may continue, and every later failure rethrows.
    for (int attempt = 0;; ++attempt) {
        try {
            Transaction tx(club);
            // An inactive address table is skipped; the address is posted before the club.
            if (adress.state() != TableState::Browse && adress.state() != TableState::Inactive)
                adress.post();
            if (club.state() != TableState::Browse)
                club.post();
            tx.commit();
            return;
        } catch (const EngineError &e) {
            // Someone else stored one of the two meanwhile: once more on the
            // records as they are now, with what was typed on top.
            if (e.code() == EngineCode::RecordChanged && attempt == 0 && adressValues.reapply(adress)
                && clubValues.reapply(club))
                continue;
            // The typed values go back so the user loses no input when the error is shown.
            adressValues.restore(adress);
            clubValues.restore(club);
            throw;
        } catch (...) {
            adressValues.restore(adress);
            clubValues.restore(club);
            throw;
        }
    }
}

int CreatePlaceholderClub(Table &club, Table &adress, bool archiveClubNumbers)
{
    Transaction tx(club);
    // Inside the write lock: no other workstation takes the same number.
    const int nr = NextClubNr(club, archiveClubNumbers);
    club.append();
    WKDaten().InitClubRecord(club);
    club.setValue(ClubNrF, nr);
    // Example: number 58 gives the translated "Verein" plus " 58", which also passes the non-empty
    // place check.
    club.setValue(OrtF, MLTranslate(QStringLiteral("Verein")) + QLatin1Char(' ') + QString::number(nr));
    club.post();
    // Runs while this transaction is open; club stands on its new row, as AddFirstAddress
    // requires.
    AddFirstAddress(club, adress);
    tx.commit();
    return nr;
}

int AddFirstAddress(Table &club, Table &adress)
{
    Transaction tx(club);
    const int id = NextFreeNumber(adress, QString(), 1);
    adress.append();
    WKDaten().InitAdressRecord(adress);
    adress.setValue(IdNrF, id);
    adress.post();
    // The new address's IdNr goes into the first of the three link fields.
    club.edit();
    club.setValue(QLatin1String(ClubAdressFields[0]), id);
    club.post();
    tx.commit();
    return id;
}

bool EnsureVacantClub(Table &club)
{
    Transaction tx(club);
    // The check runs inside the transaction; when club 0 exists nothing is written.
    if (ClubExists(club, VacantClubNr))
        return false;
    // A table of its own leaves the caller's cursor and state untouched; the refresh afterwards
    // lets an open caller see club 0.
    Table t(club.databaseName(), club.tableName());
    t.open();
    t.append();
    WKDaten().InitClubRecord(t);
    t.setValue(ClubNrF, VacantClubNr);
    t.setValue(OrtF, MLTranslate(QStringLiteral("Vakant")));
    t.post();
    tx.commit();
    if (club.active())
        club.refresh();
    return true;
}

QList<std::pair<int, QString>> ClubReportCells(const Table &club)
{
    // Each cell pairs a report field id with its text; number fields go through IntFieldToRptStr.
    const auto v = [&club](const char *name) { return club.fieldByName(QLatin1String(name)).value(); };
    return {
        {6, IntFieldToRptStr(v("ClubNr"), true)}, {57, textOf(club, "Ort")},
        {58, textOf(club, "Abk")},                {46, textOf(club, "Nat")},
        {40, IntFieldToRptStr(v("Num1"), true)},  {41, IntFieldToRptStr(v("Num2"), true)},
        {43, textOf(club, "Text1")},              {44, textOf(club, "Text2")},
    };
}

int ClubAddressId(const Table &club, Table &adress, int i)
{
    // Guards the index into the three entries of ClubAdressFields.
    if (i < 1 || i > 3)
        return -1;
    const int id = FieldAsInt(club.fieldByName(QLatin1String(ClubAdressFields[i - 1])));
    // A successful locate leaves adress on the address, which ClubAddressReportCells and
    // FillClubLabel then read.
    return id > 0 && adress.locate(IdNrF, id) ? id : -1;
}

QList<std::pair<int, QString>> ClubAddressReportCells(const Table &club, Table &adress, int i)
{
    // The heading cell is always present: a club with no second address gives just this one cell
    // for i = 2.
    QList<std::pair<int, QString>> cells{{59, MLTranslate(QStringLiteral("Club_Address%1").arg(i))}};
    if (ClubAddressId(club, adress, i) < 0)
        return cells;
    const std::pair<int, const char *> fields[] = {{1, "Name"}, {7, "Strasse"}, {20, "Zus"}, {19, "PLZ"},
                                                   {8, "Ort"},  {32, "Tel"},    {33, "Fax"}, {34, "EMail"}};
    for (const auto &[id, name] : fields)
        cells.append({id, textOf(adress, name)});
    return cells;
}

void FillClubLabel(TLabelPrintOut &out, const Table &club, Table &adress, int i)
{
    PrintClub(out, const_cast<Table &>(club), true);
    // The club's fields always print; the address only when ClubAddressId found it and left adress
    // standing on it.
    if (ClubAddressId(club, adress, i) >= 0)
        PrintAdress(out, adress, true);
}
