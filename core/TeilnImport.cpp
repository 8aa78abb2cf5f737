/*
 * Imports participants from delimited or fixed-width text lines into the competition tables, under
 * either exchange or entry rules; entry lists also bring their clubs and addresses. TTeilnImport
 * keeps its state in Impl: cursors on the participant, category, club, address, SI-card and time
 * tables, a second participant cursor used only for look-ups, the next free ids, and the current
 * refusal message. Calls must come in the order RunTeilnImport uses: Open, DeleteOldData, any
 * number of line imports, CountDuplicates, then Commit. The destructor rolls back anything
 * uncommitted and releases the tables. A refused line is cancelled, logged and counted, and the
 * next line goes on.
 */
#include "core/TeilnImport.h"

#include "core/MLTranslator.h"
#include "core/Money.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKZeit.h"
#include "core/ZielQuelle.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "platform/Win1252.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

// Key column shared by the participant, address and SI-card look-ups and by the id counters.
const QString kIdNr = QStringLiteral("IdNr");

// A refused line: the message it is logged with.
struct Refusal
{
    // Holds the message that was current when refuse() threw, so the per-line handler logs that
    // text even if message changes later. The address helpers throw Refusal{} with an empty
    // message, and their own catch-all swallows it.
    QString message;
};

QString up(const QString &s) { return s.toUpper(); }

bool sameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Largest non-null integer in the column, read in batches over the whole table. An empty table or
// an all-null column gives 0, so maxOf(...) + 1 yields 1 as the first id.
int maxOf(Table &table, const QString &field)
{
    int result = 0;
    table.forEachBatchRow({field}, [&](const BatchRow &row) {
        if (!row.isNull(0))
            result = std::max<qint64>(result, row.integer(0));
    });
    return result;
}

// One equality condition for a cursor filter; ci makes text comparisons ignore letter case.
FilterCondition eq(const QString &field, const QVariant &value, bool ci = false)
{
    FilterCondition c;
    c.field = field;
    c.value = value;
    c.caseInsensitive = ci;
    return c;
}

} // namespace

// ---------------------------------------------------------------- field reading

const QList<int> &TeilnWidths(bool wideSex)
{
    // Column widths of a participant line, in reading order; the two layouts differ only in the
    // Sex column.
    static const QList<int> narrow{5, 8, 8, 24, 16, 2, 1, 5, 1, 11, 11, 11, 2, 5, 10, 30, 3, 5, 6, 20, 5, 5, 5, 20, 20,
                                   20, 24, 24, 24, 10, 30, 20, 20, 30, 5, 1, 12, 1};
    // Built once from the narrow list, so Sex is the only column that can differ between the
    // layouts.
    static const QList<int> wide = [] {
        QList<int> w = narrow;
        w[TeilnCol::Sex] = 3;
        return w;
    }();
    return wideSex ? wide : narrow;
}

const QList<int> &ClubWidths()
{
    // Widths of a club line's columns, in reading order.
    static const QList<int> widths{5, 10, 30, 3, 5, 5, 20, 20, 24, 24, 24, 10, 30, 20, 20, 30};
    return widths;
}

namespace {
// The widths list fixes how many fields come back, in every format. ReadImportField is handed the
// one position variable for each column in turn, and format 1 is passed as its boolean switch.
QStringList readFields(const QString &line, const QList<int> &widths, int format, QChar delimiter, QChar quote)
{
    QStringList out;
    out.reserve(widths.size());
    int position = 1;
    for (int width : widths)
        out << ReadImportField(line, position, format == 1, quote, delimiter, width);
    return out;
}
} // namespace

// Width of the Sex column for a line. It is 0 outside format 1; in format 1, a line of 462 or more
// characters counts as the wide layout (3) and any shorter line as the narrow one (1).
int TeilnSexWidth(const QString &line, int format)
{
    if (format != 1)
        return 0;
    // Our own writer's lines are 462 characters; the narrower layout's 460.
    return line.size() >= 462 ? 3 : 1;
}

QStringList ReadTeilnFields(const QString &line, int format, QChar delimiter, QChar quote)
{
    // The layout is chosen from each line's own length, so lines of both layouts can be read in
    // one run.
    return readFields(line, TeilnWidths(TeilnSexWidth(line, format) == 3), format, delimiter, quote);
}

QStringList ReadClubFields(const QString &line, int format, QChar delimiter, QChar quote)
{
    return readFields(line, ClubWidths(), format, delimiter, quote);
}

// Every field is followed by a semicolon, the last one included: {"a", "", "b"} gives "a;;b;". The
// result serves as the logged text of club lines built from participant columns.
QString JoinFields(const QStringList &fields)
{
    QString s;
    for (const QString &f : fields)
        s += f + QLatin1Char(';');
    return s;
}

// Checks a file's first line against the expected header. The part CutAtSecondChar returns for the
// delimiter must be a prefix of the upper-cased header, and an empty cut never fits. The cut
// itself is not upper-cased, so a first line in lower case does not fit.
bool FormatLineFits(const QString &firstLine, const QString &header, QChar delimiter)
{
    const QString cut = CutAtSecondChar(firstLine, delimiter);
    if (cut.isEmpty())
        return false;
    return up(header).startsWith(cut);
}

// ---------------------------------------------------------------- the engine

struct TTeilnImport::Impl
{
    // Back reference to the owner, whose settings, counts, log and assigned club number the engine
    // reads and writes.
    TTeilnImport &q;
    QString folder;
    // Open opens and locks all of these except check. check is a second cursor on Teiln that
    // findTeiln filters, so the cursor being written keeps its position.
    Table teiln, check, kat, club, adress, siTeiln, teilnZeit;
    // Opened only for entry rules with an archive folder; otherwise inactive, which importClub
    // tests.
    Table arClub, arAdress;
    // Started at the end of Open. Commit ends it; otherwise the destructor resets it.
    std::unique_ptr<Transaction> transaction;
    // Set only when Open created the DBIdNr index itself, so the destructor removes only that
    // index.
    bool addedDBIdIndex = false;
    bool opened = false;
    // Next free ids. Open sets them from the tables' maxima; DeleteOldData and archive copies
    // raise them.
    int nextTeilnId = 1;
    int nextAdressId = 1;
    QString female;    // upper case
    QString vacant;
    // Set before every step that may refuse, because refuse() and the generic exception handlers
    // both log whatever it holds at that moment.
    QString message;   // the current refusal message

    explicit Impl(TTeilnImport &owner) : q(owner) {}

    const TTeilnImportSettings &s() const { return q.m_settings; }
    TTeilnImportCounts &c() { return q.m_counts; }
    // False sends importTeiln down the exchange path.
    bool entry() const { return s().rules == TImportRules::Entry; }
    // Format 2 counts as XML, which changes club numbering, category lookup and the female mark.
    bool xml() const { return s().format == 2; }
    // Column name for the current stage: stage 2 turns "SIKartenNr" into "SIKartenNr2".
    QString stageField(const char *base) const { return QString::fromLatin1(base) + QString::number(s().stage); }

    // Log lines show tabs as semicolons, and the message is translated at the moment it is logged.
    void log(const QString &line, const QString &msg) { q.m_log.append({TabsToSemicolons(line), MLTranslate(msg)}); }
    // Aborts the current line with the message current at that moment, so callers set message
    // first.
    [[noreturn]] void refuse() { throw Refusal{message}; }

    void setText(Table &t, const char *field, const QString &value) { t.setValue(QLatin1String(field), value); }
    void setInt(Table &t, const char *field, int value) { t.setValue(QLatin1String(field), value); }

    // ---- participants ----
    struct Found
    {
        // Number of rows matching the key, and the IdNr of the row the filtered cursor stands on;
        // -1 when nothing matches.
        int count = 0;
        int idNr = -1;
    };

    // The participants carrying the identifying value; the check cursor is
    // filtered on it, never the cursor being written.
    Found findTeiln(const QString &ident, int chip, int startNr, const QString &dbId, const QString &name,
                    const QString &vorname)
    {
        // SIKartenNr uses the current stage's card column. Name needs both surname and first name
        // to match, ignoring case. Any other ident falls back to the start number.
        QList<FilterCondition> conds;
        if (ident == QLatin1String("SIKartenNr"))
            conds << eq(stageField("SIKartenNr"), chip);
        else if (ident == QLatin1String("DBIdNr"))
            conds << eq(QStringLiteral("DBIdNr"), dbId, true);
        else if (ident == QLatin1String("Name"))
            conds << eq(QStringLiteral("Name"), name, true) << eq(QStringLiteral("Vorname"), vorname, true);
        else
            conds << eq(QStringLiteral("StartNr"), startNr);
        check.setFilter(conds);
        Found f;
        f.count = check.recordCount();
        // Only meaningful when count is 1; with more rows the caller refuses before using it.
        if (f.count > 0)
            f.idNr = check.fieldByName(kIdNr).asInteger();
        return f;
    }

    // Any identifying field other than the three known ones is treated as StartNr, matching
    // findTeiln's fallback.
    QString identField() const
    {
        const QString &f = s().identField;
        if (f == QLatin1String("SIKartenNr") || f == QLatin1String("DBIdNr") || f == QLatin1String("Name"))
            return f;
        return QStringLiteral("StartNr");
    }

    // True when the line has nothing to look the participant up by: a chip or start number below
    // 1, an empty database id, or both name parts empty. A surname alone is enough for the Name
    // key.
    static bool keyMissing(const QString &ident, int chip, int startNr, const QString &dbId, const QString &name,
                           const QString &vorname)
    {
        if (ident == QLatin1String("SIKartenNr"))
            return chip < 1;
        if (ident == QLatin1String("DBIdNr"))
            return dbId.isEmpty();
        if (ident == QLatin1String("Name"))
            return name.isEmpty() && vorname.isEmpty();
        return startNr < 1;
    }

    // Refusal text for update-only mode when no participant matches. Entry rules call a missing
    // card an SI card, exchange rules a chip.
    QString notFoundMessage(const QString &ident) const
    {
        if (ident == QLatin1String("SIKartenNr"))
            return entry() ? QStringLiteral("SI-Karte nicht gefunden") : QStringLiteral("Chip-Nr nicht gefunden");
        if (ident == QLatin1String("DBIdNr"))
            return QStringLiteral("Datenbank Id nicht gefunden");
        if (ident == QLatin1String("Name"))
            return QStringLiteral("Name nicht gefunden");
        return QStringLiteral("Startnummer unbekannt");
    }

    // The SIKartenNr wording depends on rules and mode: exchange rules with addMode give
    // "Chip-Nr", every other case "SI-Kartennummer".
    QString notUniqueMessage(const QString &ident, bool addMode) const
    {
        if (ident == QLatin1String("SIKartenNr"))
            return !entry() && addMode ? QStringLiteral("Chip-Nr nicht eindeutig")
                                       : QStringLiteral("SI-Kartennummer nicht eindeutig");
        if (ident == QLatin1String("DBIdNr"))
            return QStringLiteral("Datenbank Id nicht eindeutig");
        if (ident == QLatin1String("Name"))
            return QStringLiteral("Name nicht eindeutig");
        return QStringLiteral("Startnummer nicht eindeutig");
    }

    void appendTeiln()
    {
        // The new row gets its defaults, then the next id from the counter. The counter moves on
        // even if the row is later cancelled, which leaves a gap in the ids.
        teiln.append();
        WKDaten().InitTeilnRecord(teiln);
        // The tables are locked for the run: nobody else draws an id meanwhile.
        teiln.setValue(kIdNr, nextTeilnId++);
    }

    void editTeiln(int idNr)
    {
        // A row that is no longer found refuses with the message already set; in importTeiln that
        // is the not-unique text.
        if (!teiln.locate(kIdNr, idNr))
            refuse();
        teiln.edit();
    }

    void appendAdress()
    {
        // Same scheme as appendTeiln, drawing ids from nextAdressId.
        adress.append();
        WKDaten().InitAdressRecord(adress);
        adress.setValue(kIdNr, nextAdressId++);
    }

    // ---- categories ----
    // The category number of an entry line, or a refusal.
    int entryKat(int katNr, const QString &kurz, const QString &lang)
    {
        // LocateEntryKat decides whether to look up by number, short name or long name, and leaves
        // kat on the match whose number is returned. A miss counts a category error and refuses
        // the line with this message.
        message = QStringLiteral("Kategorie unbekannt");
        const bool found = LocateEntryKat(kat, katNr, kurz, lang, xml());
        if (!found) {
            ++c().katsErrors;
            refuse();
        }
        ++c().katsFound;
        return kat.fieldByName(QStringLiteral("KatNr")).asInteger();
    }

    QString impName(int counter) const
    {
        // Placeholder names: counter 7 gives IMP007 and 42 gives IMP042. Above 999 only the last
        // three digits stay, so 1234 gives IMP234.
        QString digits = QString::number(counter).rightJustified(3, QLatin1Char('0'));
        return QStringLiteral("IMP") + digits.right(3);
    }

    // A known category number is kept as it is. A new number is inserted, with an IMP placeholder
    // in place of its short name when that name is already used by another category. Any failure
    // while inserting cancels the row and refuses the line as an unknown category.
    void exchangeKat(int katNr, QString kurz, const QString &lang)
    {
        if (kat.locate(QStringLiteral("KatNr"), katNr)) {
            ++c().katsFound;
            return;
        }
        try {
            if (kat.locate(QStringLiteral("KatKurz"), kurz, LocateOptions{true, false}))
                kurz = impName(++c().katKurzChanged);
            kat.append();
            WKDaten().InitKatRecord(kat);
            setInt(kat, "KatNr", katNr);
            setText(kat, "KatKurz", kurz);
            setText(kat, "KatLang", lang);
            kat.post();
            ++c().katsInserted;
        } catch (const std::exception &) {
            kat.cancel();
            ++c().katsErrors;
            message = QStringLiteral("Kategorie unbekannt");
            refuse();
        }
    }

    // ---- clubs of the exchange file ----
    void exchangeClub(int clubNr, QString abk, const QString &nat, QString ort)
    {
        // A known club number is kept as it is; otherwise the club is inserted.
        if (club.locate(QStringLiteral("ClubNr"), clubNr)) {
            ++c().clubsFound;
            return;
        }
        try {
            const bool taken = club.locate(QStringList{QStringLiteral("Ort"), QStringLiteral("Abk")}, {ort, abk},
                                           LocateOptions{true, false});
            // Abk becomes an IMP placeholder in three cases: the Ort/Abk pair already exists, a
            // nonzero club carries the vacant name, or Ort is empty. Club 0 may carry the vacant
            // name, as the club DeleteOldData creates does. An empty Ort takes the old Abk, or the
            // placeholder when Abk was empty too: Ort "" with Abk "X" is stored as Ort "X" and Abk
            // IMPnnn.
            if (taken || (clubNr != 0 && sameText(ort, vacant)) || ort.isEmpty()) {
                if (ort.isEmpty())
                    ort = abk;
                abk = impName(++c().clubAbkChanged);
                if (ort.isEmpty())
                    ort = abk;
            }
            club.append();
            WKDaten().InitClubRecord(club);
            setInt(club, "ClubNr", clubNr);
            setText(club, "Ort", ort);
            setText(club, "Abk", abk);
            setText(club, "Nat", nat);
            club.post();
            ++c().clubsInserted;
        } catch (const std::exception &) {
            club.cancel();
            ++c().clubsErrors;
            message = QStringLiteral("Verein unbekannt");
            refuse();
        }
    }

    // ---- clubs of the entry import ----
    QString clubLogKey(int lineNr, const QString &abk, const QString &ort) const
    {
        // Log key: the assigned club number, or $$ when the line's number was below 0, followed by
        // Abk and Ort trimmed. Assigned 12, empty Abk and Ort "B" give "12 B".
        const QString key = lineNr < 0 ? QStringLiteral("$$") : QString::number(q.m_assignedClubNr);
        return key + QLatin1Char(' ') + TrimText(abk + QLatin1Char(' ') + ort);
    }

    // Moves the club cursor onto the match, so a caller that needs another row must locate it
    // again afterwards.
    bool clubOrtAbkExists(const QString &ort, const QString &abk, int *clubNr = nullptr)
    {
        if (!club.locate(QStringList{QStringLiteral("Ort"), QStringLiteral("Abk")}, {ort, abk},
                         LocateOptions{true, false}))
            return false;
        if (clubNr)
            *clubNr = club.fieldByName(QStringLiteral("ClubNr")).asInteger();
        return true;
    }

    // Next number above every club, but never below minimum. With clubs up to 120 and minimum
    // 90001 it gives 90001; with clubs up to 90005 it gives 90006. Each call reads the whole club
    // table.
    int nextClubNr(int minimum) { return std::max(maxOf(club, QStringLiteral("ClubNr")) + 1, minimum); }

    // Imports one club line, or, with fromParticipant, the club columns of an entry participant.
    // The number it settles on is left in q.m_assignedClubNr, which importTeiln reads next. First
    // it decides whether the club exists, comes from the archive or is new, and which number it
    // gets. Then it refuses doubled Ort/Abk pairs, writes or updates the record and, for plain
    // club lines, the club's address. Returns false after logging a refusal.
    bool importClub(const QStringList &in, const QString &line, bool fromParticipant)
    {
        QStringList f = in;
        // Short lines are padded so every column index below is valid.
        while (f.size() < ClubCol::Count)
            f << QString();
        const int lineNr = StrToIntOrMinus1(f[ClubCol::Nr]);
        int num1 = StrToIntOrMinus1(f[ClubCol::Num1]);
        int num2 = StrToIntOrMinus1(f[ClubCol::Num2]);
        QString abk = f[ClubCol::Abk], ort = f[ClubCol::Ort], nat = f[ClubCol::Nat];
        QString text1 = f[ClubCol::Text1], text2 = f[ClubCol::Text2];
        // Every refusal in this method logs this text; the doubled case first logs its own reason
        // under the club's key.
        message = QStringLiteral("+++ ") + MLTranslate(QStringLiteral("Nicht importiert")) + QLatin1Char(' ')
                  + MLTranslate(QStringLiteral("Vereinsangaben unvollständig"));
        // Starts as the line's own number; the branches below may replace it.
        q.m_assignedClubNr = lineNr;
        // The archive counts only when the settings ask for it and Open actually opened it.
        const bool archive = s().archive && arClub.active();
        const bool copyNo = s().archiveCopyClubNo;
        const QStringList ortAbk{QStringLiteral("Ort"), QStringLiteral("Abk")};
        try {
            // No number and no names leave nothing to find or create.
            if (lineNr < 1 && ort.isEmpty() && abk.isEmpty())
                refuse();
            bool existing = false, fromArchive = false;
            if (lineNr > 0) {
                if (club.locate(QStringLiteral("ClubNr"), lineNr)) {
                    existing = true;
                    // A line giving only a known number takes over everything the stored club
                    // holds, so the update below finds no change.
                    if (ort.isEmpty() && abk.isEmpty()) {
                        ort = club.fieldByName(QStringLiteral("Ort")).asString();
                        abk = club.fieldByName(QStringLiteral("Abk")).asString();
                        nat = club.fieldByName(QStringLiteral("Nat")).asString();
                        text1 = club.fieldByName(QStringLiteral("Text1")).asString();
                        text2 = club.fieldByName(QStringLiteral("Text2")).asString();
                        num1 = FieldAsInt(club.fieldByName(QStringLiteral("Num1")));
                        num2 = FieldAsInt(club.fieldByName(QStringLiteral("Num2")));
                    }
                } else if (archive && copyNo && arClub.locate(QStringLiteral("ClubNr"), lineNr)) {
                    fromArchive = true;
                } else if (archive && copyNo) {
                    // A number of our own for a club neither side knows,
                    // never one a club already carries.
                    q.m_assignedClubNr = lineNr >= 90001 ? lineNr : nextClubNr(90001);
                } else if (archive && arClub.locate(ortAbk, {ort, abk}, LocateOptions{true, false})) {
                    // Without number copying, the archive is matched by Ort and Abk, and the
                    // line's own number is kept.
                    fromArchive = true;
                }
            } else {
                // Without a number, an existing club with the same Ort and Abk lends its number.
                int nr = -1;
                if (clubOrtAbkExists(ort, abk, &nr)) {
                    existing = true;
                    q.m_assignedClubNr = nr;
                } else if (archive && arClub.locate(ortAbk, {ort, abk}, LocateOptions{true, false})) {
                    fromArchive = true;
                    // The archive's number is reused only when copying is on, the number is
                    // positive and no club carries it yet; otherwise the next free number from 1
                    // is taken.
                    const int archiveNr = arClub.fieldByName(QStringLiteral("ClubNr")).asInteger();
                    q.m_assignedClubNr = copyNo && archiveNr > 0 && !club.locate(QStringLiteral("ClubNr"), archiveNr)
                                             ? archiveNr
                                             : nextClubNr(1);
                } else {
                    // A new club is numbered after the highest existing one, from 90001 up when
                    // archive numbers are copied.
                    q.m_assignedClubNr = nextClubNr(archive && copyNo ? 90001 : 1);
                }
            }
            if (fromArchive) {
                // The archive's spelling replaces the line's, so the doubled check tests what will
                // actually be stored.
                abk = arClub.fieldByName(QStringLiteral("Abk")).asString();
                ort = arClub.fieldByName(QStringLiteral("Ort")).asString();
            }

            int otherNr = -1;
            // An existing club may keep its own Ort/Abk pair; it counts as doubled only when
            // another number holds the pair or it carries the vacant name. A new club is also
            // refused when its Ort is empty.
            const bool ortAbkTaken = clubOrtAbkExists(ort, abk, &otherNr);
            const bool doubled = existing ? (ortAbkTaken && otherNr != q.m_assignedClubNr) || sameText(ort, vacant)
                                          : ortAbkTaken || sameText(ort, vacant) || ort.isEmpty();
            if (doubled) {
                log(clubLogKey(lineNr, abk, ort), QStringLiteral("Verein (Ort/Abk) doppelt"));
                refuse();
            }
            if (!existing && lineNr > 0 && lineNr != q.m_assignedClubNr) {
                log(clubLogKey(lineNr, abk, ort), QStringLiteral("Club-Nr. geändert"));
                ++c().clubNrChanged;
            }

            // clubOrtAbkExists moved the cursor, so the club is found again by its number before
            // any edit; a row that has vanished refuses the line.
            if (existing && !club.locate(QStringLiteral("ClubNr"), q.m_assignedClubNr))
                refuse();
            const auto writeFields = [&] {
                setInt(club, "ClubNr", q.m_assignedClubNr);
                setText(club, "Ort", ort);
                setText(club, "Abk", abk);
                if (!fromParticipant || !nat.isEmpty())
                    setText(club, "Nat", nat);
                // A club line made from a participant's columns carries no
                // extra fields: the club keeps its own.
                if (!fromParticipant) {
                    setInt(club, "Num1", num1);
                    setInt(club, "Num2", num2);
                    setText(club, "Text1", text1);
                    setText(club, "Text2", text2);
                }
            };
            if (fromArchive) {
                // The copy brings the archive club and its addresses; afterwards the record is
                // given the assigned number.
                WKDaten().CopyClubFromArchive(club, adress, arAdress, arClub);
                club.edit();
                setInt(club, "ClubNr", q.m_assignedClubNr);
                club.post();
                // The copy numbered its addresses itself.
                nextAdressId = std::max(nextAdressId, maxOf(adress, kIdNr) + 1);
                log(clubLogKey(lineNr, abk, ort), QStringLiteral("Verein aus dem Archiv eingefügt"));
                ++c().clubsInserted;
                ++c().clubsFromArchive;
            } else if (!existing) {
                club.append();
                WKDaten().InitClubRecord(club);
                writeFields();
                club.post();
                log(clubLogKey(lineNr, abk, ort), QStringLiteral("Verein neu eingefügt"));
                ++c().clubsInserted;
            } else {
                // Only a real difference leads to an edit, so re-importing the same line counts as
                // found rather than changed. A null Num counts as different.
                const auto differs = [&](const char *field, const QString &value) {
                    return club.fieldByName(QLatin1String(field)).asString() != value;
                };
                const auto numberDiffers = [&](const char *field, int value) {
                    const Field &fd = club.fieldByName(QLatin1String(field));
                    return fd.isNull() || fd.asInteger() != value;
                };
                bool changed = differs("Ort", ort) || differs("Abk", abk);
                if (!fromParticipant || !nat.isEmpty())
                    changed = changed || differs("Nat", nat);
                if (!fromParticipant)
                    changed = changed || differs("Text1", text1) || differs("Text2", text2)
                              || numberDiffers("Num1", num1) || numberDiffers("Num2", num2);
                if (changed) {
                    club.edit();
                    writeFields();
                    club.post();
                    log(clubLogKey(lineNr, abk, ort), QStringLiteral("Verein geändert"));
                    ++c().clubsChanged;
                }
                // Counted as found whether or not it changed.
                ++c().clubsFound;
            }
            // Archive copies bring their own addresses, and club lines built from participant
            // columns leave the address columns empty.
            if (!fromArchive && !fromParticipant)
                clubAddress(f, clubLogKey(lineNr, abk, ort), line);
            return true;
        } catch (const Refusal &r) {
            clubRefused(line, r.message, lineNr, abk, ort);
        } catch (const std::exception &) {
            clubRefused(line, message, lineNr, abk, ort);
        }
        return false;
    }

    // Drops any unposted club or address edit, counts the error and logs the line. XML lists get a
    // second log line under the club's key.
    void clubRefused(const QString &line, const QString &msg, int lineNr, const QString &abk, const QString &ort)
    {
        club.cancel();
        adress.cancel();
        ++c().clubsErrors;
        log(line, msg);
        if (xml())
            log(clubLogKey(lineNr, abk, ort), QStringLiteral("Vereinsmeldungen wurden nicht importiert"));
    }

    // Writes the club's address only when one of its address columns holds text. A club with no
    // link (AdressIdNr 0 or less) gets a new address row, which is then linked; a linked address
    // is edited in place. Any failure, including a link to a row that no longer exists, cancels
    // both cursors, counts an address error and logs the line, while the club itself stays
    // imported.
    void clubAddress(const QStringList &f, const QString &key, const QString &line)
    {
        QString all;
        for (int i = ClubCol::AdrName; i <= ClubCol::AdrEMail; ++i)
            all += f[i];
        if (all.isEmpty())
            return;
        try {
            const int link = FieldAsInt(club.fieldByName(QStringLiteral("AdressIdNr")));
            const bool isNew = link <= 0;
            if (isNew) {
                appendAdress();
            } else {
                if (!adress.locate(kIdNr, link))
                    throw Refusal{};
                adress.edit();
            }
            // Field names in the order of the address columns from AdrName on; the loop requires
            // those eight columns to be consecutive.
            static const char *const names[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
            for (int i = 0; i < 8; ++i)
                setText(adress, names[i], f[ClubCol::AdrName + i]);
            adress.post();
            if (isNew) {
                club.edit();
                club.setValue(QStringLiteral("AdressIdNr"), adress.value(kIdNr));
                club.post();
                log(key, QStringLiteral("Adresse neu eingefügt"));
                ++c().clubAdressInserted;
            } else {
                log(key, QStringLiteral("Adresse geändert"));
                ++c().clubAdressChanged;
            }
        } catch (...) {
            adress.cancel();
            club.cancel();
            ++c().clubAdressErrors;
            log(line, QStringLiteral("Adresse wurde nicht importiert"));
        }
    }

    // ---- a participant ----
    bool importTeiln(const QStringList &in, const QString &line, int sexWidth)
    {
        using namespace TeilnCol;
        // Imports one participant line. It checks year, sex, club and category, finds or creates
        // the row by the identifying field and mode, and writes the fields; then it links the SI
        // card and the address. Short lines are padded first so every column index exists. Returns
        // true once the row is posted; a refusal cancels and logs the line.
        QStringList f = in;
        while (f.size() < TeilnCol::Count)
            f << QString();
        bool posted = false;
        message = QStringLiteral("Teilnehmer wurde nicht importiert");
        try {
            bool yearOk = false;
            int year = f[Jg].toInt(&yearOk);
            // A negative or unreadable year leaves Jgg untouched.
            yearOk = yearOk && year >= 0;
            year = JggFromYear(year);
            // The female mark as wide as the column it was read from: a
            // three-wide column holds the mark our writer wrote.
            QString mark = female;
            // With sexWidth 1 only the first character of the mark is compared; with 0, outside
            // format 1, the whole mark is compared.
            if (sexWidth > 0)
                mark = mark.left(sexWidth).trimmed();
            // Any value but the female mark counts as male, an empty column included; XML lists
            // also accept F as female.
            bool male = up(f[Sex]) != mark;
            if (xml() && up(f[Sex]) == QLatin1String("F"))
                male = false;
            int clubNr = StrToIntOrMinus1(f[ClubNr]);
            const int clubIdNr = StrToIntOrMinus1(f[ClubTIdNr]);
            int katNr = StrToIntOrMinus1(f[KatNr]);
            const int startNr = StrToIntOrMinus1(f[Stnr]);
            const int chip = StrToIntOrMinus1(f[Chip]);
            // An unparsable fee becomes zero.
            std::optional<Money> fee = Money::parse(f[Startgeld]);
            Money amount = fee ? *fee : Money();

            TWKZeit zeit = WKZeitNone, start = WKZeitNone, ziel = WKZeitNone;
            if (entry()) {
                // In XML lists the club comes from the club record imported just before, through
                // m_assignedClubNr.
                if (xml())
                    clubNr = q.m_assignedClubNr;
                katNr = entryKat(katNr, f[Kurz], f[Lang]);
                if (clubNr >= 0 || !f[Abk].isEmpty() || !f[Ort].isEmpty()) {
                    if (!xml()) {
                        message = QStringLiteral("Verein unbekannt");
                        // The participant's club columns are turned into a club line so importClub
                        // can find or create the club. A club number of 0 or less is left out,
                        // which makes importClub search by Ort and Abk.
                        QStringList clubFields(ClubCol::Count);
                        clubFields[ClubCol::Nr] = clubNr > 0 ? QString::number(clubNr) : QString();
                        clubFields[ClubCol::Abk] = f[Abk];
                        clubFields[ClubCol::Ort] = f[Ort];
                        clubFields[ClubCol::Nat] = f[Nat];
                        if (!importClub(clubFields, JoinFields(clubFields), true)) {
                            message = QStringLiteral("Verein unbekannt");
                            refuse();
                        }
                    }
                    clubNr = q.m_assignedClubNr;
                }
                // A missing or non-positive fee takes the category's fee, or zero when the
                // category row is not found.
                if (amount <= Money()) {
                    amount = Money();
                    if (kat.locate(QStringLiteral("KatNr"), katNr))
                        amount = Money::fromDouble(kat.fieldByName(QStringLiteral("Startgeld")).asFloat());
                }
            } else {
                // Exchange lines need a category number. An unknown club or category is created
                // from the line.
                message = QStringLiteral("Kategorie unbekannt");
                if (katNr < 1)
                    refuse();
                if (clubNr >= 0)
                    exchangeClub(clubNr, f[Abk], f[Nat], f[Ort]);
                exchangeKat(katNr, f[Kurz], f[Lang]);
                message = QStringLiteral("Zeitformat fehlerhaft");
                // Each time column is parsed into its own variable; -1 marks a bad time, which
                // counts and refuses the line.
                for (auto [text, value] : {std::pair{Zeit, &zeit}, std::pair{Start, &start}, std::pair{Ziel, &ziel}}) {
                    *value = StrToWKZeit(f[text], s().timeFormat);
                    if (*value == -1) {
                        ++c().badTime;
                        refuse();
                    }
                }
            }

            // Find or create.
            const QString ident = identField();
            const int mode = s().mode;
            bool isNew = true;
            // Replace mode, and add-only under exchange rules, append without any lookup; the
            // other modes need the key.
            const bool appendOnly = mode == imReplace || (!entry() && mode == imAddOnly);
            if (appendOnly) {
                message = QStringLiteral("Teilnehmer wurde nicht importiert");
                appendTeiln();
            } else {
                // Only update-only mode names the key in its not-found refusal.
                message = mode == imUpdateOnly ? notFoundMessage(ident)
                                               : QStringLiteral("Teilnehmer wurde nicht importiert");
                if (keyMissing(ident, chip, startNr, f[DBId], f[Name], f[Vorname]))
                    refuse();
                const Found found = findTeiln(ident, chip, startNr, f[DBId], f[Name], f[Vorname]);
                // Under entry rules, add-only skips a known participant: it is counted as changed,
                // nothing is logged, and false is returned.
                if (mode == imAddOnly) {
                    if (found.count > 0) {
                        ++c().teilnChanged;
                        return false;
                    }
                    appendTeiln();
                } else if (found.count == 0) {
                    if (mode == imUpdateOnly)
                        refuse();
                    appendTeiln();
                } else {
                    // Two or more matches refuse the line rather than pick one.
                    message = notUniqueMessage(ident, mode == imAddAndUpdate);
                    if (found.count > 1)
                        refuse();
                    editTeiln(found.idNr);
                    isNew = false;
                }
            }

            // The address the participant keeps or gets.
            QString all;
            // needAddress is true when any address column holds text.
            for (int i = AdrName; i <= AdrEMail; ++i)
                all += f[i];
            const bool needAddress = !all.isEmpty();

            message = QStringLiteral("Teilnehmer wurde nicht importiert");
            // Read before the fields are written, so the address step can reuse the participant's
            // existing address.
            const int oldAddress = isNew ? -1 : FieldAsInt(teiln.fieldByName(QStringLiteral("AdressIdNr")));
            // Under entry rules, a start number below 1 does not overwrite the stored one.
            if (!entry() || startNr > 0)
                setInt(teiln, "StartNr", startNr);
            teiln.setValue(stageField("SIKartenNr"), chip);
            setText(teiln, "DBIdNr", f[DBId]);
            setText(teiln, "Name", f[Name]);
            setText(teiln, "Vorname", f[Vorname]);
            if (yearOk)
                setInt(teiln, "Jgg", year);
            teiln.setValue(QStringLiteral("Maennlich"), male);
            // An empty block column leaves the stored value alone, as do the empty time and rating
            // columns below.
            if (!f[Block].isEmpty())
                teiln.setValue(stageField("StBlock"), StrToIntOrMinus1(f[Block]));
            // An X sets the flag and any other text clears it; the rented-card and paid flags
            // below follow the same rule.
            teiln.setValue(stageField("AKKen"), up(f[AK]) == QLatin1String("X"));
            if (!entry()) {
                if (!f[Zeit].isEmpty())
                    teiln.setValue(stageField("Zeit"), zeit);
                if (!f[Start].isEmpty())
                    teiln.setValue(stageField("Start"), start);
                if (!f[Ziel].isEmpty()) {
                    teiln.setValue(stageField("Ziel"), ziel);
                    teiln.setValue(stageField("ZielQuelle"), ZielQuelle::Import);
                }
                if (!f[Wertung].isEmpty())
                    teiln.setValue(stageField("NCKen"), StrToIntOrMinus1(f[Wertung]));
            }
            setInt(teiln, "ClubNr", clubNr);
            setInt(teiln, "KatNr", katNr);
            setInt(teiln, "Num1", StrToIntOrMinus1(f[Num1]));
            setInt(teiln, "Num2", StrToIntOrMinus1(f[Num2]));
            setInt(teiln, "Num3", StrToIntOrMinus1(f[Num3]));
            setText(teiln, "Text1", f[Text1]);
            setText(teiln, "Text2", f[Text2]);
            setText(teiln, "Text3", f[Text3]);
            setInt(teiln, "ClubIdNr", clubIdNr);
            teiln.setValue(QStringLiteral("MietSIKarte"), up(f[Gemietet]) == QLatin1String("X"));
            teiln.setValue(QStringLiteral("IstStartgeld"), amount.toDouble());
            teiln.setValue(QStringLiteral("Bezahlt"), up(f[Bezahlt]) == QLatin1String("X"));
            // Marks the link as pending; teilnAddress stores the real id once the address is
            // posted.
            if (needAddress)
                setInt(teiln, "AdressIdNr", -1);
            // Read before post, while the cursor still holds the row.
            const int idNr = teiln.fieldByName(kIdNr).asInteger();
            teiln.post();
            posted = true;
            ++(isNew ? c().teilnInserted : c().teilnChanged);

            // Only entry rules move an SI card record to this participant; message is set in case
            // the link throws.
            if (entry() && chip > 0) {
                message = QStringLiteral("Fehlerhafte SI-Kartennr.");
                linkSICard(chip, idNr);
            }
            // A new participant passes -1, so it always gets a new address.
            if (needAddress)
                teilnAddress(f, line, isNew ? -1 : oldAddress, idNr);
            return true;
        } catch (const Refusal &r) {
            teilnRefused(line, r.message);
        } catch (const TImportCancelled &) {
            throw;
        } catch (const std::exception &) {
            teilnRefused(line, message);
        }
        (void)posted;
        return false;
    }

    // Cancels unposted participant and SI card edits, counts the error and logs the line.
    void teilnRefused(const QString &line, const QString &msg)
    {
        teiln.cancel();
        siTeiln.cancel();
        ++c().teilnErrors;
        log(line, msg);
    }

    // Points the card record with this chip at the participant. When no record exists, or it
    // already points here, SITeiln is left unchanged.
    void linkSICard(int chip, int idNr)
    {
        if (!siTeiln.locate(QStringLiteral("SIKartenNr"), chip))
            return;
        if (siTeiln.fieldByName(kIdNr).asInteger() == idNr)
            return;
        siTeiln.edit();
        siTeiln.setValue(kIdNr, idNr);
        siTeiln.post();
    }

    // Writes the participant's address and links it. If the address cannot be written or linked,
    // the participant stays posted with its pending link, and only an address error is counted and
    // logged.
    void teilnAddress(const QStringList &f, const QString &line, int oldAddress, int idNr)
    {
        using namespace TeilnCol;
        try {
            // Modes 1 and 3 keep the address the participant points to.
            const bool keep = (s().mode == imUpdateOnly || s().mode == imAddAndUpdate) && oldAddress > 0
                              && adress.locate(kIdNr, oldAddress);
            if (keep)
                adress.edit();
            else
                appendAdress();
            static const char *const names[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
            for (int i = 0; i < 8; ++i)
                setText(adress, names[i], f[AdrName + i]);
            const int adressId = adress.fieldByName(kIdNr).asInteger();
            adress.post();
            // The participant cursor is found again by id, because its row was posted before this
            // step.
            if (!teiln.locate(kIdNr, idNr))
                throw Refusal{};
            teiln.edit();
            setInt(teiln, "AdressIdNr", adressId);
            teiln.post();
            ++(keep ? c().adressChanged : c().adressInserted);
        } catch (...) {
            adress.cancel();
            teiln.cancel();
            ++c().adressErrors;
            log(line, QStringLiteral("Adresse wurde nicht importiert"));
        }
    }
};

// Only stores the folder and settings; nothing is opened until Open.
TTeilnImport::TTeilnImport(const QString &folder, const TTeilnImportSettings &settings)
    : d(std::make_unique<Impl>(*this)), m_settings(settings)
{
    d->folder = folder;
}

// Releases the run step by step. Unposted edits are cancelled first, then the open transaction is
// dropped. Every table is then unlocked and closed, each in its own try so one failure does not
// keep the others open. Finally the DBIdNr index that Open added is removed.
TTeilnImport::~TTeilnImport()
{
    for (Table *t : {&d->teiln, &d->kat, &d->club, &d->adress, &d->siTeiln, &d->teilnZeit})
        if (t->active())
            t->cancel();
    try {
        d->transaction.reset(); // rolls back what was not committed
    } catch (...) {
    }
    for (Table *t : {&d->check, &d->teiln, &d->kat, &d->club, &d->adress, &d->siTeiln, &d->teilnZeit, &d->arClub,
                     &d->arAdress}) {
        try {
            if (t->isLocked())
                t->unlockTable();
            t->close();
        } catch (...) {
        }
    }
    if (d->addedDBIdIndex) {
        try {
            Database::open(d->folder).deleteIndex(QStringLiteral("Teiln"), QStringLiteral("DBIdNr"));
        } catch (...) {
        }
    }
}

// Prepares a run and must come before every other step. It settles the female mark and vacant name
// and adds a temporary DBIdNr index when needed. It opens and locks the six working tables, then
// the look-up cursor and, for entry rules, the archive. Finally it sets the id counters from the
// tables' maxima and starts the transaction.
void TTeilnImport::Open()
{
    // Stored trimmed and upper-case so importTeiln can compare it with an upper-cased column.
    d->female = up(TrimText(m_settings.femaleMark.isEmpty() ? MLTranslate(QStringLiteral("W_Female"))
                                                             : m_settings.femaleMark));
    d->vacant = m_settings.vacantName.isEmpty() ? MLTranslate(QStringLiteral("Vakant")) : m_settings.vacantName;

    // Database ids are looked up ignoring case on every line when they
    // identify the participant; an index keeps that from reading the whole
    // table each time. It lives for the run only.
    if (d->identField() == QLatin1String("DBIdNr")) {
        try {
            Database &db = Database::open(d->folder);
            bool has = false;
            for (const IndexDef &i : db.tableDef(QStringLiteral("Teiln")).indexes)
                has = has || i.name.compare(QLatin1String("DBIdNr"), Qt::CaseInsensitive) == 0;
            if (!has) {
                db.addIndex(QStringLiteral("Teiln"), IndexDef{QStringLiteral("DBIdNr"), {QStringLiteral("DBIdNr")}, false,
                                                              true, false});
                d->addedDBIdIndex = true;
            }
        } catch (const std::exception &) {
            // Another component has the table open: the look-ups only take longer.
        }
    }

    const auto bind = [&](Table &t, const char *name) {
        t.setDatabaseName(d->folder);
        t.setTableName(QLatin1String(name));
    };
    bind(d->teiln, "Teiln");
    bind(d->kat, "Kat");
    bind(d->club, "Club");
    bind(d->adress, "Adress");
    bind(d->siTeiln, "SITeiln");
    bind(d->teilnZeit, "TeilnZeit");
    // Each table is locked as soon as it is open; the ids drawn from the counters rely on these
    // locks.
    for (Table *t : {&d->teiln, &d->kat, &d->club, &d->adress, &d->siTeiln, &d->teilnZeit}) {
        t->open();
        t->lockTable();
    }
    d->check.setDatabaseName(d->folder);
    d->check.setTableName(QStringLiteral("Teiln"));
    // Opened alongside teiln rather than through the lock loop above.
    d->check.openAlongside(d->teiln);
    // Archive cursors are opened only for entry rules with an archive folder; importClub tests
    // whether they are active.
    if (m_settings.rules == TImportRules::Entry && m_settings.archive && !m_settings.archiveFolder.isEmpty()) {
        d->arClub.setDatabaseName(m_settings.archiveFolder);
        d->arClub.setTableName(QStringLiteral("ArClub"));
        d->arAdress.setDatabaseName(m_settings.archiveFolder);
        d->arAdress.setTableName(QStringLiteral("ArAdress"));
        d->arClub.open();
        d->arAdress.open();
    }
    // Empty tables give 1.
    d->nextTeilnId = maxOf(d->teiln, kIdNr) + 1;
    d->nextAdressId = maxOf(d->adress, kIdNr) + 1;
    // The transaction starts after the tables and counters are ready, so DeleteOldData and every
    // line fall inside it.
    d->transaction = std::make_unique<Transaction>(d->folder);
    d->opened = true;
}

// Clears what the settings ask for before any line is read. step, which may be empty, is told each
// table's name before work on that table begins.
void TTeilnImport::DeleteOldData(const std::function<void(const QString &)> &step)
{
    const auto tell = [&](const QString &table) {
        if (step)
            step(table);
    };
    if (m_settings.mode == imReplace) {
        // New participants never take an id that a card or punch record still carries.
        tell(QStringLiteral("Teiln"));
        // Computed before the tables are emptied: with maxima 40, 55 and 12, new participants
        // start at 56.
        d->nextTeilnId = std::max({maxOf(d->teiln, kIdNr), maxOf(d->siTeiln, kIdNr),
                                   maxOf(d->teilnZeit, QStringLiteral("TeilnIdNr"))})
                         + 1;
        tell(QStringLiteral("Adress"));
        // When clubs are renewed too, every address goes, club addresses included. Otherwise only
        // the addresses participants point to are deleted, and club addresses stay.
        if (m_settings.clubsNew) {
            d->adress.emptyTable();
        } else {
            QList<int> ids;
            // The ids are collected first and deleted afterwards, not while teiln is being read.
            d->teiln.forEachBatchRow({QStringLiteral("AdressIdNr")}, [&](const BatchRow &row) {
                if (!row.isNull(0) && row.integer(0) > 0)
                    ids << int(row.integer(0));
            });
            for (int id : ids)
                if (d->adress.locate(kIdNr, id))
                    d->adress.deleteRecord();
        }
        tell(QStringLiteral("Teiln"));
        d->teiln.emptyTable();
        // The look-up cursor is refreshed so it no longer sees the removed rows.
        d->check.refresh();
        tell(QStringLiteral("SITeiln"));
        d->siTeiln.emptyTable();
        tell(QStringLiteral("TeilnZeit"));
        d->teilnZeit.emptyTable();
    }
    // New clubs start with only the vacant club, number 0, which exchangeClub and importClub treat
    // specially.
    if (m_settings.clubsNew) {
        tell(QStringLiteral("Club"));
        d->club.emptyTable();
        d->club.append();
        WKDaten().InitClubRecord(d->club);
        d->club.setValue(QStringLiteral("ClubNr"), 0);
        d->club.setValue(QStringLiteral("Ort"), d->vacant);
        d->club.post();
    }
    // Categories are emptied only under exchange rules, whose lines create them again; entry lines
    // must find existing ones.
    if (m_settings.katsNew && m_settings.rules == TImportRules::Exchange) {
        tell(QStringLiteral("Kat"));
        d->kat.emptyTable();
    }
    // Recomputed after the deletions, so address ids freed here can be drawn again.
    d->nextAdressId = maxOf(d->adress, kIdNr) + 1;
}

bool TTeilnImport::ImportTeiln(const QStringList &fields, const QString &line, int sexWidth)
{
    return d->importTeiln(fields, line, sexWidth);
}

bool TTeilnImport::ImportTeilnLine(const QString &line)
{
    const TTeilnImportSettings &s = m_settings;
    // The line is split with the run's settings and the layout its own length implies.
    return d->importTeiln(ReadTeilnFields(line, s.format, s.delimiter, s.quote), line, TeilnSexWidth(line, s.format));
}

bool TTeilnImport::ImportClub(const QStringList &fields, const QString &line)
{
    return d->importClub(fields, line, false);
}

bool TTeilnImport::ImportClubLine(const QString &line)
{
    const TTeilnImportSettings &s = m_settings;
    return d->importClub(ReadClubFields(line, s.format, s.delimiter, s.quote), line, false);
}

// Counts, after the import, how many participants repeat a start number, chip, database id or full
// name held by another row. Each list is sorted, and every element equal to its predecessor adds
// one: start numbers 5, 5, 5, 7 give 2. Numbers of 0 or less and empty texts never count. Ids and
// names compare case-folded, names as trimmed surname plus first name.
void TTeilnImport::CountDuplicates()
{
    struct Row
    {
        int startNr, chip;
        QString dbId, name;
    };
    std::vector<Row> rows;
    d->teiln.forEachBatchRow({QStringLiteral("StartNr"), d->stageField("SIKartenNr"), QStringLiteral("DBIdNr"),
                              QStringLiteral("Name"), QStringLiteral("Vorname")},
                             [&](const BatchRow &r) {
                                 rows.push_back({int(r.integer(0)), int(r.integer(1)), r.text(2).toCaseFolded(),
                                                 TrimText(r.text(3) + QLatin1Char(' ') + r.text(4)).toCaseFolded()});
                             });
    const auto countEqual = [](std::vector<QString> values) {
        std::sort(values.begin(), values.end());
        int n = 0;
        for (size_t i = 1; i < values.size(); ++i)
            n += !values[i].isEmpty() && values[i] == values[i - 1];
        return n;
    };
    const auto countNumbers = [](std::vector<int> values) {
        std::sort(values.begin(), values.end());
        int n = 0;
        for (size_t i = 1; i < values.size(); ++i)
            n += values[i] > 0 && values[i] == values[i - 1];
        return n;
    };
    std::vector<int> starts, chips;
    std::vector<QString> ids, names;
    for (const Row &r : rows) {
        starts.push_back(r.startNr);
        chips.push_back(r.chip);
        ids.push_back(r.dbId);
        names.push_back(r.name);
    }
    m_counts.dupStartNr = countNumbers(starts);
    m_counts.dupSIKartenNr = countNumbers(chips);
    m_counts.dupDBIdNr = countEqual(ids);
    m_counts.dupNames = countEqual(names);
}

// Commits once and drops the transaction, so a second call and the destructor leave it alone.
void TTeilnImport::Commit()
{
    if (d->transaction) {
        d->transaction->commit();
        d->transaction.reset();
    }
}

// ---------------------------------------------------------------- files

QString DecodeImportText(const QByteArray &bytes)
{
    // Chooses the encoding of raw file bytes. A leading UTF-8 byte order mark means UTF-8, and the
    // mark is skipped. Pure ASCII, and bytes that are not valid UTF-8, are read as Windows-1252.
    // Anything else that decodes as UTF-8 without error is taken as UTF-8.
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.constData() + bom.size(), bytes.size() - bom.size());
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
        // Windows-1252 text with letters beyond ASCII is almost never valid
        // UTF-8 (an umlaut byte would need a continuation byte after it).
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return Win1252::decode(bytes);
}

// CR, LF and CRLF each end a line. "a\r\nb\n\n" gives "a", "b" and "", and the trailing blank is
// then dropped.
QStringList SplitImportLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    // Only trailing blank lines are removed; blank lines inside stay, so each index still matches
    // its line in the file.
    while (!lines.isEmpty() && TrimText(lines.last()).isEmpty())
        lines.removeLast();
    return lines;
}

// Reads, decodes and splits the whole file. error is optional and, on failure, receives the file's
// error text; lines is left as it was.
bool ReadImportLines(const QString &fileName, QStringList &lines, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    lines = SplitImportLines(DecodeImportText(bytes));
    return true;
}

// Leaves kat on the match. A positive number is looked up by number only; without one, non-XML
// lines try the short name. XML lines still unmatched then try the long name and after it the
// short name, so an XML line with an unknown number can still match by name.
bool LocateEntryKat(Table &kat, int katNr, const QString &kurz, const QString &lang, bool xml)
{
    bool found = false;
    if (katNr > 0)
        found = kat.locate(QStringLiteral("KatNr"), katNr);
    else if (!kurz.isEmpty() && !xml)
        found = kat.locate(QStringLiteral("KatKurz"), kurz, LocateOptions{true, false});
    // An entry list names its classes as the organiser calls them, often
    // longer than any short name: the long name first, then the short one.
    if (!found && xml && !lang.isEmpty())
        found = kat.locate(QStringLiteral("KatLang"), lang, LocateOptions{true, false});
    if (!found && xml && !kurz.isEmpty())
        found = kat.locate(QStringLiteral("KatKurz"), kurz, LocateOptions{true, false});
    return found;
}

// Lists the categories the records would not find, each once regardless of letter case. Outside
// XML, short name X with number 7 gives "X (Nr. 7)", number 7 alone gives "Nr. 7", and nothing at
// all gives "?". XML lists use the long name, else the short one.
QStringList MissingEntryKats(const QString &folder, const QList<QStringList> &records, bool xml)
{
    using namespace TeilnCol;
    // Uses its own cursor on Kat, independent of any run and without a lock.
    Table kat(folder, QStringLiteral("Kat"));
    kat.open();
    QStringList missing;
    for (const QStringList &r : records) {
        const QString kurz = r.value(Kurz).trimmed(), lang = r.value(Lang).trimmed();
        const int katNr = StrToIntOrMinus1(r.value(KatNr));
        if (LocateEntryKat(kat, katNr, kurz, lang, xml))
            continue;
        QString name = xml ? (lang.isEmpty() ? kurz : lang) : kurz;
        if (katNr > 0 && !xml)
            name = name.isEmpty() ? QStringLiteral("Nr. %1").arg(katNr) : QStringLiteral("%1 (Nr. %2)").arg(name).arg(katNr);
        if (name.isEmpty())
            name = QStringLiteral("?");
        // Category texts are looked up ignoring letter case: "d21" is "D21".
        if (!missing.contains(name, Qt::CaseInsensitive))
            missing << name;
    }
    return missing;
}

QStringList MissingImportKats(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings)
{
    QStringList lines;
    // An unreadable file yields an empty list, just like a file whose categories all exist.
    if (!ReadImportLines(fileName, lines))
        return {};
    QList<QStringList> records;
    // The first line is skipped as the header.
    for (int i = 1; i < lines.size(); ++i)
        records << ReadTeilnFields(lines[i], settings.format, settings.delimiter, settings.quote);
    return MissingEntryKats(folder, records, false);
}

// Imports a whole file. The first line is a header; the rest go to one run through RunTeilnImport,
// with progress after each line giving the count of inserted plus changed participants. A file
// that cannot be read fails before any table is opened.
TImportResult ImportTeilnFile(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings,
                              const TImportProgress &progress)
{
    TImportResult result;
    QElapsedTimer clock;
    clock.start();
    QStringList lines;
    QString error;
    if (!ReadImportLines(fileName, lines, &error)) {
        result.outcome = TImportResult::Failed;
        result.error = error;
        return result;
    }
    // The header is excluded, and an empty file gives 0, not -1.
    const int count = std::max(0, int(lines.size()) - 1);
    TTeilnImport run(folder, settings);
    run.Counts().lines = count;
    RunTeilnImport(run, count, progress, [&] {
        for (int i = 1; i < lines.size(); ++i) {
            // A refused line is absorbed here; only cancellation, or a failure outside the
            // per-line handlers, ends the loop.
            run.ImportTeilnLine(lines[i]);
            if (progress)
                progress(i, count, QString::number(run.Counts().teilnInserted + run.Counts().teilnChanged));
        }
    }, clock, result);
    return result;
}

// Drives a run in the required order and turns its outcome into result. Cancellation and any
// std::exception stop before Commit, leaving the uncommitted work to the run's destructor. Counts,
// log and elapsed time are filled in every case, so a stopped run reports its partial counts.
void RunTeilnImport(TTeilnImport &run, int count, const TImportProgress &progress,
                    const std::function<void()> &entries, const QElapsedTimer &clock, TImportResult &result)
{
    try {
        run.Open();
        // Each table DeleteOldData works on is reported as progress step 0, with the table's name.
        run.DeleteOldData([&](const QString &table) {
            if (progress)
                progress(0, count, table);
        });
        entries();
        run.CountDuplicates();
        run.Commit();
    } catch (const TImportCancelled &) {
        result.outcome = TImportResult::Cancelled;
    } catch (const std::exception &e) {
        result.outcome = TImportResult::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    result.counts = run.Counts();
    result.log = run.Log();
    result.elapsedMs = clock.elapsed();
}
