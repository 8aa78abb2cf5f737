/*
 * Writes participants, clubs, addresses and course lengths either as fixed-width interface lines
 * or, when the interface format is 2, as IOF XML fragments, and fills label fields for label
 * printing. The writers read the participant record teiln currently stands on and move the
 * category, club and address tables to the linked records before reading them, so those tables'
 * positions change as a side effect. For labels, PrintTeilnLabel searches per label.
 * TTeilnLabelBook instead builds key-to-bookmark indexes once, caches course lengths per course
 * and takes start times from a TStartTimeBook.
 */
#include "reports/TeilnExport.h"

#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/CourseInfo.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "core/XMLUtil.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptValues.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <cmath>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Every writer in this file checks this setting, so one switch changes all output between XML and
// fixed-width lines.
bool xmlFormat() { return AppCfg().InterfaceFormat == 2; }

using LineWriter = InterfaceLineWriter;

// Header columns are joined with the same delimiter the interface lines use.
QString joinNames(const QStringList &names) { return names.join(CSVDelimiterChar()); }

// Stage fields are the base name followed by the stage number, so sf("Ziel", 3) is "Ziel3".
QString sf(const char *base, int stage) { return QString::fromLatin1(base) + QString::number(stage); }

QString str(const Table &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).asString(); }
QVariant val(const Table &t, const char *field) { return t.fieldByName(QString::fromLatin1(field)).value(); }
int intOf(const Table &t, const QString &field)
{
    const Field &f = t.fieldByName(field);
    // A null field reads as -1, which seek turns down as "no record".
    return f.isNull() ? -1 : f.asInteger();
}

QString timeText(TWKZeit t, int format)
{
    // With ExcelFormat set, times are written in their hour form.
    return AppCfg().ExcelFormat ? WKZeitToStrHours(t, format) : WKZeitToStr(t, format);
}

// The hour form of a time format: lists for other programs always carry hours.
int hourFormat(int format)
{
    // Three formats are swapped for their hour counterparts, and every other format passes through
    // unchanged.
    switch (format) {
    case MMMSS: return SSMMSS;
    case MMM: return SSMM;
    case MMMSSZ: return SSMMSSZ;
    default: return format;
    }
}

// A clock time of IOF XML: HH:MM:SS, so the hours before ten get a leading
// zero. Every other list and window writes them as the user reads them.
QString iofClock(TWKZeit zero, TWKZeit t, int format)
{
    const QString text = WKZeitToClockStr(zero, t, format);
    // Padding happens only when the second character is the time separator; with ':' as separator,
    // 9:05:00 becomes 09:05:00 and 10:05:00 is left as it is.
    if (IsHourFormat(format) && text.size() > 1 && text.at(0).isDigit()
        && text.at(1) == SystemFormats::current().timeSeparator)
        return QLatin1Char('0') + text;
    return text;
}

// The amount with two decimals and the user's decimal separator, no grouping.
QString amountText(double value)
{
    // With a comma as decimal separator, 12.5 becomes 12,50.
    QString s = QString::number(value, 'f', 2);
    s.replace(QLatin1Char('.'), SystemFormats::current().decimalSeparator);
    return s;
}

// Moves the table to the record whose field has the value; false when none has.
bool seek(Table &t, const char *field, int value)
{
    // Negative keys, that is null links, and closed tables are turned down without a search.
    if (value < 0 || !t.active())
        return false;
    const QString name = QString::fromLatin1(field);
    // When the table already stands on a matching record, the search is skipped and the position
    // other code set is kept.
    if (!t.isEmpty() && t.state() == TableState::Browse && !t.eof() && intOf(t, name) == value)
        return true;
    return t.locate(name, value);
}

// KatKurzByNr / KatLangByNr without a new search when kat already stands on
// the category (GetStartTime has just moved it there).
QString katText(Table &kat, int katNr, const char *field)
{
    if (katNr < 0)
        return {};
    // Any std::exception while reading gives the same text as a category that is not found.
    try {
        if (seek(kat, "KatNr", katNr))
            return str(kat, field);
    } catch (const std::exception &) {
    }
    return QStringLiteral("???");
}

void addressColumns(LineWriter &w, const Table *adress)
{
    // All eight columns are always written, empty when there is no address record, so the line
    // keeps its layout.
    static const char *const fields[] = {"Name", "Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"};
    static const int widths[] = {24, 24, 24, 10, 30, 20, 20, 30};
    for (int i = 0; i < 8; ++i)
        w.text(adress ? str(*adress, fields[i]) : QString(), widths[i]);
}

QString xmlAddressAndTele(const Table &adress)
{
    return XMLStartTagAttr3("Address", "street", "city", "zipCode", str(adress, "Strasse"), str(adress, "Ort"),
                            str(adress, "PLZ"))
           + CRLF + XMLEndTag2("Address") + CRLF
           + XMLStartTagAttr3("Tele", "phoneNumber", "faxNumber", "mailAddress", str(adress, "Tel"),
                              str(adress, "Fax"), str(adress, "EMail"))
           + CRLF + XMLEndTag2("Tele") + CRLF;
}

QString xmlClub(Table &club, Table &adress)
{
    QString x = XMLStartTag("Club") + CRLF;
    x += XMLElement("ClubId", IntFieldToRptStr(val(club, "ClubNr"), true)) + CRLF;
    x += XMLElement("ShortName", ClubNameAbkOrt(club)) + CRLF;
    x += XMLCountry(str(club, "Nat"));
    // Club contacts are written only for entry lists, and each of the three address links that
    // resolves adds its WriteAdress text.
    if (AppCfg().XMLListKind == QLatin1String("EntryList")) {
        for (const char *link : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"})
            if (seek(adress, "IdNr", intOf(club, QString::fromLatin1(link))))
                x += WriteAdress(adress);
    }
    return x + XMLEndTag2("Club");
}

// Kilometres to whole metres, a half to the even neighbour (1.0625 km is
// 1062 m). Sums of decimal lengths land a hair beside the half, so a value
// within a micrometre of it counts as the half.
QString metresText(double km)
{
    // 1.0635 km is 1063.5 m, and since the floor 1063 is odd the result is 1064.
    const double metres = km * 1000.0;
    const double below = std::floor(metres);
    const double fraction = metres - below;
    // Away from the half, ordinary rounding applies.
    double whole = std::round(metres);
    if (std::abs(fraction - 0.5) < 1e-6)
        whole = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
    return QString::number(qint64(whole));
}

// The IOF course length in metres of the participant's course; 0 when unknown.
QString courseLengthMetres(Table &kat, Table &bahnen, int stage, Table *bahnTeil)
{
    // The course is the category's course for this stage, and a null link gives "0".
    const int courseNr = intOf(kat, sf("BahnNr", stage));
    if (courseNr < 0 || !bahnen.active())
        return QStringLiteral("0");
    int climb = 0;
    double km = 0;
    try {
        if (bahnTeil && bahnTeil->active()) {
            // The participants of a start list come course by course: the
            // last length stays on the caller's component until its data
            // changes (a refresh, a new filter).
            const QVariantList memo = bahnTeil->property("courseLengthMemo").toList();
            // The memo holds a single course, so a hit needs the same course number and
            // alternating courses are summed again each time.
            if (memo.size() == 2 && memo[0].toInt() == courseNr)
                return memo[1].toString();
            SumCourseLength(courseNr, *bahnTeil, climb, km);
            const QString metres = metresText(km);
            // The dataChanged connection is made once per component, marked by a property, so
            // changes clear the memo without connections piling up.
            if (!bahnTeil->property("courseLengthMemoWatched").toBool()) {
                QObject::connect(bahnTeil, &Table::dataChanged, bahnTeil,
                                 [bahnTeil] { bahnTeil->setProperty("courseLengthMemo", QVariant()); });
                bahnTeil->setProperty("courseLengthMemoWatched", true);
            }
            bahnTeil->setProperty("courseLengthMemo", QVariantList{courseNr, metres});
            return metres;
        } else {
            // Without the caller's component, each call opens its own BahnTeil table on the same
            // database and keeps no memo.
            Table own(bahnen.databaseName(), QStringLiteral("BahnTeil"));
            own.open();
            SumCourseLength(courseNr, own, climb, km);
        }
    } catch (const std::exception &) {
        // A failure while summing gives 0 m instead of ending the export.
        km = 0;
    }
    return metresText(km);
}

// The values of the participant teiln stands on; kat, club and adress are
// moved to its category, club and address.
TeilnXMLValues xmlValues(int stage, Table &bahnen, Table &kat, Table &club, Table &adress, Table &teiln,
                         Table *bahnTeil)
{
    TeilnXMLValues v;
    bool mass = false;
    // GetStartTime runs first, so the seek that follows searches only when kat is not already on
    // the participant's category.
    v.start = GetStartTime(teiln, bahnen, mass, stage, kat);
    v.katFound = seek(kat, "KatNr", intOf(teiln, "KatNr"));
    if (v.katFound)
        v.katLang = str(kat, "KatLang");
    const QString kind = AppCfg().XMLListKind;
    const bool clubFound = seek(club, "ClubNr", intOf(teiln, "ClubNr"));
    v.male = teiln.fieldByName("Maennlich").asBoolean();
    v.name = str(teiln, "Name");
    v.vorname = str(teiln, "Vorname");
    v.dbId = str(teiln, "DBIdNr");
    v.jgg = intOf(teiln, "Jgg");
    // The address element stays empty unless the participant's address link resolves.
    if (seek(adress, "IdNr", intOf(teiln, "AdressIdNr")))
        v.address = xmlAddressAndTele(adress);
    // Only start and result lists name the club.
    if (clubFound && (kind == QLatin1String("StartList") || kind == QLatin1String("ResultList")))
        v.club = xmlClub(club, adress) + CRLF;
    v.card = teiln.value(sf("SIKartenNr", stage));
    v.startNr = val(teiln, "StartNr");
    v.ziel = teiln.fieldByName(sf("Ziel", stage)).asInteger();
    v.status = intOf(teiln, sf("NCKen", stage));
    v.ak = teiln.fieldByName(sf("AKKen", stage)).asBoolean();
    // The course length is computed only for start lists, and is "0" when the category is unknown.
    if (kind == QLatin1String("StartList"))
        v.courseLength = v.katFound ? courseLengthMetres(kat, bahnen, stage, bahnTeil) : QStringLiteral("0");
    return v;
}

} // namespace

QString XMLCompetitorStatus(int status, bool hasRunTime, bool outOfCompetition)
{
    // Status 0 splits three ways: being out of competition comes first, then a run time gives OK,
    // and no run time gives Inactive.
    switch (status) {
    // "OK" beside an empty place would tell a peer's ranking that the runner
    // simply has no place; he runs outside the competition, and IOF says so.
    case 0: return outOfCompetition ? QStringLiteral("NotCompeting")
                   : hasRunTime     ? QStringLiteral("OK")
                                    : QStringLiteral("Inactive");
    case 1: return QStringLiteral("DidNotStart");
    case 2: return QStringLiteral("DidNotFinish");
    case 3: return QStringLiteral("MisPunch");
    case 4: return QStringLiteral("Disqualified");
    case 5: return QStringLiteral("OverTime"); // the DTD's spelling
    case 10: return QStringLiteral("NotCompeting");
    // The user statuses 6 to 9 (and any code this list does not know) have
    // no IOF value of their own; a number would make the whole list invalid
    // for every program that reads it, and "not competing" is what such a
    // runner is to a peer's ranking.
    default: return QStringLiteral("NotCompeting");
    }
}

QString XMLAddressAndTele(const Table &adress) { return xmlAddressAndTele(adress); }

QString XMLClubElement(Table &club, Table &adress) { return xmlClub(club, adress) + CRLF; }

QString WriteTeilnXML(const TeilnXMLValues &v, int stage, int timeFormat)
{
    const QString kind = AppCfg().XMLListKind;
    QString x;
    // The list kind picks the opening element, and an unknown kind gets none, returning only the
    // Person block.
    if (kind == QLatin1String("EntryList"))
        x += XMLStartTag("Entry") + CRLF;
    else if (kind == QLatin1String("StartList"))
        x += XMLStartTag("PersonStart") + CRLF;
    else if (kind == QLatin1String("ResultList"))
        x += XMLStartTag("PersonResult") + CRLF;

    // sex is "M" for true and "F" otherwise.
    x += XMLStartTagAttr("Person", "sex", v.male ? "M" : "F") + CRLF;
    x += XMLStartTag("PersonName") + CRLF;
    x += XMLElement("Family", v.name) + CRLF;
    x += XMLElement("Given", v.vorname) + CRLF;
    x += XMLEndTag2("PersonName") + CRLF;
    x += XMLElement("PersonId", v.dbId) + CRLF;
    // The year of birth is kept as entered ("85"); a list read elsewhere needs
    // all four digits. No year known: no BirthDate.
    const int birthYear = ExpandYear(v.jgg);
    if (birthYear > 0)
        x += XMLStartTag("BirthDate") + CRLF + XMLElement("Date", QString::number(birthYear)) + CRLF
             + XMLEndTag2("BirthDate") + CRLF;
    x += v.address;
    x += XMLEndTag2("Person") + CRLF;

    // The card block is built once and used in entry, start and result lists; a card number of 0,
    // a negative one or null gives an empty CCardId.
    const QString ccard = XMLStartTag("CCard") + CRLF + XMLElement("CCardId", IntFieldToRptStr(v.card, false)) + CRLF
                          + XMLEmptyElementAttr("PunchingUnitType", "value", "SI") + CRLF + XMLEndTag2("CCard")
                          + CRLF;

    if (kind == QLatin1String("EntryList")) {
        x += ccard;
        x += XMLStartTagAttr("EntryClass", "sequence", "1") + CRLF;
        x += XMLElement("ClassShortName", v.katFound ? v.katLang : QString()) + CRLF;
        x += XMLEndTag2("EntryClass") + CRLF;
        // IOF XML dates are YYYY-MM-DD whatever the user's short date format.
        x += XMLStartTag("EntryDate") + CRLF + XMLElement("Date", QDate::currentDate().toString(Qt::ISODate)) + CRLF
             + XMLEndTag2("EntryDate") + CRLF;
        // An entry is complete here, because the start and result parts below apply only to the
        // other two kinds.
        x += XMLEndTag2("Entry");
        return x;
    }
    if (kind != QLatin1String("StartList") && kind != QLatin1String("ResultList"))
        return x;

    const int format = hourFormat(timeFormat);
    // The stage is clamped again before indexing StZT, and the clock times below are computed from
    // this stage's zero time.
    const TWKZeit zero = WKCfg().StZT[size_t(qBound(1, stage, 6))];
    // A participant without a club in the club table gets no club element:
    // the club table would stand on some other club.
    x += v.club;
    const QString startTime = XMLStartTag("StartTime") + CRLF
                              + XMLElement("Clock", iofClock(zero, v.start, format)) + CRLF
                              + XMLEndTag2("StartTime") + CRLF;
    const QString startNumber = XMLElement("StartNumber", IntFieldToRptStr(v.startNr, false)) + CRLF;

    if (kind == QLatin1String("StartList")) {
        x += XMLStartTag("Start") + CRLF + startNumber + ccard + startTime;
        // The DTD requires the course length in every Start.
        x += XMLElement("CourseLength", v.courseLength) + CRLF;
        x += XMLEndTag2("Start") + CRLF + XMLEndTag2("PersonStart");
        return x;
    }

    // The run time is finish minus start in the hour form of the format, and an empty text counts
    // as "no run time" for the status.
    const QString runTime = WKZeitToStr(SubWKZeit(v.ziel, v.start), format);
    x += XMLStartTag("Result") + CRLF + startNumber + ccard + startTime;
    x += XMLStartTag("FinishTime") + CRLF + XMLElement("Clock", iofClock(zero, v.ziel, format)) + CRLF
         + XMLEndTag2("FinishTime") + CRLF;
    x += XMLElement("Time", runTime) + CRLF;
    x += XMLElement("ResultPosition", "$$$$$") + CRLF;
    // v.ak turns status 0 into NotCompeting.
    x += XMLEmptyElementAttr("CompetitorStatus", "value", XMLCompetitorStatus(v.status, !runTime.isEmpty(), v.ak))
         + CRLF;
    return x;
}

QString TeilnHeader()
{
    // The names follow the column order WriteTeiln writes, 38 columns in all, each translated and
    // joined with the CSV delimiter.
    QStringList names;
    for (const char *n : {"Stnr", "Chip-Nr", "Datenbank Id", "Nachname", "Vorname", "Jg", "G_Sex", "Block",
                          "AK_notclass", "Start", "Ziel", "Zeit", "Wertung", "Club-Nr.", "Abk", "Ort", "Nat", "Katnr",
                          "Kurz", "Lang"})
        names << MLTranslate(n);
    for (int i = 1; i <= 3; ++i)
        names << MLTranslate("Num") + QString::number(i);
    for (int i = 1; i <= 3; ++i)
        names << MLTranslate("Text") + QString::number(i);
    for (const char *n : {"Adr. Name", "Strasse", "Zeile2", "PLZ", "Ort", "Tel", "Fax", "EMail", "Club_TIdNr",
                          "Gemietet", "Startgeld", "Bezahlt"})
        names << MLTranslate(n);
    return joinNames(names);
}

QString ClubHeader()
{
    QStringList names;
    for (const char *n : {"Club-Nr.", "Abk", "Ort", "Nat", "Club_Num1", "Club_Num2", "Club_Text1", "Club_Text2"})
        names << MLTranslate(n);
    // The names of the three address blocks carry the block number, 1 to 3, before they are
    // translated, matching the three address blocks WriteClub appends.
    for (int k = 1; k <= 3; ++k)
        for (const char *n : {"Name", "Strasse", "Zeile2", "PLZ", "Ort", "Tel", "Fax", "EMail"})
            names << MLTranslate(QString::fromLatin1(n) + QString::number(k));
    return joinNames(names);
}

QString SILostHeader()
{
    return joinNames({MLTranslate("Datum"), MLTranslate("SI-Karte"), MLTranslate("Text")});
}

QString CourseHeader()
{
    QStringList names{MLTranslate("Strecke Nr"), MLTranslate("Strecke_PX")};
    // The two leading names are followed by ten numbered groups of four names each.
    for (int n = 1; n <= 10; ++n)
        for (const char *w : {"Nr", "Disziplin", "km_Kilometer", "Hm_Climbmeter"})
            names << MLTranslate(w) + QString::number(n);
    return joinNames(names);
}

QString WriteTeiln(int stage, int timeFormat, Table &bahnen, Table &kat, Table &club, Table &adress, Table &teiln,
                   Table *bahnTeil)
{
    // The stage is clamped to 1..6 before any stage field name is built.
    stage = qBound(1, stage, 6);
    if (xmlFormat())
        return WriteTeilnXML(xmlValues(stage, bahnen, kat, club, adress, teiln, bahnTeil), stage, timeFormat);

    bool mass = false;
    const TWKZeit start = GetStartTime(teiln, bahnen, mass, stage, kat);
    const TWKZeit ziel = teiln.fieldByName(sf("Ziel", stage)).asInteger();
    const bool clubFound = seek(club, "ClubNr", intOf(teiln, "ClubNr"));
    const bool adressFound = seek(adress, "IdNr", intOf(teiln, "AdressIdNr"));
    const int katNr = intOf(teiln, "KatNr");

    LineWriter w;
    // The column order here must stay the same as TeilnHeader's.
    w.plain(IntFieldToRptStr(val(teiln, "StartNr"), false), 5, true);
    w.plain(IntFieldToRptStr(teiln.value(sf("SIKartenNr", stage)), false), 8, true);
    w.text(str(teiln, "DBIdNr"), 8);
    w.text(str(teiln, "Name"), 24);
    w.text(str(teiln, "Vorname"), 16);
    w.plain(JggToStr(val(teiln, "Jgg")), 2, true);
    w.plain(SexFieldToRptStr(val(teiln, "Maennlich")), 3);
    w.plain(IntFieldToRptStr(teiln.value(sf("StBlock", stage)), false), 5, true);
    w.plain(BoolFieldToCrossZeroStr(teiln.value(sf("AKKen", stage))), 1);
    w.plain(timeText(start, timeFormat), 11, true);
    w.plain(timeText(ziel, timeFormat), 11, true);
    // The third time column is finish minus start.
    w.plain(timeText(SubWKZeit(ziel, start), timeFormat), 11, true);
    // The status, club and category numbers pass showZero, so 0 is written, while the start number
    // and card number hide 0.
    w.plain(IntFieldToRptStr(teiln.value(sf("NCKen", stage)), true), 2, true);
    w.plain(IntFieldToRptStr(val(teiln, "ClubNr"), true), 5, true);
    w.text(clubFound ? str(club, "Abk") : QString(), 10);
    w.text(clubFound ? str(club, "Ort") : QString(), 30);
    w.text(clubFound ? str(club, "Nat") : QString(), 3);
    w.plain(IntFieldToRptStr(val(teiln, "KatNr"), true), 5, true);
    w.text(katText(kat, katNr, "KatKurz"), 6);
    w.text(katText(kat, katNr, "KatLang"), 20);
    for (const char *f : {"Num1", "Num2", "Num3"})
        w.plain(IntFieldToRptStr(val(teiln, f), true), 5, true);
    for (const char *f : {"Text1", "Text2", "Text3"})
        w.text(str(teiln, f), 20);
    // Without a found address, the eight address columns are written empty.
    addressColumns(w, adressFound ? &adress : nullptr);
    w.plain(IntFieldToRptStr(val(teiln, "ClubIdNr"), false), 5, true);
    w.plain(BoolFieldToCrossZeroStr(val(teiln, "MietSIKarte")), 1);
    // The entry fee paid uses amountText, two decimals and no grouping, unlike the grouped
    // currency texts of reports.
    w.text(amountText(teiln.fieldByName("IstStartgeld").asFloat()), 12, true);
    w.plain(BoolFieldToCrossZeroStr(val(teiln, "Bezahlt")), 1);
    return w.line();
}

QString WriteTeilnOf(int id, int stage, int timeFormat, Table &bahnen, Table &kat, Table &club, Table &adress,
                     Table &teiln, Table *bahnTeil)
{
    if (!teiln.locate(QStringLiteral("IdNr"), id))
        return QStringLiteral("???");
    return WriteTeiln(stage, timeFormat, bahnen, kat, club, adress, teiln, bahnTeil);
}

QString WriteClub(Table &club, Table &adress)
{
    if (xmlFormat())
        return xmlClub(club, adress);
    LineWriter w;
    w.plain(IntFieldToRptStr(val(club, "ClubNr"), true), 5, true);
    w.text(str(club, "Abk"), 10);
    w.text(str(club, "Ort"), 30);
    w.text(str(club, "Nat"), 3);
    w.plain(IntFieldToRptStr(val(club, "Num1"), true), 5, true);
    w.plain(IntFieldToRptStr(val(club, "Num2"), true), 5, true);
    w.text(str(club, "Text1"), 20);
    w.text(str(club, "Text2"), 20);
    QString line = w.line();
    // Each of the three address links adds eight columns, filled or empty, so every club line has
    // the same number of columns.
    for (const char *link : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"})
        line += seek(adress, "IdNr", intOf(club, QString::fromLatin1(link))) ? WriteAdress(adress) : EmptyAdress();
    return line;
}

QString WriteAdress(Table &adress)
{
    if (xmlFormat()) {
        // In XML a contact takes the address name as its family name, with an empty given name and
        // PersonId 0.
        QString x = XMLStartTag("Contact") + CRLF + XMLStartTag("Person") + CRLF + XMLStartTag("PersonName") + CRLF;
        x += XMLElement("Family", str(adress, "Name")) + CRLF + XMLElement("Given", QString()) + CRLF;
        x += XMLEndTag2("PersonName") + CRLF + XMLElement("PersonId", "0") + CRLF;
        x += xmlAddressAndTele(adress);
        x += XMLEndTag2("Person") + CRLF + XMLEmptyElementAttr("ContactType", "value", "entry") + CRLF;
        return x + XMLEndTag2("Contact") + CRLF;
    }
    LineWriter w;
    addressColumns(w, &adress);
    return w.line();
}

QString EmptyAdress()
{
    // Eight empty address columns, for a club address link that does not resolve.
    LineWriter w;
    addressColumns(w, nullptr);
    return w.line();
}

// ---- label blocks ----

void PrintTeiln(int stage, bool clock, Table &bahnen, Table &kat, int nameLayout, Table &teiln,
                TLabelPrintOut &out, int timeFormat)
{
    stage = qBound(1, stage, 6);
    bool mass = false;
    // The start time comes from GetStartTime, which uses the tables, and every other value comes
    // through a reader over teiln's current record.
    const TWKZeit start = GetStartTime(teiln, bahnen, mass, stage, kat);
    PrintTeilnValues(stage, clock, nameLayout, [&teiln](const QString &f) { return teiln.fieldByName(f).value(); },
                     start, out, timeFormat);
}

void PrintTeilnValues(int stage, bool clock, int nameLayout, const TeilnFieldReader &teiln, TWKZeit start,
                      TLabelPrintOut &out, int timeFormat)
{
    stage = qBound(1, stage, 6);
    const auto val = [&teiln](const char *f) { return teiln(QString::fromLatin1(f)); };
    const auto str = [&teiln](const char *f) { return teiln(QString::fromLatin1(f)).toString(); };
    const auto intOf = [&teiln](const QString &f) {
        const QVariant v = teiln(f);
        return !v.isValid() || v.isNull() ? -1 : v.toInt();
    };
    const QVariant finish = teiln(sf("Ziel", stage));
    // A null finish counts as 0.
    const TWKZeit ziel = finish.isValid() && !finish.isNull() ? finish.toInt() : 0;
    // Indexing StZT relies on the clamp at the top.
    const TWKZeit zero = WKCfg().StZT[size_t(stage)];
    const auto timeOf = [&](TWKZeit t) {
        return WKZeitToClockOrStr(t, timeFormat, clock, zero);
    };
    out.SetField(IntFieldToRptStr(val("StartNr"), false), 5, 0);
    out.SetField(PersonName(str("Name"), str("Vorname"), nameLayout), 1, 0);
    out.SetField(str("Name"), 131, 0);
    out.SetField(str("Vorname"), 130, 0);
    out.SetField(JggToStr(val("Jgg")), 48, 0);
    out.SetField(str("DBIdNr"), 47, 0);
    out.SetField(timeOf(start), 4, 0);
    out.SetField(timeOf(ziel), 21, 0);
    // The result cell combines the run time with the stage's status, and a null status reads as
    // -1.
    out.SetField(ResultToStr(SubWKZeit(ziel, start), intOf(sf("NCKen", stage)), timeFormat), 16, 0);
    out.SetField(IntFieldToRptStr(teiln(sf("SIKartenNr", stage)), false), 140, 0);
    out.SetField(IntFieldToRptStr(val("Num1"), true), 40, 0);
    out.SetField(IntFieldToRptStr(val("Num2"), true), 41, 0);
    out.SetField(IntFieldToRptStr(val("Num3"), true), 42, 0);
    out.SetField(str("Text1"), 43, 0);
    out.SetField(str("Text2"), 44, 0);
    out.SetField(str("Text3"), 45, 0);
    out.SetField(IntFieldToRptStr(val("ClubIdNr"), false), 50, 0);
}

QStringList TeilnLabelFields(int stage)
{
    // Lists every field PrintTeilnValues and TTeilnLabelBook::Print read through a
    // TeilnFieldReader, with the stage fields carrying the clamped stage number.
    stage = qBound(1, stage, 6);
    QStringList fields{QStringLiteral("IdNr"),     QStringLiteral("StartNr"), QStringLiteral("Name"),
                       QStringLiteral("Vorname"),  QStringLiteral("Jgg"),     QStringLiteral("DBIdNr"),
                       QStringLiteral("Num1"),     QStringLiteral("Num2"),    QStringLiteral("Num3"),
                       QStringLiteral("Text1"),    QStringLiteral("Text2"),   QStringLiteral("Text3"),
                       QStringLiteral("ClubIdNr"), QStringLiteral("KatNr"),   QStringLiteral("ClubNr"),
                       QStringLiteral("AdressIdNr")};
    for (const char *f : {"Start", "Ziel", "NCKen", "SIKartenNr", "Pl"})
        fields << sf(f, stage);
    return fields;
}

void PrintTeilnLabel(TLabelPrintOut &out, const TeilnLabelSettings &s, Table &teiln, Table &adress, Table &kat,
                     Table &bahnen, Table &bahnTeil, Table &club)
{
    const int stage = qBound(1, s.stage, 6);
    out.SetField(s.competition, 12, 0);
    out.SetField(IntFieldToRptStr(teiln.value(sf("Pl", stage)), false), 26, 0);
    PrintTeiln(stage, s.clock, bahnen, kat, s.nameLayout, teiln, out, s.timeFormat);
    const int adressId = intOf(teiln, "AdressIdNr");
    // An address id of 0 or below counts as no address.
    if (adressId > 0 && adress.locate("IdNr", adressId))
        PrintAdress(out, adress, false);
    // Course fields depend on the category, because the course number is read from the category
    // for this stage.
    if (kat.locate("KatNr", intOf(teiln, "KatNr"))) {
        PrintKat(out, kat, true);
        const int course = intOf(kat, sf("BahnNr", stage));
        if (course > 0 && bahnen.locate("BahnNr", course))
            PrintCourse(out, bahnen, bahnTeil);
    }
    if (club.locate("ClubNr", intOf(teiln, "ClubNr")))
        PrintClub(out, club, false);
}

namespace {

void printCourseLength(TLabelPrintOut &out, Table &bahnen, int climb, double km)
{
    // The length has one decimal and the translated km unit, and climb is added only above 0: 4.56
    // km with 120 climb gives 4.6, the km text, two spaces, 120 and the climb text.
    QString length = QString::number(km, 'f', 1).trimmed() + QLatin1Char(' ') + MLTranslate("km_Kilometer");
    if (climb > 0)
        length += QStringLiteral("  ") + QString::number(climb) + QLatin1Char(' ') + MLTranslate("Hm_Climbmeter");
    out.SetField(IntFieldToRptStr(val(bahnen, "BahnNr"), false), 10, 0);
    out.SetField(str(bahnen, "Bez"), 27, 0);
    out.SetField(length, 68, 0);
}

// Key -> bookmark of each key's first record in the table's order, as a
// search finds it.
QHash<qint64, Bookmark> firstByKey(const Table &t, const QString &key)
{
    // The key column is read in one batch; rows with a null key are skipped, and a repeated key
    // keeps its earlier bookmark.
    QHash<qint64, Bookmark> out;
    const BatchRows rows = t.readBatch({key});
    out.reserve(rows.size());
    for (int r = 0; r < rows.size(); ++r)
        if (!rows.isNull(r, 0) && !out.contains(rows.integer(r, 0)))
            out.insert(rows.integer(r, 0), rows.bookmark(r));
    return out;
}

} // namespace

void PrintCourse(TLabelPrintOut &out, Table &bahnen, Table &bahnTeil)
{
    int climb = 0;
    double km = 0;
    // The course number of bahnen's current record chooses what SumCourseLength adds up from
    // bahnTeil.
    SumCourseLength(intOf(bahnen, "BahnNr"), bahnTeil, climb, km);
    printCourseLength(out, bahnen, climb, km);
}

struct TTeilnLabelBook::Impl
{
    Impl(Table &a, Table &k, Table &b, Table &bt, Table &c, int s)
        : adress(a), kat(k), bahnen(b), bahnTeil(bt), club(c), stage(qBound(1, s, 6)), starts(k, b, s)
    {
    }
    Table &adress, &kat, &bahnen, &bahnTeil, &club;
    int stage;
    TStartTimeBook starts;
    // The key-to-bookmark indexes, built once in the constructor.
    QHash<qint64, Bookmark> adressOf, katOf, courseOf, clubOf;
    // Course number to (climb, km), filled the first time each course is printed.
    QHash<int, std::pair<int, double>> lengthOf;

    // The table moved to the record with that key; false when there is none.
    static bool go(Table &t, const QHash<qint64, Bookmark> &index, qint64 key)
    {
        const auto it = index.constFind(key);
        // A key missing from the index, or a gotoBookmark that returns false, counts as not found.
        return it != index.constEnd() && t.gotoBookmark(it.value());
    }
};

TTeilnLabelBook::TTeilnLabelBook(Table &adress, Table &kat, Table &bahnen, Table &bahnTeil, Table &club, int stage)
    : d(std::make_unique<Impl>(adress, kat, bahnen, bahnTeil, club, stage))
{
    // The indexes are built only here, so records added to these tables later are not found by
    // Print.
    d->adressOf = firstByKey(adress, QStringLiteral("IdNr"));
    d->katOf = firstByKey(kat, QStringLiteral("KatNr"));
    d->courseOf = firstByKey(bahnen, QStringLiteral("BahnNr"));
    d->clubOf = firstByKey(club, QStringLiteral("ClubNr"));
}

TTeilnLabelBook::~TTeilnLabelBook() = default;

void TTeilnLabelBook::Print(TLabelPrintOut &out, const TeilnLabelSettings &s, const TeilnFieldReader &teiln)
{
    const int stage = d->stage;
    const auto intOf = [&teiln](const QString &f) {
        const QVariant v = teiln(f);
        return !v.isValid() || v.isNull() ? -1 : v.toInt();
    };
    out.SetField(s.competition, 12, 0);
    out.SetField(IntFieldToRptStr(teiln(sf("Pl", stage)), false), 26, 0);
    // The start time comes from the book, by category and the stage's start field, instead of
    // GetStartTime, so no table is moved to get it.
    PrintTeilnValues(stage, s.clock, s.nameLayout, teiln,
                     d->starts.Of(teiln(QStringLiteral("KatNr")), teiln(sf("Start", stage))), out, s.timeFormat);
    const int adressId = intOf(QStringLiteral("AdressIdNr"));
    if (adressId > 0 && Impl::go(d->adress, d->adressOf, adressId))
        PrintAdress(out, d->adress, false);
    if (Impl::go(d->kat, d->katOf, intOf(QStringLiteral("KatNr")))) {
        PrintKat(out, d->kat, true);
        // ::intOf reads from the kat table, unlike the local lambda, which reads through the
        // participant reader.
        const int course = ::intOf(d->kat, sf("BahnNr", stage));
        if (course > 0 && Impl::go(d->bahnen, d->courseOf, course)) {
            auto length = d->lengthOf.constFind(course);
            if (length == d->lengthOf.constEnd()) {
                int climb = 0;
                double km = 0;
                // A course's length is summed once per book, and later labels with the same course
                // reuse the stored pair.
                SumCourseLength(course, d->bahnTeil, climb, km);
                length = d->lengthOf.insert(course, {climb, km});
            }
            printCourseLength(out, d->bahnen, length->first, length->second);
        }
    }
    if (Impl::go(d->club, d->clubOf, intOf(QStringLiteral("ClubNr"))))
        PrintClub(out, d->club, false);
}

void PrintKat(TLabelPrintOut &out, Table &kat, bool withFees)
{
    out.SetField(IntFieldToRptStr(val(kat, "KatNr"), false), 9, 0);
    out.SetField(str(kat, "KatKurz"), 15, 0);
    out.SetField(str(kat, "KatLang"), 3, 0);
    out.SetField(str(kat, "KatTx"), 35, 0);
    if (withFees) {
        // Both start fees are written as currency with showZero, so a fee of 0 still shows.
        out.SetField(CurrToRptStr(kat.fieldByName("Startgeld").asFloat(), true), 17, 0);
        out.SetField(CurrToRptStr(kat.fieldByName("Startgeld2").asFloat(), true), 49, 0);
    }
}

void PrintClub(TLabelPrintOut &out, Table &club, bool withExtras)
{
    out.SetField(IntFieldToRptStr(val(club, "ClubNr"), true), 6, 0);
    out.SetField(ClubNameAbkOrt(club), 2, 0);
    out.SetField(str(club, "Nat"), 46, 0);
    if (withExtras) {
        // withExtras adds the club's number and text fields to the same field numbers
        // PrintTeilnValues uses for the participant's.
        out.SetField(IntFieldToRptStr(val(club, "Num1"), true), 40, 0);
        out.SetField(IntFieldToRptStr(val(club, "Num2"), true), 41, 0);
        out.SetField(str(club, "Text1"), 43, 0);
        out.SetField(str(club, "Text2"), 44, 0);
    }
}

void PrintAdress(TLabelPrintOut &out, Table &adress, bool withName)
{
    out.SetField(str(adress, "PLZ"), 19, 0);
    out.SetField(str(adress, "Ort"), 8, 0);
    out.SetField(str(adress, "Strasse"), 7, 0);
    out.SetField(str(adress, "Zus"), 20, 0);
    out.SetField(str(adress, "Tel"), 32, 0);
    out.SetField(str(adress, "Fax"), 33, 0);
    out.SetField(str(adress, "EMail"), 34, 0);
    if (withName)
        out.SetField(str(adress, "Name"), 1, 0);
}
