/*
 * Maps the participant table's index to a search mode, checks a typed entry for that mode, and
 * moves the table by it. The mode sets how the entry becomes a key: an integer for category, club,
 * start number and card, the trimmed text for database id and name.
 */
#include "entries/TeilnSearch.h"

#include "core/MLTranslator.h"
#include "platform/Table.h"

QString SIKartenFieldName(int stage)
{
    // Stage 3 gives "SIKartenNr3"; stage 0 or -1 give "SIKartenNr".
    return stage > 0 ? QStringLiteral("SIKartenNr%1").arg(stage) : QStringLiteral("SIKartenNr");
}

SuchTeilnMode SuchTeilnModeFor(const QString &indexName, const QString &cardField)
{
    if (indexName == QLatin1String("KatNr"))
        return SuchTeilnMode::Kategorie;
    // All four club indexes lead to club mode, whose search key is the club number.
    for (const char *club : {"ClubNr", "ClubIdNr", "ClubNrKat", "ClubNrName"})
        if (indexName == QLatin1String(club))
            return SuchTeilnMode::Verein;
    if (indexName == QLatin1String("StartNr"))
        return SuchTeilnMode::StartNr;
    // An empty index name never counts as the card index, even when the card field name it is
    // compared with is empty.
    if (!indexName.isEmpty() && indexName == cardField)
        return SuchTeilnMode::SIKarte;
    if (indexName == QLatin1String("DBIdNr"))
        return SuchTeilnMode::DBIdNr;
    if (indexName == QLatin1String("Name"))
        return SuchTeilnMode::Name;
    return SuchTeilnMode::None;
}

namespace {
QString incomplete(const char *what)
{
    return MLTranslate(QStringLiteral("unvollstaendige Eingabe")) + QStringLiteral(": ") + QLatin1String(what);
}
} // namespace

QString SuchTeilnInputProblem(SuchTeilnMode mode, const QString &text)
{
    // Leading and trailing blanks are ignored here, as SearchTeiln ignores them when it searches.
    const QString t = text.trimmed();
    switch (mode) {
    case SuchTeilnMode::StartNr:
    case SuchTeilnMode::SIKarte: {
        if (t.isEmpty())
            return incomplete(mode == SuchTeilnMode::StartNr ? "Startnummer" : "Chip-Nr");
        bool ok = false;
        // Text such as "12a", or a number beyond int range, fails toInt and is refused as not a
        // whole number.
        t.toInt(&ok);
        return ok ? QString() : QStringLiteral("Bitte geben Sie eine ganze Zahl ein.");
    }
    case SuchTeilnMode::Name:
    case SuchTeilnMode::DBIdNr:
        return t.isEmpty() ? incomplete(mode == SuchTeilnMode::Name ? "Name" : "Datenbank Id") : QString();
    default:
        return {};
    }
}

bool SearchTeiln(Table &teiln, SuchTeilnMode mode, const QString &entry, const QString &cardField)
{
    const QString t = entry.trimmed();
    switch (mode) {
    case SuchTeilnMode::None:
        return true;
    case SuchTeilnMode::Kategorie:
    case SuchTeilnMode::Verein:
    case SuchTeilnMode::StartNr:
        // The entry becomes an integer key, 0 when it does not read as a number.
        teiln.findNearest({t.toInt()});
        return true;
    case SuchTeilnMode::SIKarte: {
        const int card = t.toInt();
        // The exact card is looked for first; findNearest runs only when no participant holds it.
        if (teiln.locate(cardField, card))
            return true;
        teiln.findNearest({card});
        return false;
    }
    case SuchTeilnMode::DBIdNr:
    case SuchTeilnMode::Name:
        teiln.findNearest({t});
        return true;
    }
    return true;
}
