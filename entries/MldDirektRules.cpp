/*
 * Screen-free rules of the on-the-day entry desk, each working on the current row and cursor of
 * the tables it is given. RememberDirektValues reads the entry just stored so FillNewDirektRecord
 * can start the next insert with the same category, club and sex. CheckDirektRecord runs before a
 * store and returns the field to focus, empty when the entry may be stored. DirektLogCells turns
 * the current entry into report cells keyed by report field id. ApplySICardToEntry writes a read
 * card into the entry and posts any address or club it creates at once, before the entry itself is
 * stored.
 */
#include "entries/MldDirektRules.h"

#include "entries/MldTeilnRules.h"
#include "entries/RecordChecks.h"

#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/SIKarten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKZeit.h"
#include "reports/RptValues.h"

namespace {

const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString ClubNrF = QStringLiteral("ClubNr");
const QString NameF = QStringLiteral("Name");

// "X" only for a set boolean; false and null both give an empty cell, as the log's check columns
// show.
QString cross(const Field &f) { return !f.isNull() && f.asBoolean() ? QStringLiteral("X") : QString(); }

// The club of a card: one with that place and no abbreviation (letter case
// ignored), else a new one; its number.
int ClubOfCard(Table &club, const TControlCard &card, bool copyClubno)
{
    // Places are compared trimmed and without letter case, so " Bern" and "bern" find the same
    // club; a club with an abbreviation never matches a card.
    const QString place = card.Club.trimmed();
    for (club.first(); !club.eof(); club.next()) {
        // Clubs numbered 0 or below are passed over and never match a card.
        if (FieldAsInt(club.fieldByName(ClubNrF)) <= 0)
            continue;
        if (club.fieldByName(QStringLiteral("Ort")).asString().trimmed().compare(place, Qt::CaseInsensitive) == 0
            && club.fieldByName(QStringLiteral("Abk")).asString().trimmed().isEmpty())
            return club.fieldByName(ClubNrF).asInteger();
    }
    // Numbers taken over from an archive leave the low ones free; clubs made
    // at the desk then go from 90001 up, each with a number of its own.
    const int number = NextFreeNumber(club, QString(), copyClubno ? 90001 : 1);
    // The new club is posted at once, before the entry that refers to it is stored, and the club
    // cursor is left on it.
    club.append();
    WKDaten().InitClubRecord(club);
    club.setValue(ClubNrF, number);
    club.setValue(QStringLiteral("Ort"), place);
    club.setValue(QStringLiteral("Abk"), QString());
    club.setValue(QStringLiteral("Nat"), card.Country.trimmed());
    club.post();
    return number;
}

} // namespace

DirektNewValues RememberDirektValues(Table &teiln, bool creating)
{
    DirektNewValues v;
    // With no stored row to read (creating, an empty table, or a bookmark of 0) the defaults
    // stand: category -1, club -1, male.
    if (creating || teiln.isEmpty() || teiln.bookmark() == 0)
        return v;
    v.katNr = FieldAsInt(teiln.fieldByName(KatNrF));
    v.clubNr = FieldAsInt(teiln.fieldByName(ClubNrF));
    const Field &sex = teiln.fieldByName(QStringLiteral("Maennlich"));
    // A null sex counts as male, the same as the default.
    v.maennlich = sex.isNull() || sex.asBoolean();
    return v;
}

void FillNewDirektRecord(Table &teiln, Table &bahnen, Table &kat, const DirektNewValues &v, int stage,
                         bool showStno)
{
    // The participant defaults leave every stage without a start time, so
    // the start time check finds a missing one.
    WKDaten().InitTeilnRecord(teiln);
    // A start number is only taken when the field is shown; otherwise the default from
    // InitTeilnRecord stays.
    if (showStno)
        teiln.setValue(QStringLiteral("StartNr"), NextFreeNumber(teiln, QStringLiteral("StartNr"), 1));
    teiln.setValue(KatNrF, v.katNr);
    teiln.setValue(QStringLiteral("Maennlich"), v.maennlich);
    teiln.setValue(ClubNrF, v.clubNr);
    // Every new desk entry starts as paid.
    teiln.setValue(QStringLiteral("Bezahlt"), true);
    // When the category and course give no valid time, the stage start stays empty, and with
    // showStart the check below refuses the entry.
    const int start = TeilnStartTime(teiln, bahnen, kat, stage);
    if (IsWKZeit(start))
        teiln.setValue(StageField("Start", stage), start);
}

QString CheckDirektRecord(Table &teiln, Table &kat, Table &club, const DirektCheckSettings &s)
{
    const auto f = [&teiln](const QString &name) -> Field & { return teiln.fieldByName(name); };
    const QString startField = StageField("Start", s.stage);
    const QString cardField = StageField("SIKartenNr", s.stage);

    // The first failing check wins, so the field returned is the first one in the order below that
    // is incomplete or wrong.
    if (s.showStno && FieldMissing(f(QStringLiteral("StartNr"))))
        return RefuseIncomplete(f(QStringLiteral("StartNr")));
    for (const QString &name : {NameF, QStringLiteral("Maennlich"), KatNrF})
        if (FieldMissing(f(name)))
            return RefuseIncomplete(f(name));
    if (s.showStart && NoStartTime(f(startField)))
        return RefuseIncomplete(f(startField));
    if (f(QStringLiteral("IstStartGeld")).isNull())
        return RefuseIncomplete(f(QStringLiteral("IstStartGeld")));
    const int startNr = FieldAsInt(f(QStringLiteral("StartNr")));
    // Start numbers of 0 or below are never checked for uniqueness.
    if (startNr > 0 && OtherRecordMatches(teiln, {FilterCondition{QStringLiteral("StartNr"), startNr}}))
        return Refuse(QStringLiteral("Startnummer schon vorhanden"), QStringLiteral("StartNr"));
    const int card = FieldAsInt(f(cardField));
    // The question is only asked when another entry holds the card; when it is refused, the card
    // field is returned directly, without a Refuse call here.
    if (card > 0 && OtherRecordMatches(teiln, {FilterCondition{cardField, card}}) && !AcceptDuplicateCard(card))
        return cardField;
    // locate also moves the category cursor onto the entry's category.
    if (!kat.locate(KatNrF, FieldAsInt(f(KatNrF))))
        return Refuse(QStringLiteral("Kategorie unbekannt"), KatNrF);
    const int clubNr = FieldAsInt(f(ClubNrF));
    // A negative club number means no club and passes; 0 and up must exist in club.
    if (clubNr >= 0 && !club.locate(ClubNrF, clubNr))
        return Refuse(QStringLiteral("Verein unbekannt"), ClubNrF);
    return {};
}

QMap<int, QString> DirektLogCells(Table &teiln, Table &kat, Table &club, Table &adress, const DirektLogSettings &s)
{
    const auto f = [&teiln](const QString &name) -> Field & { return teiln.fieldByName(name); };
    QMap<int, QString> cells;
    cells[5] = IntFieldToRptStr(f(QStringLiteral("StartNr")).value(), false);
    cells[1] = GetPersonName(teiln, s.nameLayout, QString());
    cells[48] = JggToStr(f(QStringLiteral("Jgg")).value());
    const Field &sex = f(QStringLiteral("Maennlich"));
    cells[52] = sex.isNull() ? QString()
                             : MLTranslate(sex.asBoolean() ? QStringLiteral("M_Male") : QStringLiteral("W_Female"));
    cells[2] = ClubNameByNr(FieldAsInt(f(ClubNrF)), club);
    // An unknown category leaves cells 15 and 3 out of the map rather than empty.
    if (kat.locate(KatNrF, FieldAsInt(f(KatNrF)))) {
        cells[15] = kat.fieldByName(QStringLiteral("KatKurz")).asString();
        cells[3] = kat.fieldByName(QStringLiteral("KatLang")).asString();
    }
    const Field &start = f(StageField("Start", s.stage));
    // A null start, or one that is not a valid time, leaves cell 4 out of the map.
    if (!start.isNull() && IsWKZeit(start.asInteger()))
        cells[4] = WKZeitToClockOrStr(start.asInteger(), s.timeFormat, s.clockTime, s.zeroTime);
    cells[140] = IntFieldToRptStr(f(StageField("SIKartenNr", s.stage)).value(), false);
    cells[62] = cross(f(QStringLiteral("MietSIKarte")));
    cells[63] = cross(f(QStringLiteral("Bezahlt")));
    const Field &fee = f(QStringLiteral("IstStartGeld"));
    // In the user's money format, as the entry lists show fees.
    cells[17] = CurrToRptStr(fee.isNull() ? 0.0 : fee.asFloat(), true);
    const int adressId = FieldAsInt(f(QStringLiteral("AdressIdNr")));
    // A negative address id gives an empty address cell.
    cells[65] = adressId >= 0 ? AddressTextById(adressId, adress, false) : QString();
    // Text1..3 go to cells 43..45 and Num1..3 to cells 40..42; for i = 1, Text2 lands in 44 and
    // Num2 in 41.
    for (int i = 0; i < 3; ++i) {
        cells[43 + i] = f(QStringLiteral("Text%1").arg(i + 1)).asString();
        cells[40 + i] = IntFieldToRptStr(f(QStringLiteral("Num%1").arg(i + 1)).value(), true);
    }
    return cells;
}

bool DirektLooksUpCard(bool archiveShown, const Table &teiln, int stage)
{
    // All three must hold: the archive is shown, the trimmed name is empty, and the stage's card
    // number is above 0.
    return archiveShown && teiln.fieldByName(NameF).asString().trimmed().isEmpty()
           && FieldAsInt(teiln.fieldByName(StageField("SIKartenNr", stage))) > 0;
}

bool DirektLabelsDue(bool autoLabels, int waiting, int labelsPerSheet)
{
    // With 24 labels a sheet, 23 waiting gives false and 24 gives true; 0 a sheet is always false.
    return autoLabels && labelsPerSheet > 0 && waiting >= labelsPerSheet;
}

bool CardHasPersonalData(const TControlCard &card)
{
    // Either name part is enough, so a card with only a first name counts.
    return !card.Surname.trimmed().isEmpty() || !card.FirstName.trimmed().isEmpty();
}

QString ApplySICardToEntry(Table &teiln, Table &club, Table &adress, const TControlCard &card,
                           const DirektCardSettings &s)
{
    // Only a row in Browse is put into edit; an insert or edit already under way is written into
    // as it stands.
    if (teiln.state() == TableState::Browse)
        teiln.edit();
    // The card number is written before the personal-data test, so even a card without a name sets
    // it.
    teiln.setValue(StageField("SIKartenNr", s.stage), card.CardNumber);
    // A card without a name (a card 5, or a card 6 nobody wrote on) keeps
    // what the office typed.
    if (!s.personalData || !CardHasPersonalData(card))
        return NameF;

    teiln.setValue(NameF, card.Surname.trimmed());
    teiln.setValue(QStringLiteral("Vorname"), card.FirstName.trimmed());
    // A birth date of 0 or below, an invalid date, or one with year 0 leaves the year as it was.
    if (card.BirthDate > 0) {
        const QDateTime born = ValueToQDateTime(card.BirthDate);
        if (born.isValid() && born.date().year() != 0)
            teiln.setValue(QStringLiteral("Jgg"), JggFromYear(born.date().year()));
    }
    // The card keeps four characters of the sex text.
    teiln.setValue(QStringLiteral("Maennlich"),
                   card.Sex.trimmed().compare(MLTranslate(QStringLiteral("W_Female")).left(4).trimmed(),
                                              Qt::CaseInsensitive)
                       != 0);
    teiln.setValue(QStringLiteral("DBIdNr"), card.UserId.trimmed());

    // An address is only made when at least one of e-mail, street, city or postcode is non-blank.
    if (!(card.EMail + card.Street + card.City + card.PostCode).trimmed().isEmpty()) {
        const int before = FieldAsInt(teiln.fieldByName(QStringLiteral("AdressIdNr")));
        // The entry's earlier address record is deleted and replaced by a new one with a fresh id,
        // not updated in place.
        if (before >= 0 && adress.locate(IdNrF, before))
            adress.deleteRecord();
        const int id = NextFreeNumber(adress, QString(), 1);
        adress.append();
        WKDaten().InitAdressRecord(adress);
        adress.setValue(IdNrF, id);
        // The address takes the name just written into the entry.
        adress.setValue(NameF, GetPersonName(teiln, 0, QString()));
        adress.setValue(QStringLiteral("Strasse"), card.Street.trimmed());
        adress.setValue(QStringLiteral("PLZ"), card.PostCode.trimmed());
        adress.setValue(QStringLiteral("Ort"), card.City.trimmed());
        adress.setValue(QStringLiteral("EMail"), card.EMail.trimmed());
        adress.post();
        teiln.setValue(QStringLiteral("AdressIdNr"), id);
    }
    // No club is made of an empty club text.
    if (!card.Club.trimmed().isEmpty())
        teiln.setValue(ClubNrF, ClubOfCard(club, card, s.copyClubno));
    // Focus goes to the category next.
    return KatNrF;
}
