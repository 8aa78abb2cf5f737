// Participant and club lines of the participant imports, delimited and fixed
// width, cut into their fields and applied to a real competition database:
// a line always gives all its fields, each a trimmed piece no longer than
// the line, and applying it ends with exactly one outcome counted and the
// competition as it was once the run is not committed.
#include "fuzz/FuzzSupport.h"

#include "core/MLTranslator.h"
#include "core/TableDefs.h"
#include "core/TeilnImport.h"
#include "core/TextUtil.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "platform/Win1252.h"

#include <QDir>

#include <sqlite3.h>

namespace {

QString g_folder;
sqlite3_stmt *g_countTeiln = nullptr;

// The participants stored, asked of the database file itself: a cursor
// opened for it would read the whole table layout and every record id
// again for each input.
int teilnCount()
{
    if (!g_countTeiln
        && sqlite3_prepare_v2(Database::open(g_folder).handle(), "SELECT count(*) FROM Teiln", -1, &g_countTeiln,
                              nullptr)
               != SQLITE_OK)
        fuzz::Fail("cannot count the participants");
    const int rc = sqlite3_step(g_countTeiln);
    const int count = rc == SQLITE_ROW ? sqlite3_column_int(g_countTeiln, 0) : -1;
    sqlite3_reset(g_countTeiln);
    FUZZ_CHECK(rc == SQLITE_ROW, QString::fromUtf8(sqlite3_errstr(rc)));
    return count;
}

void makeCompetition()
{
    g_folder = fuzz::TempFile(QStringLiteral("PXWK0001"));
    QDir().mkpath(g_folder);
    Database &d = Database::open(g_folder, true);
    for (const TableDef &def : CompetitionTableDefs())
        d.createTable(def, 0);
    // The run adds this index for itself otherwise, and takes it away again:
    // two changes of the schema per input.
    d.addIndex(QStringLiteral("Teiln"),
               IndexDef{QStringLiteral("DBIdNr"), {QStringLiteral("DBIdNr")}, false, true, false});
    const auto add = [](const QString &table, const QList<std::pair<QString, QVariant>> &values) {
        Table t(g_folder, table);
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.setValue(field, value);
        t.post();
    };
    add(QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"Startgeld", 10.0}});
    add(QStringLiteral("Club"), {{"ClubNr", 0}, {"Ort", "Vakant"}});
    add(QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Musterhausen"}, {"Abk", "TSV"}});
    add(QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 1}, {"Name", "Alt"}, {"KatNr", 1}, {"SIKartenNr1", 5}});
    add(QStringLiteral("SITeiln"), {{"IdNr", 9}, {"SIKartenNr", 5}});
}

void checkFields(const QStringList &fields, int count, const QString &line)
{
    FUZZ_CHECK(fields.size() == count, QStringLiteral("%1 fields of \"%2\"").arg(fields.size()).arg(line));
    for (const QString &f : fields) {
        FUZZ_CHECK(f.size() <= line.size(), "field \"" + f + "\" of \"" + line + "\"");
        FUZZ_CHECK(f == TrimText(f), "untrimmed \"" + f + "\"");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    EnsureTranslationTable();
    makeCompetition();
    return 0;
}

// Bytes: the rule set and mode, the identifying field and format, the
// delimiter, the quote, then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    TTeilnImportSettings s;
    s.rules = data[0] & 1 ? TImportRules::Exchange : TImportRules::Entry;
    s.mode = (data[0] >> 1) & 3;
    static const char *const idents[] = {"StartNr", "DBIdNr", "Name", "SIKartenNr"};
    s.identField = QLatin1String(idents[data[1] & 3]);
    s.format = (data[1] >> 2) & 1;
    s.clubsNew = data[1] & 16;
    s.katsNew = data[1] & 32;
    s.delimiter = Win1252::decode(QByteArray(1, char(data[2]))).at(0);
    s.quote = Win1252::decode(QByteArray(1, char(data[3]))).at(0);
    const QString line = Win1252::decode(QByteArray(reinterpret_cast<const char *>(data + 4), qsizetype(size - 4)));

    checkFields(ReadTeilnFields(line, s.format, s.delimiter, s.quote), TeilnCol::Count, line);
    checkFields(ReadClubFields(line, s.format, s.delimiter, s.quote), ClubCol::Count, line);

    {
        TTeilnImport run(g_folder, s);
        run.Open();
        run.DeleteOldData();
        const bool stored = run.ImportTeilnLine(line);
        const TTeilnImportCounts &c = run.Counts();
        const int outcomes = c.teilnInserted + c.teilnChanged + c.teilnErrors;
        FUZZ_CHECK(outcomes >= 1 && outcomes <= 2, "outcomes " + QString::number(outcomes) + " of \"" + line + "\"");
        FUZZ_CHECK(!stored || c.teilnInserted + c.teilnChanged == 1, "stored without a count: \"" + line + "\"");
        if (s.rules == TImportRules::Entry)
            (void)run.ImportClubLine(line);
        run.CountDuplicates();
        // Not committed: everything goes back.
    }
    FUZZ_CHECK(teilnCount() == 1, "a run that was not committed left participants: \"" + line + "\"");
    return 0;
}
