/*
 * Helpers shared by the checks the entry windows run before storing a record. The refusals show an
 * error box or an incomplete-field note and hand back the field name to focus. The tests cover
 * empty fields and start times, whether another record matches a set of filter conditions, and the
 * question about a duplicate card.
 */
#include "entries/RecordChecks.h"

#include "entries/SecondCursor.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/WKZeit.h"

QString Refuse(const QString &text, const QString &field)
{
    ShowError(text);
    return field;
}

QString RefuseIncomplete(const Field &field)
{
    ShowIncomplete(field.displayName());
    return field.fieldName();
}

QString RefuseOutOfRange(int lo, int hi, const QString &field)
{
    // The text reads like "Erlaubte Werte: 1 - 99" for lo 1 and hi 99, translated before the
    // numbers are added.
    return Refuse(MLTranslate(QStringLiteral("Erlaubte Werte:")) + QLatin1Char(' ') + QString::number(lo)
                      + QStringLiteral(" - ") + QString::number(hi),
                  field);
}

bool FieldMissing(const Field &f)
{
    if (f.isNull())
        return true;
    switch (f.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        // For integer types a negative value counts as nothing entered, so 0 is still an entry.
        return f.asInteger() < 0;
    case FieldType::String:
        return f.asString().trimmed().isEmpty();
    // Any other type counts as entered once it is not null.
    default:
        return false;
    }
}

bool NoStartTime(const Field &start)
{
    // A value equal to WKZeitMax still counts as a start time; only values above it are refused.
    return start.isNull() || start.asInteger() < 0 || start.asInteger() > WKZeitMax;
}

bool OtherRecordMatches(const Table &t, const QList<FilterCondition> &conditions)
{
    // A separate cursor filters and moves without touching t, whose edit and position the caller
    // still needs.
    SecondCursor other(t);
    other.table.setFilter(conditions);
    other.table.refresh();
    // The own record may match the conditions itself, so it is skipped by its bookmark; while t
    // inserts, OwnRecord gives 0.
    const Bookmark own = OwnRecord(t);
    for (other.table.first(); !other.table.eof(); other.table.next())
        if (other.table.bookmark() != own)
            return true;
    return false;
}

bool AcceptDuplicateCard(int card)
{
    ShowError(QStringLiteral("Diese Chipnummer wurde bereits einem anderen Teilnehmer zugeordnet."));
    const QString caption = MLTranslate(QStringLiteral("Doppelte Chipnummer:")) + QLatin1Char(' ') + QString::number(card);
    // Only a Yes keeps the duplicate card; No, the default, refuses it.
    return AskYesNoDefaultNo(caption,
                             QStringLiteral("Soll diese Chipnummer trotzdem für diesen Teilnehmer eingetragen werden?"));
}
