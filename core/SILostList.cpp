/*
 * Keeps the SILost list of card entries, each a date, a card number and a text, and moves it to
 * and from text lines. SILostLine formats one entry by the interface format, and ParseSILostLine
 * reads one back, refusing what could not be stored. ImportSILostFile reads a whole file and
 * checks its first line against the header. Then, under a table lock and one transaction, it adds
 * or changes one entry per line and records refused lines in the log. CheckSILostRecord checks the
 * record being edited, and FindLostCardsInUse matches the list against the participants' card
 * numbers of a stage.
 */
#include "core/SILostList.h"

#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace {

const QString CardF = QStringLiteral("SIKartenNr");
const QString DatumF = QStringLiteral("Datum");
const QString TextF = QStringLiteral("Text");
const QChar DoubleQuote = QLatin1Char('"');

// Card numbers of 0 or less are written as empty text.
QString cardText(int card) { return card > 0 ? QString::number(card) : QString(); }

// A whole number of at least 1 with nothing else in the text; -1 otherwise.
int cardNumber(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Accepts 1 to 99999999 only; text that is not a whole number, e.g. "12a", gives -1, as does
    // "0".
    return ok && n >= 1 && n <= 99999999 ? int(n) : -1;
}

// The lines of a file's bytes; a last line without its line end counts.
QStringList linesOf(const QByteArray &bytes)
{
    // Split at line feeds, then a trailing carriage return is cut from each line, so CRLF and LF
    // files read alike; the empty piece after a final line end is dropped. "a\r\nb\r\n" and "a\nb"
    // both give two lines.
    QStringList lines = Win1252::decode(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

} // namespace

QString SILostLine(const Table &silost, const SILostFileFormat &format)
{
    // The current record's date, card and text, formatted like any other entry.
    return SILostLine(SILostEntry{silost.fieldByName(DatumF).asFloat(), FieldAsInt(silost.fieldByName(CardF)),
                                  silost.fieldByName(TextF).asString()},
                      format);
}

QString SILostLine(const SILostEntry &entry, const SILostFileFormat &format)
{
    // Date, card and text in that order, each at its fixed width.
    InterfaceLineWriter w(format);
    w.plain(DaysToShortStr(entry.datum), SILostDateWidth, true);
    w.plain(cardText(entry.card), SILostCardWidth, true);
    w.text(entry.text, SILostTextWidth);
    return w.line();
}

std::optional<SILostEntry> ParseSILostLine(const QString &line, const SILostFileFormat &format)
{
    // A format without a quote character uses the double quote.
    const QChar quote = format.quote.isNull() ? DoubleQuote : format.quote;
    int position = 1;
    // The same position variable, starting at 1, is passed to all three reads.
    const QString date = ReadImportField(line, position, format.fixedWidth, quote, format.delimiter, SILostDateWidth);
    const QString card = ReadImportField(line, position, format.fixedWidth, quote, format.delimiter, SILostCardWidth);
    const QString text = ReadImportField(line, position, format.fixedWidth, quote, format.delimiter, SILostTextWidth);
    const QDate d = ShortStrToDate(date);
    SILostEntry e;
    e.card = cardNumber(card);
    e.text = TrimText(text.left(SILostTextWidth)); // what the field keeps, without blanks at its end
    // A line is refused when the date does not parse, the card is not a number from 1 up, or the
    // text is empty after trimming.
    if (!d.isValid() || e.card < 1 || e.text.isEmpty())
        return std::nullopt;
    e.datum = DateToDays(d);
    // Days are counted from 30 December 1899; an earlier date would be
    // stored as no date at all.
    if (e.datum <= 0)
        return std::nullopt;
    return e;
}

bool SILostFormatLineOk(const QString &firstLine, const QString &header, QChar delimiter)
{
    // The first line, up to its second delimiter, must be a prefix of the upper-cased header; an
    // empty cut is refused.
    const QString cut = CutAtSecondChar(firstLine, delimiter);
    return !cut.isEmpty() && header.toUpper().startsWith(cut);
}

double NewSILostDate(const Table &silost)
{
    // A new entry is offered the date of the current record, or today's date when the list is
    // empty.
    if (silost.isEmpty())
        return DateToDays(QDate::currentDate());
    return silost.fieldByName(DatumF).asFloat();
}

QString CheckSILostRecord(Table &silost)
{
    // Both helpers show a message and return the field's name as the result; an empty result means
    // the record passed.
    const auto refuse = [](const QString &text, const QString &field) {
        ShowError(text);
        return field;
    };
    const auto incomplete = [&silost](const QString &field) {
        ShowIncomplete(silost.fieldByName(field).displayName());
        return field;
    };
    const Field &datum = silost.fieldByName(DatumF);
    // A missing date, or one of 0 or less, counts as not filled in.
    if (datum.isNull() || datum.asFloat() <= 0)
        return incomplete(DatumF);
    const int card = FieldAsInt(silost.fieldByName(CardF));
    if (card < 0)
        return incomplete(CardF);
    if (silost.fieldByName(TextF).asString().trimmed().isEmpty())
        return incomplete(TextF);
    // A second cursor on the same table, so the search does not move silost off the record being
    // edited.
    Table other;
    other.setDatabaseName(silost.databaseName());
    other.setTableName(silost.tableName());
    other.openAlongside(silost);
    const Bookmark own = silost.state() == TableState::Insert ? 0 : silost.bookmark();
    // A match on the record's own bookmark is the record itself; any other record with this card
    // number is refused.
    if (other.locate(CardF, card) && other.bookmark() != own)
        return refuse(QStringLiteral("Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet."), CardF);
    return {};
}

SILostImportStatus ImportSILostFile(const QString &fileName, const QString &archiveFolder, SILostImportMode mode,
                                    const SILostFileFormat &format, const QString &header, SILostImportLog &log)
{
    // The log is reset first, so every return reports only this import.
    log = SILostImportLog{};
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return SILostImportStatus::FileMissing;
    // The whole file first: nothing of the list is touched before it is read.
    const QStringList lines = linesOf(file.readAll());
    file.close();
    // An empty file, or a first line that does not match the header, leaves the list untouched.
    if (lines.isEmpty() || !SILostFormatLineOk(lines.first(), header, format.delimiter))
        return SILostImportStatus::WrongFormat;

    Table silost(archiveFolder, QStringLiteral("SILost"));
    silost.open();
    try {
        // The whole table is locked for the import; an engine error from the lock is reported as
        // no exclusive access.
        silost.lockTable();
    } catch (const EngineError &) {
        return SILostImportStatus::NoExclusiveAccess;
    }
    // Releases the lock on every return after this point; errors from the release are swallowed
    // because a destructor must not throw.
    struct Unlock
    {
        Table &t;
        ~Unlock()
        {
            try {
                t.unlockTable();
            } catch (...) {
            }
        }
    } unlock{silost};

    const QString duplicate = QStringLiteral("Diese SI-Karte wurde bereits einem anderen Läufer zugeordnet.");
    Transaction tx(silost);
    // Replace deletes every record first; each delete moves on to the next record until the table
    // is empty.
    if (mode == SILostImportMode::Replace) {
        silost.first();
        while (!silost.isEmpty())
            silost.deleteRecord();
    }
    // The first line is the header and is not counted.
    log.lines = int(lines.size()) - 1;
    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const auto refuse = [&](const QString &reason) {
            ++log.faulty;
            // Tab-separated lines are logged with semicolons in place of tabs.
            log.refused.append({format.delimiter == QLatin1Char('\t') ? TabsToSemicolons(line) : line, reason});
        };
        const std::optional<SILostEntry> entry = ParseSILostLine(line, format);
        if (!entry) {
            refuse(QString());
            continue;
        }
        const bool exists = silost.locate(CardF, entry->card);
        // After Replace emptied the table, an existing card can only come from an earlier line of
        // this file, so the repeat is refused: a file listing card 123 twice keeps the first line
        // and refuses the second. Without Replace the existing entry is updated.
        if (exists && mode == SILostImportMode::Replace) {
            refuse(duplicate);
            continue;
        }
        try {
            if (exists) {
                silost.edit();
            } else {
                silost.append();
                // New records get their defaults from InitSILostRecord before the imported fields
                // are set.
                WKDaten().InitSILostRecord(silost);
            }
            silost.setValue(DatumF, entry->datum);
            silost.setValue(CardF, entry->card);
            silost.setValue(TextF, entry->text);
            silost.post();
            ++(exists ? log.changed : log.inserted);
        } catch (const DatabaseError &) {
            if (silost.state() != TableState::Browse)
                silost.cancel();
            refuse(QStringLiteral("Eintrag wurde nicht importiert"));
        }
    }
    // Committed after all lines, refused ones included.
    tx.commit();
    return SILostImportStatus::Done;
}

QList<SILostUse> FindLostCardsInUse(const Table &silost, const Table &teiln, int stage)
{
    // The stage picks the participants' card field, a stage below 1 counting as 1: stage 0 and
    // stage 1 both use SIKartenNr1.
    const QString cardField = CardF + QString::number(std::max(1, stage));
    // A separate table on the participants, so teiln's own position is not moved.
    Table t;
    t.setDatabaseName(teiln.databaseName());
    t.setTableName(teiln.tableName());
    t.open();
    t.setIndexName(QString());
    // One pass over the participants: the first of each card.
    QHash<int, int> firstOfCard;
    // Maps each card number to the IdNr of the first participant that has it; null and
    // non-positive cards are skipped.
    t.forEachBatchRow({cardField, QStringLiteral("IdNr")}, [&firstOfCard](const BatchRow &row) {
        if (row.isNull(0))
            return;
        const int card = int(row.integer(0));
        if (card > 0 && !firstOfCard.contains(card))
            firstOfCard.insert(card, int(row.integer(1)));
    });
    QList<SILostUse> uses;
    Table lost;
    lost.setDatabaseName(silost.databaseName());
    lost.setTableName(silost.tableName());
    lost.openAlongside(silost);
    lost.setIndexName(QString());
    lost.refresh();
    // Each list entry whose card a participant holds gives one use, so a card listed twice gives
    // two.
    lost.forEachBatchRow({CardF}, [&](const BatchRow &row) {
        const int card = int(row.integer(0));
        if (firstOfCard.contains(card))
            uses.append({card, firstOfCard.value(card)});
    });
    return uses;
}
