/*
 * Implements the entry rules declared in the header: the pre-store check of a participant row, the
 * category fee, the values a new row carries over, its start time, the grid filter after an
 * insert, the walk to a row without a card and the next IdNr. Every per-stage field name comes
 * from StageField, which treats any stage below 1 as stage 1. CheckTeilnRecord writes into last
 * once both uniqueness checks have passed, so a row refused later by the card, category, club or
 * vacant check still sets the next insert filter. NextTeilnIdNr keeps its hint in the caller, so
 * the same ids cursor and hint must be passed on every call.
 */
#include "entries/MldTeilnRules.h"

#include "entries/RecordChecks.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/WKZeit.h"

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString ClubNrF = QStringLiteral("ClubNr");
const QString NameF = QStringLiteral("Name");

} // namespace

QString StageField(const char *base, int stage)
{
    // Stage 0 or a negative stage gives the suffix 1: StageField("Start", 0) is "Start1", and
    // stage 3 gives "Start3".
    return QLatin1String(base) + QString::number(stage < 1 ? 1 : stage);
}

QString CheckTeilnRecord(Table &teiln, Table &kat, Table &club, const TeilnCheckSettings &s, TeilnLastStored &last)
{
    // Returns a reference, so the run-time step at the end can write Zeit through the same
    // accessor.
    const auto f = [&teiln](const QString &name) -> Field & { return teiln.fieldByName(name); };
    const QString startField = StageField("Start", s.stage);
    const QString cardField = StageField("SIKartenNr", s.stage);

    if (s.showStno && FieldMissing(f(QStringLiteral("StartNr"))))
        return RefuseIncomplete(f(QStringLiteral("StartNr")));
    if (s.showStart && NoStartTime(f(startField)))
        return RefuseIncomplete(f(startField));
    // Checked in this order, so only the first missing one of the three gets the focus.
    for (const QString &name : {NameF, QStringLiteral("Maennlich"), KatNrF})
        if (FieldMissing(f(name)))
            return RefuseIncomplete(f(name));
    // Only while inserting: an edited row without ClubIdNr passes this check.
    if (s.showClubTIdnr && teiln.state() == TableState::Insert && FieldMissing(f(QStringLiteral("ClubIdNr"))))
        return RefuseIncomplete(f(QStringLiteral("ClubIdNr")));
    if (f(QStringLiteral("IstStartGeld")).isNull())
        return RefuseIncomplete(f(QStringLiteral("IstStartGeld")));
    if (s.showStno
        && OtherRecordMatches(teiln, {{QStringLiteral("StartNr"), f(QStringLiteral("StartNr")).asInteger()}}))
        return Refuse(QStringLiteral("Startnummer schon vorhanden"), QStringLiteral("StartNr"));
    const int clubIdNr = FieldAsInt(f(QStringLiteral("ClubIdNr")));
    const int clubNr = FieldAsInt(f(ClubNrF));
    const int katNr = FieldAsInt(f(KatNrF));
    // A ClubIdNr of 0 or below is not checked, so several runners of one club may all leave it
    // empty.
    if (s.showClubTIdnr && clubIdNr > 0
        && OtherRecordMatches(teiln, {{ClubNrF, clubNr}, {QStringLiteral("ClubIdNr"), clubIdNr}}))
        return Refuse(QStringLiteral("Laeufer-Id im Verein schon vorhanden"), QStringLiteral("ClubIdNr"));

    last.clubNr = clubNr;
    last.katNr = katNr;

    // Returning the card field without Refuse still keeps the row open and focuses the card; an
    // accepted duplicate simply goes on to the next checks.
    const int card = FieldAsInt(f(cardField));
    if (s.showSICardno && card > 0 && OtherRecordMatches(teiln, {FilterCondition{cardField, card}})
        && !AcceptDuplicateCard(card))
        return cardField;
    if (!kat.locate(KatNrF, katNr))
        return Refuse(QStringLiteral("Kategorie unbekannt"), KatNrF);
    // The pending archive club is skipped because it is copied only when the row is stored, so
    // locate could not find it yet.
    if (clubNr >= 0 && clubNr != s.pendingClubNr && !club.locate(ClubNrF, clubNr))
        return Refuse(QStringLiteral("Verein unbekannt"), ClubNrF);
    // Compared after trimming and upper-casing both sides: " vakant " passes when the translation
    // of "Vakant" is "Vakant".
    if (clubNr == 0
        && f(NameF).asString().trimmed().toUpper() != MLTranslate(QStringLiteral("Vakant")).toUpper())
        return Refuse(QStringLiteral("Für den Vakantplatz bitte als Namen \"Vakant\" eintragen."), NameF);
    if (s.showStart) {
        const Field &ziel = f(StageField("Ziel", s.stage));
        // An empty finish is handed on as WKZeitNone rather than 0, so SubWKZeit sees that no
        // finish exists.
        const TWKZeit finish = ziel.isNull() ? WKZeitNone : ziel.asInteger();
        f(StageField("Zeit", s.stage)).setValue(SubWKZeit(finish, f(startField).asInteger()));
    }
    return {};
}

Money GetKatStartgeld(const Table &teiln, Table &kat, bool startgeld2)
{
    const int katNr = FieldAsInt(teiln.fieldByName(KatNrF));
    // KatNr below 1 returns before locate, so kat's cursor only moves for a real category number.
    if (katNr < 1 || !kat.locate(KatNrF, katNr))
        return Money();
    const Field &fee = kat.fieldByName(startgeld2 ? QStringLiteral("Startgeld2") : QStringLiteral("Startgeld"));
    return fee.isNull() ? Money() : Money::fromDouble(fee.asFloat());
}

TeilnNewValues RememberTeilnValues(Table &teiln, bool showStno, int stage)
{
    TeilnNewValues v;
    // Computed before the empty test, so even the first row of an empty table gets the next free
    // number from 1.
    v.startNr = showStno ? NextFreeNumber(teiln, QStringLiteral("StartNr"), 1) : -1;
    if (teiln.isEmpty() || teiln.bookmark() == 0)
        return v;
    v.katNr = FieldAsInt(teiln.fieldByName(KatNrF));
    v.clubNr = FieldAsInt(teiln.fieldByName(ClubNrF));
    v.stBlock = FieldAsInt(teiln.fieldByName(StageField("StBlock", stage)));
    const Field &sex = teiln.fieldByName(QStringLiteral("Maennlich"));
    // A null sex counts as male, the same as the default of TeilnNewValues.
    v.maennlich = sex.isNull() || sex.asBoolean();
    return v;
}

int TeilnStartTime(Table &teiln, Table &bahnen, Table &kat, int stage)
{
    bool mass = false;
    try {
        return GetStartTime(teiln, bahnen, mass, stage, kat);
    } catch (const std::exception &) {
        return WKZeitNone;
    }
}

void FillNewTeilnRecord(Table &teiln, Table &bahnen, Table &kat, const TeilnNewValues &v, int stage)
{
    // The record defaults come first so that the remembered values below overwrite them.
    WKDaten().InitTeilnRecord(teiln);
    teiln.setValue(KatNrF, v.katNr);
    teiln.setValue(ClubNrF, v.clubNr);
    teiln.setValue(QStringLiteral("Maennlich"), v.maennlich);
    // startNr -1 (numbers hidden) or 0 leaves StartNr as the defaults set it.
    if (v.startNr > 0)
        teiln.setValue(QStringLiteral("StartNr"), v.startNr);
    if (v.stBlock >= 0)
        teiln.setValue(StageField("StBlock", stage), v.stBlock);
    // Asked only after KatNr, ClubNr and StBlock are written into the row that GetStartTime is
    // given.
    const int start = TeilnStartTime(teiln, bahnen, kat, stage);
    if (IsWKZeit(start))
        teiln.setValue(StageField("Start", stage), start);
}

QList<FilterCondition> InsertFilterFor(const QString &indexName, const TeilnLastStored &last)
{
    // Both order names are compared case-insensitively; last.clubNr is still -1 when no row got as
    // far as the check.
    if (indexName.compare(QLatin1String("ClubIdNr"), Qt::CaseInsensitive) == 0
        || indexName.compare(QLatin1String("ClubNrName"), Qt::CaseInsensitive) == 0)
        return {FilterCondition{ClubNrF, last.clubNr}};
    if (indexName.compare(KatNrF, Qt::CaseInsensitive) == 0)
        return {FilterCondition{KatNrF, last.katNr}};
    return {};
}

bool JumpToNextWithoutCard(Table &teiln, int stage)
{
    const QString cardField = StageField("SIKartenNr", stage);
    // Controls are switched off for the walk and on again on both exits, the normal one and the
    // one that rethrows.
    teiln.disableControls();
    bool found = false;
    try {
        while (!teiln.eof()) {
            teiln.next();
            // next() from the last row sets eof; the break leaves the cursor on that last row.
            if (teiln.eof())
                break;
            // A card number of 0 or below counts as no card.
            if (FieldAsInt(teiln.fieldByName(cardField)) <= 0) {
                found = true;
                break;
            }
        }
    } catch (...) {
        teiln.enableControls();
        throw;
    }
    teiln.enableControls();
    return found;
}

int NextTeilnIdNr(Table &ids, int &hint)
{
    // With hint 500 only records with IdNr 500 and up are read; hint 0 or below reads the whole
    // table after a refresh.
    if (hint > 0)
        ids.setFilter({FilterCondition{IdNrF, hint, FilterCondition::GreaterEqual}});
    else
        ids.refresh();
    // When the filtered set is empty the filter goes, and the last row of the whole table decides.
    if (ids.isEmpty())
        ids.clearFilter();
    ids.last();
    // Highest IdNr 500 gives 501; an empty table gives 1; std::max keeps the result at least 1
    // when the highest IdNr is negative.
    const int next = ids.isEmpty() ? 1 : std::max(FieldAsInt(ids.fieldByName(IdNrF)) + 1, 1);
    // The hint becomes the highest number read, so the next call's filter again includes it and
    // any row inserted with the number just returned.
    hint = next - 1;
    return next;
}
