#pragma once

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

// Small text and number helpers shared by lists, import and export.

// The text without blanks and control characters at both ends.
QString TrimText(const QString &text);

// Weekday abbreviation, date and time in the user's short formats.
QString NowText();

// Fills or cuts a text to width for fixed-width columns.
// alignment 2: right-aligned, a longer text keeps its last width characters.
// alignment 1: trimmed and centred, the odd blank on the right; a longer
// trimmed text keeps its last width characters.
// any other alignment: left-aligned, a longer text keeps its first characters.
QString PadText(const QString &text, int width, int alignment);

// count copies of c; empty for 0 or less.
QString FillString(QChar c, int count);
// The text count times; empty for 0 or less.
QString RepeatString(const QString &text, int count);

// One character per byte (Windows-1252), zero bytes included; with trim the
// blanks at both ends are removed.
QString BytesToString(const QByteArray &bytes, bool trim);

int CountChar(const QString &text, QChar c);
QString TabsToSemicolons(const QString &text);

// The text in upper case, cut after the second occurrence of c (c included)
// and trimmed; the whole upper-case text trimmed when c occurs less than twice.
QString CutAtSecondChar(const QString &text, QChar c);

// The decimal integer value of the text, -1 when it is none.
int StrToIntOrMinus1(const QString &text);

// A year of birth with four digits: 100 or more stays, a negative year gives
// -1, two digits go into the current century unless that lies after the
// current year (25 in 2004 gives 1925, 04 gives 2004).
int ExpandYear(int year, int currentYear = QDate::currentDate().year());

// The year of birth as the participant and archive tables hold it (`Jgg`):
// the year within its century, 0 to 99, as the two-digit columns of the
// exchange files carry it and ExpandYear reads it back. Every way in (typed,
// imported, read from a card, copied from the archive) stores it so: a full
// year keeps its last two digits (1999 gives 99, 2009 gives 9); a negative
// year is none (-1).
int JggFromYear(int year);
// The year of birth as every list and file prints it: two digits ("88",
// "09", "00"); empty when there is none. A full year stored before this rule
// prints its last two digits too.
QString JggToStr(const QVariant &jgg);
QString JggToStr(const std::optional<qint64> &jgg);

// Reads one field of a delimited line from the 1-based position and advances
// the position. A field that starts with the quote runs to the next single
// quote (two quotes in a row inside it stand for one quote of the value) and
// the position moves past it and past one delimiter that follows directly; without a closing quote the field runs to the end of
// the line. Otherwise the field runs to the next delimiter, and the position
// moves past it. A position beyond the end of the line gives an empty field
// and stays.
QString ExtractCSVField(int &position, const QString &line, QChar delimiter, QChar quote);

// One field of an import line, trimmed: width characters at the 1-based
// position for fixed-width lines (position += width), else ExtractCSVField.
QString ReadImportField(const QString &line, int &position, bool fixedWidth, QChar quote, QChar delimiter,
                        int width);

// Dates as the settings files keep them: days since 30 December 1899, 0 for none.
QDate DaysToDate(double days);
double DateToDays(const QDate &date);
// A two-digit year of a typed date in the century window around the current
// year: the year that lies at most 50 years before or 49 after it (24 in 2026
// gives 2024, 80 gives 1980, 75 gives 2075). Other years stay.
int CenturyWindowYear(int year, int currentYear = QDate::currentDate().year());
// A typed date, under every locale: day.month.year ("15.09.2024", "15.9.24"),
// year-month-day, the system's short date format, and its numbers in the
// system's order with another separator. A year of one or two digits goes
// into the century window; invalid when the text is no date.
QDate ShortStrToDate(const QString &text, int currentYear = QDate::currentDate().year());
// The date in the system's short date format, always with a four-digit year;
// empty for 0 or less.
QString DaysToShortStr(double days);
