#include "core/TableDefs.h"

#include "core/WKZeit.h"
#include "platform/Database.h"

#include <QDir>

namespace {

using FT = FieldType;

// Teiln: one record per participant (entry data and, per stage, start, finish, result).
TableDef teiln()
{
    TableDef t;
    t.name = "Teiln";
    t.integer("IdNr")
        .integer("StartNr", -1)
        .str("Name", 24, "")
        .str("Vorname", 16, "")
        .field(FT::SmallInt, "Jgg", -1)
        .field(FT::Boolean, "Maennlich", true)
        .field(FT::SmallInt, "KatNr", -1)
        .integer("ClubNr", -1)
        .integer("ClubIdNr", -1)
        .str("DBIdNr", 20, "")
        .integer("ArchivIdNr", -1)
        .integer("AdressIdNr", -1)
        .integer("GesPl", -1)
        .integer("Num1", -1)
        .integer("Num2", -1)
        .integer("Num3", -1)
        .str("Text1", 20, "")
        .str("Text2", 20, "")
        .str("Text3", 20, "")
        .field(FT::Boolean, "Bezahlt", false)
        .field(FT::Boolean, "MietSIKarte", false)
        .field(FT::Currency, "IstStartgeld", 0.0)
        .stages(FT::Integer, "SIKartenNr", -1)
        .stages(FT::SmallInt, "StBlock", -1)
        .stages(FT::Boolean, "MldKen", true)
        .stages(FT::Boolean, "AKKen", false)
        .stages(FT::SmallInt, "NCKen", 0)
        .stages(FT::Integer, "Start", WKZeitNone)
        .stages(FT::Integer, "Ziel", WKZeitNone)
        .stages(FT::Integer, "Zeit", WKZeitNone)
        .stages(FT::Integer, "Pl", -1)
        // Where each finish came from (core/ZielQuelle.h). Last: a competition
        // of an earlier version gets it added at the end of its table.
        .stages(FT::SmallInt, "ZielQuelle", 0);
    t.primary({"IdNr"});
    t.index("StartNr", {"StartNr"});
    t.index("Name", {"Name", "Vorname"}, true);
    t.index("ClubIdNr", {"ClubIdNr"});
    t.index("KatNr", {"KatNr", "Name", "Vorname"}, true);
    t.index("ClubNrName", {"ClubNr", "Name", "Vorname"}, true);
    for (int stage = 1; stage <= 6; ++stage)
        t.index(QString("SIKartenNr%1").arg(stage), {QString("SIKartenNr%1").arg(stage)});
    return t;
}

// TeilnZeit: the stored punches of a participant (up to 50 code/time pairs).
TableDef teilnZeit()
{
    TableDef t;
    t.name = "TeilnZeit";
    t.integer("TeilnIdNr")
        .field(FT::Boolean, "AKKen", false)
        .field(FT::SmallInt, "NCKen", 0)
        .integer("Start", WKZeitNone)
        .integer("Ziel", WKZeitNone)
        .integer("Zeit", WKZeitNone)
        .integer("Pl", -1);
    for (int i = 1; i <= 50; ++i)
        t.field(FT::SmallInt, QString("CodeNr%1").arg(i), -1);
    for (int i = 1; i <= 50; ++i)
        t.integer(QString("Zeit%1").arg(i), WKZeitNone);
    t.primary({"TeilnIdNr"});
    return t;
}

TableDef adressFields(const QString &name)
{
    TableDef t;
    t.name = name;
    t.integer("IdNr")
        .str("Name", 24, "")
        .str("Strasse", 24, "")
        .str("Zus", 24, "")
        .str("PLZ", 10, "")
        .str("Ort", 30, "")
        .str("Tel", 20, "")
        .str("Fax", 20, "")
        .str("EMail", 50, "");
    t.primary({"IdNr"});
    t.index("Name", {"Name"}, true);
    t.index("PLZOrt", {"PLZ", "Ort"}, true);
    return t;
}

// Club and ArClub: a club with its three contact addresses. The competition's
// copy also remembers the archive record it came from.
TableDef clubFields(const QString &name, bool archiveLink)
{
    TableDef t;
    t.name = name;
    t.integer("ClubNr")
        .str("Ort", 30, "")
        .str("Abk", 10, "")
        .str("Nat", 3, "")
        .integer("AdressIdNr", -1)
        .integer("AdressIdNr2", -1)
        .integer("AdressIdNr3", -1);
    if (archiveLink)
        t.integer("ArchivIdNr", -1);
    t.integer("Num1", -1).integer("Num2", -1).str("Text1", 20, "").str("Text2", 20, "");
    t.primary({"ClubNr"});
    t.index("OrtAbk", {"Ort", "Abk"}, true);
    return t;
}

TableDef club()
{
    TableDef t = clubFields("Club", true);
    for (int i = 1; i <= 5; ++i)
        t.field(FT::SmallInt, QString("SGAnz%1").arg(i), 0);
    for (int i = 1; i <= 5; ++i)
        t.field(FT::Currency, QString("SG%1").arg(i), 0.0);
    t.stages(FT::SmallInt, "StBlock", -1);
    return t;
}

// Start organisation shared by categories and courses.
void startOrganisation(TableDef &t)
{
    t.integer("StartNr1", -1).field(FT::SmallInt, "Vakant", -1);
    t.stages(FT::Integer, "StartZ1", WKZeitNone)
        .stages(FT::Integer, "StartInt", WKZeitNone)
        .stages(FT::SmallInt, "Startbox", -1)
        .stages(FT::SmallInt, "StartTyp", 0);
}

TableDef kat()
{
    TableDef t;
    t.name = "Kat";
    t.field(FT::SmallInt, "KatNr")
        .str("KatKurz", 6, "")
        .str("KatLang", 20, "")
        .str("KatTx", 80, "")
        .field(FT::Currency, "Startgeld", 0.0)
        .field(FT::Currency, "StartgeldEt", 0.0)
        .field(FT::Currency, "Startgeld2", 0.0)
        .field(FT::SmallInt, "AlterVon", -1)
        .field(FT::Boolean, "Maennlich", true)
        .integer("ArchivIdNr", -1)
        .field(FT::SmallInt, "KatTyp1", 0)
        .field(FT::SmallInt, "KatTyp2", 0)
        .integer("Num1", -1)
        .integer("Num2", -1)
        .integer("Num3", -1);
    for (int i = 1; i <= 10; ++i)
        t.integer(QString("ErgDr%1").arg(i), -1);
    for (int i = 1; i <= 10; ++i)
        t.integer(QString("ErgDrOW%1").arg(i), -1);
    // The numbers of the automatic result with the overall standing; a new
    // category has none.
    t.integer("ErgDr0").integer("ErgDrOW0");
    startOrganisation(t);
    t.stages(FT::SmallInt, "BahnNr", -1).stages(FT::Boolean, "EtOK", true).stages(FT::SmallInt, "StartPlatz", -1);
    t.primary({"KatNr"});
    t.index("KatKurz", {"KatKurz"}, true);
    return t;
}

TableDef bahnen()
{
    TableDef t;
    t.name = "Bahnen";
    t.field(FT::SmallInt, "BahnNr").str("Bez", 30, "");
    startOrganisation(t);
    t.primary({"BahnNr"});
    return t;
}

TableDef bahnTeil()
{
    TableDef t;
    t.name = "BahnTeil";
    t.field(FT::SmallInt, "BahnNr", -1)
        .field(FT::SmallInt, "TbNr", -1)
        .str("Bez", 30, "")
        .field(FT::Float, "BahnKm", 0.0)
        .field(FT::SmallInt, "BahnHm", -1);
    t.primary({"BahnNr", "TbNr"});
    t.index("TbNr", {"BahnNr", "TbNr"});
    return t;
}

TableDef bahnPosten()
{
    TableDef t;
    t.name = "BahnPosten";
    t.field(FT::SmallInt, "BahnNr", -1)
        .field(FT::SmallInt, "TbNr", -1)
        .field(FT::SmallInt, "PNr", -1)
        .field(FT::SmallInt, "CodeNr", -1)
        .str("Bez", 30, "");
    t.primary({"BahnNr", "TbNr", "PNr"});
    t.index("PNr", {"BahnNr", "TbNr", "PNr"});
    return t;
}

// FinishLog: the finish journal of timing devices and card punches.
TableDef finishLog()
{
    TableDef t;
    t.name = "FinishLog";
    t.integer("IdNr")
        .field(FT::DateTime, "SILesezeit", 0.0)
        .field(FT::DateTime, "SIManzeit", 0.0)
        .field(FT::SmallInt, "SICnt", -1)
        .integer("StartNr", -1)
        .field(FT::SmallInt, "LNr", -1)
        .field(FT::SmallInt, "CodeNr", -1)
        .integer("Zeit", WKZeitNone)
        .field(FT::SmallInt, "BahnNr", -1)
        .field(FT::SmallInt, "TbNr", -1)
        .field(FT::SmallInt, "PNr", -1)
        .field(FT::SmallInt, "FCode", -1)
        .integer("SIKartenNr", -1)
        .field(FT::SmallInt, "SITag", -1)
        .integer("SIZeit", WKZeitNone)
        // The token the time or punch got when it arrived at its workstation:
        // a store whose answer was lost is looked up by it. It and the fields
        // after it are last: a journal made before them gets them at its end
        // (TFinishJournal).
        .field(FT::LargeInt, "Kennung")
        // The finish the record's time took the place of at its runner, one
        // his punches had not given (imported, stored without its source),
        // and where it came from (ZielQuelle): his again when the time is
        // taken back. None: WKZeitNone or empty.
        .integer("ZielVorher", WKZeitNone)
        .field(FT::SmallInt, "ZielQuelleVorher", -1);
    t.primary({"IdNr"});
    t.index("Zeit", {"Zeit"});
    t.index("CodeNr", {"CodeNr", "Zeit"});
    // A card's punch waiting for its time, and a participant's time at a point.
    t.index("SIKartenNr", {"SIKartenNr", "CodeNr", "SIZeit"});
    t.index("StartNr", {"StartNr", "CodeNr"});
    // One record a token: a second store of an item (its first one's commit
    // still on its way to the server) waits for the first and then meets it.
    // Records without a token (empty) are many.
    t.index("Kennung", {"Kennung"}, false, true);
    return t;
}

// FinishKennung: the token of an item whose store filled a journal record
// made for another item (a card punch that gives its runner an earlier PC
// time keeps that time's own token on the record), written in the same
// transaction: a punch read back after a crash or tried again after a lost
// answer is found by its own token and applied no second time.
TableDef finishKennung()
{
    TableDef t;
    t.name = "FinishKennung";
    t.field(FT::LargeInt, "Kennung").integer("IdNr", -1);
    t.primary({"Kennung"});
    return t;
}

// SpKat: timing points shown in the speaker window, per category.
TableDef spKat()
{
    TableDef t;
    t.name = "SpKat";
    t.integer("IdNr").integer("KatNr", -1).integer("TbNr", -1).integer("PNr", -1).integer("CodeNr", -1).field(
        FT::Boolean, "Show", true);
    t.primary({"IdNr"});
    t.index("KatNr", {"KatNr", "TbNr", "PNr"});
    return t;
}

// SITeiln: the last card read per participant.
TableDef siTeiln()
{
    TableDef t;
    t.name = "SITeiln";
    t.integer("IdNr")
        .integer("SIKartenNr", -1)
        .field(FT::SmallInt, "SCVersion", -1)
        .field(FT::DateTime, "ProdDatum", 0.0)
        .field(FT::DateTime, "SILesezeit", 0.0)
        .field(FT::DateTime, "SIManzeit", 0.0)
        .field(FT::SmallInt, "SICnt", 0);
    for (const char *punch : {"SIStart", "SILastPosten", "SIZiel", "SIClear", "SICheck"}) {
        QString base = QString::fromLatin1(punch);
        t.field(FT::SmallInt, base + "P", -1).field(FT::SmallInt, base + "Tag", -1).integer(base, WKZeitNone);
    }
    for (int i = 1; i <= 64; ++i)
        t.field(FT::SmallInt, QString("SIP%1").arg(i), -1);
    for (int i = 1; i <= 64; ++i)
        t.field(FT::SmallInt, QString("SITag%1").arg(i), -1);
    for (int i = 1; i <= 64; ++i)
        t.integer(QString("SIZeit%1").arg(i), WKZeitNone);
    t.primary({"IdNr"});
    t.index("SIKartenNr", {"SIKartenNr"});
    return t;
}

TableDef siTeilnSC6()
{
    TableDef t;
    t.name = "SITeilnSC6";
    t.integer("IdNr").integer("SIKartenNr", -1);
    t.primary({"IdNr"});
    t.index("SIKartenNr", {"SIKartenNr"});
    return t;
}

TableDef siStation()
{
    TableDef t;
    t.name = "SIStation";
    t.integer("IdNr");
    for (const char *f : {"Boardnumber", "MCnumber", "BoardVersion", "HWFunction", "StationStatus", "SCA", "BattKap",
                          "BattVerbrauch", "BMS", "Cfg0", "Cfg1", "SC", "SCTraining", "ModeId", "CodeNr"})
        t.integer(QString::fromLatin1(f), -1);
    t.str("SoftVersion", 10, "");
    for (const char *f : {"SILesezeit", "ProdDate", "BattDatum", "WeckZeit", "EndeZeit"})
        t.field(FT::DateTime, QString::fromLatin1(f), 0.0);
    for (const char *f : {"CfgValid", "ActiveOn", "RSPower", "ExtTimer", "RFModule", "RTClock", "CPCAutosend"})
        t.field(FT::Boolean, QString::fromLatin1(f), false);
    t.primary({"IdNr"});
    return t;
}

TableDef siPunch()
{
    TableDef t;
    t.name = "SIPunch";
    t.integer("IdNr", -1)
        .integer("Boardnumber", -1)
        .field(FT::SmallInt, "SIP", -1)
        .field(FT::SmallInt, "SITag", -1)
        .field(FT::SmallInt, "ModeId", -1)
        .integer("SIKartenNr", -1)
        .integer("SIZeit", WKZeitNone)
        .integer("WKZeit", WKZeitNone);
    t.primary({"IdNr"});
    return t;
}

// Archive: the runner database shared by all competitions.
TableDef arTeiln()
{
    TableDef t;
    t.name = "ArTeiln";
    t.integer("IdNr")
        .str("DBIdNr", 20, "")
        .str("Name", 24, "")
        .str("Vorname", 16, "")
        .field(FT::SmallInt, "Jgg", -1)
        .field(FT::Boolean, "Maennlich", true)
        .integer("ClubNr", -1)
        .integer("ClubIdNr", -1)
        .field(FT::SmallInt, "KatNr", -1)
        .integer("SIKartenNr", -1)
        .integer("AdressIdNr", -1)
        .integer("Num1", -1)
        .integer("Num2", -1)
        .integer("Num3", -1)
        .str("Text1", 20, "")
        .str("Text2", 20, "")
        .str("Text3", 20, "");
    t.primary({"IdNr"});
    t.index("DBIdNr", {"DBIdNr"}, true);
    t.index("Name", {"Name", "Vorname"}, true);
    t.index("ClubIdNr", {"ClubIdNr"});
    t.index("KatNr", {"KatNr", "Name", "Vorname"}, true);
    t.index("SIKartenNr", {"SIKartenNr"});
    t.index("ClubNrName", {"ClubNr", "Name", "Vorname"}, true);
    return t;
}

TableDef arKat()
{
    TableDef t;
    t.name = "ArKat";
    t.field(FT::SmallInt, "KatNr")
        .str("KatKurz", 6, "")
        .str("KatLang", 20, "")
        .field(FT::Currency, "Startgeld", 0.0)
        .field(FT::Currency, "Startgeld2", 0.0)
        .field(FT::Boolean, "Maennlich", true)
        .field(FT::SmallInt, "AlterVon", -1)
        .field(FT::SmallInt, "KatTyp1", 0)
        .field(FT::SmallInt, "KatTyp2", 0);
    t.primary({"KatNr"});
    t.index("KatKurz", {"KatKurz"}, true);
    return t;
}

TableDef siLost()
{
    TableDef t;
    t.name = "SILost";
    t.integer("SIKartenNr", -1).field(FT::Date, "Datum", 0.0).str("Text", 60, "");
    t.primary({"SIKartenNr"});
    t.index("Datum", {"Datum"});
    return t;
}

QStringList namesOf(const QList<TableDef> &defs)
{
    QStringList names;
    for (const TableDef &d : defs)
        names << d.name;
    return names;
}

} // namespace

const QList<TableDef> &CompetitionTableDefs()
{
    static const QList<TableDef> defs{teiln(),     teilnZeit(), adressFields("Adress"), club(),       kat(),
                                      bahnen(),    bahnTeil(),  bahnPosten(),           finishLog(),  spKat(),
                                      siTeiln(),   siTeilnSC6(), siStation(),           siPunch()};
    return defs;
}

const QList<TableDef> &ArchiveTableDefs()
{
    static const QList<TableDef> defs{arTeiln(), adressFields("ArAdress"), clubFields("ArClub", false), arKat(),
                                      siLost()};
    return defs;
}

const TableDef &FinishTokenTableDef()
{
    static const TableDef def = finishKennung();
    return def;
}

QStringList CompetitionTableNames()
{
    return namesOf(CompetitionTableDefs());
}

QStringList ArchiveTableNames()
{
    return namesOf(ArchiveTableDefs());
}

const TableDef *FindTableDef(const QString &tableName)
{
    for (const QList<TableDef> *list : {&CompetitionTableDefs(), &ArchiveTableDefs()})
        for (const TableDef &d : *list)
            if (d.name.compare(tableName, Qt::CaseInsensitive) == 0)
                return &d;
    return nullptr;
}

int EnsureTemplateDatabase(const QString &folder, int localeId)
{
    if (!Database::isServerName(folder))
        QDir().mkpath(folder);
    Database &db = Database::open(folder, true);
    int written = 0;
    for (const QList<TableDef> *list : {&CompetitionTableDefs(), &ArchiveTableDefs()})
        for (const TableDef &def : *list) {
            if (db.hasTable(def.name)) {
                TableDef stored = db.tableDef(def.name);
                if (stored == def && db.tableLocale(def.name) == localeId)
                    continue;
            }
            db.createTable(def, localeId);
            ++written;
        }
    return written;
}
