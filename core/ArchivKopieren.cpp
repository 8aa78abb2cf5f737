/*
 * Copies either categories or clubs with their addresses from an archive database into a
 * competition that has none of them yet. CopyArchivToWK opens and locks all six tables through
 * HeldTables. It refuses when the target already holds data, then copies inside one transaction
 * and reports progress step by step. Failures become result codes, and ArchivCopyMessage turns
 * each code into text for the user.
 */
#include "core/ArchivKopieren.h"

#include "core/DWDBAutoInc.h"
#include "core/OLWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <map>
#include <vector>

namespace {

// For database errors, the table name is put before the message when it is known. Other exceptions
// use what(), decoded as local 8-bit.
QString textOf(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DatabaseError *>(&e))
        return db->tableName().isEmpty() ? db->message() : db->tableName() + QStringLiteral(": ") + db->message();
    return QString::fromLocal8Bit(e.what());
}

// Callers that do not want the error text pass a null pointer.
void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Unlocks and closes every table it was given, whatever happened.
class HeldTables
{
public:
    // Each table is handled in its own try block, so one failing table still lets the rest be
    // released and the destructor never throws. An insert or edit left open by an exception is
    // cancelled before unlocking.
    ~HeldTables()
    {
        for (Table *t : m_tables) {
            try {
                if (t->active() && t->state() != TableState::Browse)
                    t->cancel();
                if (t->isLocked())
                    t->unlockTable();
                t->close();
            } catch (...) {
            }
        }
    }
    // The table is recorded before open and lock. A table whose open or lock throws is therefore
    // still handled by the destructor.
    void take(Table &t)
    {
        m_tables.push_back(&t);
        t.open();
        t.lockTable();
    }

private:
    std::vector<Table *> m_tables;
};

// Each new record first gets the InitKatRecord defaults, then the nine listed fields are copied
// over them. KatNr is copied too, so category numbers stay the same as in the archive.
void copyKat(TOLWKDaten &data, Table &kat, Table &arKat, const std::function<void()> &advance)
{
    for (arKat.first(); !arKat.eof(); arKat.next()) {
        kat.append();
        data.InitKatRecord(kat);
        for (const char *name :
             {"KatNr", "KatKurz", "KatLang", "Startgeld", "Maennlich", "AlterVon", "Startgeld2", "KatTyp1", "KatTyp2"})
            kat.setValue(QLatin1String(name), arKat.value(QLatin1String(name)));
        kat.post();
        advance();
    }
}

void copyClubs(TOLWKDaten &data, Table &club, Table &adress, Table &arClub, Table &arAdress,
               const std::function<void()> &advance)
{
    // The clubs check in CopyArchivToWK lets through at most one club, and only with ClubNr 0. So
    // the archive's club 0 is skipped here rather than added twice.
    const bool hasVacantClub = !club.isEmpty();   // the check let nothing else through
    TDWDBAutoInc numbers;
    numbers.SetDataSet(&adress);
    // Each archive address is copied once. For example, two clubs that both link to archive
    // address 7 get one new address, and both point to its new IdNr.
    std::map<int, int> copiedAddress;   // archive IdNr -> competition IdNr
    // The first address may carry id 0; the second and third start at 1.
    const struct
    {
        const char *field;
        int lowest;
    } links[] = {{"AdressIdNr", 0}, {"AdressIdNr2", 1}, {"AdressIdNr3", 1}};

    for (arClub.first(); !arClub.eof(); arClub.next()) {
        const int clubNr = FieldAsInt(arClub.fieldByName(QStringLiteral("ClubNr")));
        if (clubNr == 0 && hasVacantClub) {
            advance();
            continue;
        }
        club.append();
        data.InitClubRecord(club);
        for (const char *name : {"Ort", "Abk", "Nat", "Text1", "Text2"})
            club.setValue(QLatin1String(name), arClub.value(QLatin1String(name)).toString());
        club.setValue(QStringLiteral("ClubNr"), clubNr);
        club.setValue(QStringLiteral("ArchivIdNr"), clubNr);
        club.setValue(QStringLiteral("Num1"), FieldAsInt(arClub.fieldByName(QStringLiteral("Num1"))));
        club.setValue(QStringLiteral("Num2"), FieldAsInt(arClub.fieldByName(QStringLiteral("Num2"))));
        for (const auto &link : links) {
            const int id = FieldAsInt(arClub.fieldByName(QLatin1String(link.field)));
            // An id below the lowest counts as no link, and the field keeps its InitClubRecord
            // value. For example, AdressIdNr2 = 0 is skipped, while AdressIdNr = 0 is copied.
            if (id < link.lowest)
                continue;
            auto known = copiedAddress.find(id);
            if (known == copiedAddress.end()) {
                // A link to an address missing from the archive is skipped the same way.
                if (!arAdress.locate(QStringLiteral("IdNr"), id))
                    continue;
                adress.append();
                data.InitAdressRecord(adress);
                for (const char *name : {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"})
                    adress.setValue(QLatin1String(name), arAdress.value(QLatin1String(name)).toString());
                adress.post();
                // The new IdNr is read after post, so it is the number the competition table gave
                // the address.
                known = copiedAddress.emplace(id, FieldAsInt(adress.fieldByName(QStringLiteral("IdNr")))).first;
            }
            club.setValue(QLatin1String(link.field), known->second);
        }
        club.post();
        advance();
    }
}

} // namespace

QString ArchivCopyMessage(TArchivCopyResult result)
{
    switch (result) {
    case TArchivCopyResult::Copied:
        return {};
    case TArchivCopyResult::NoExclusiveAccess:
        return QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
                              "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");
    case TArchivCopyResult::KatDefined:
        return QStringLiteral("Es dürfen noch keine Kategorien definiert sein.");
    case TArchivCopyResult::ClubsDefined:
        return QStringLiteral("Es dürfen noch keine Vereine definiert sein.");
    case TArchivCopyResult::Failed:
        return QStringLiteral("Abgebrochen mit Fehler");
    }
    // Reached only for values outside the enum.
    return {};
}

TArchivCopyResult CopyArchivToWK(TOLWKDaten &data, const QString &archive, const QString &competition,
                                 TArchivCopyKind kind, QString *error, const TArchivCopyProgress &progress)
{
    Table kat(competition, QStringLiteral("Kat")), club(competition, QStringLiteral("Club")),
        adress(competition, QStringLiteral("Adress")), arKat(archive, QStringLiteral("ArKat")),
        arClub(archive, QStringLiteral("ArClub")), arAdress(archive, QStringLiteral("ArAdress"));
    HeldTables held;
    try {
        // A failure to open or lock any table is reported as no exclusive access, with the
        // exception text in error.
        for (Table *t : {&kat, &club, &adress, &arKat, &arClub, &arAdress})
            held.take(*t);
    } catch (const std::exception &e) {
        fail(error, textOf(e));
        return TArchivCopyResult::NoExclusiveAccess;
    }

    if (kind == TArchivCopyKind::Kat && !kat.isEmpty())
        return TArchivCopyResult::KatDefined;
    if (kind == TArchivCopyKind::Clubs) {
        club.first();
        // One record with ClubNr 0 is allowed. For example, one club with ClubNr 0 passes, while
        // one club with ClubNr 5 gives ClubsDefined.
        if (club.recordCount() > 1
            || (club.recordCount() == 1 && FieldAsInt(club.fieldByName(QStringLiteral("ClubNr"))) != 0))
            return TArchivCopyResult::ClubsDefined;
    }

    Table &source = kind == TArchivCopyKind::Kat ? arKat : arClub;
    // One extra step is reported before copying. With 10 records, progress runs from 1/11 to
    // 11/11. A skipped club still advances, so done always ends at total.
    const int total = source.recordCount() + 1;
    int done = 0;
    const auto advance = [&] {
        if (progress)
            progress(++done, total);
    };
    try {
        Transaction transaction(kat); // the competition database, on either engine
        advance();
        if (kind == TArchivCopyKind::Kat)
            copyKat(data, kat, arKat, advance);
        else
            copyClubs(data, club, adress, arClub, arAdress, advance);
        // An exception before this point skips the commit and returns Failed. On every return
        // path, held's destructor releases the tables.
        transaction.commit();
        return TArchivCopyResult::Copied;
    } catch (const std::exception &e) {
        fail(error, textOf(e));
        return TArchivCopyResult::Failed;
    }
}
