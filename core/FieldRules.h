#pragma once

#include "core/Money.h"
#include "core/WKZeit.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Display and entry rules shared by the field extensions of table fields and
// by the unbound edit controls: what text a value shows, what a typed text
// stores, which characters may be typed and how many. Pure functions, so the
// grids, the edits and the tests all use the same rules.

// --- characters -------------------------------------------------------------

// A set of allowed characters; empty allows every character. Control
// characters are always allowed.
bool IsCharAllowed(const QString &charSet, QChar c);

QString WKZeitCharSet(int format);                 // digits, and unless MMM ".", "," and TS
int WKZeitValidLength(int format);                 // MMMSS 8, SSMMSS 9, MMM 5, SSMM 5, MMMSSZ 10, SSMMSSZ 11
QString IntegerCharSet(bool negativErlaubt);       // digits, with the flag "+" and "-"
QString CurrencyCharSet(bool negativErlaubt);      // digits and the decimal separator, with the flag "+" and "-"
QString BooleanCharSet(const QString &txTrue, const QString &txFalse);

// --- times ------------------------------------------------------------------

// The next shorter format tried when a typed time does not fit its own:
// SSMMSSZ -> SSMMSS -> SSMM, MMMSSZ -> MMMSS -> MMM; -1 after SSMM and MMM.
int WKZeitFallbackFormat(int format);

// StrToWKZeit in the format, then in each fallback format in turn. Empty text
// gives 36000001, a text no format accepts -1. usedFormat receives the format
// that read it.
TWKZeit StrToWKZeitFallback(const QString &text, int format, int *usedFormat = nullptr);

// Text of a time (field or edit): relative, or as a clock time after `zero`.
QString WKZeitFieldText(TWKZeit value, int format, bool absolute, TWKZeit zero);
// Value a typed text stores in a time field or edit; nullopt when no format
// reads it. A running time (not absolute) is read as its format says, so
// "09:30" is nine minutes thirty. A clock time (absolute) is a time of day:
// hours and minutes without seconds ("9:30", "09:30", and a bare hour in a
// format without seconds) are the hour and its minutes; a clock time earlier
// than the zero time belongs to the next day; 24:00:00 and later give nullopt.
// Three or more digits without a separator read as if a separator stood
// before every pair from the right: "173000" is 17:30:00, "1730" is "17:30".
// The first part holds at most two digits of hours or three of minutes; more
// digits give nullopt ("0231455" is no time, not 23:14:55).
std::optional<TWKZeit> WKZeitFieldEntry(const QString &text, int format, bool absolute, TWKZeit zero);
// The format a time field asks for, for its placeholder: "hh:mm:ss" for a
// clock time, "h:mm:ss" or "mmm:ss" for a running time, tenths after ",".
QString WKZeitPlaceholder(int format, bool absolute);

inline constexpr char WKZeitFormatMessage[] = "Unzulässiges Zeitformat. Siehe Kontext-Hilfe.";
// The refusal of a typed time with the forms the field takes
// ("Erlaubt: hh:mm:ss oder nur Ziffern hhmmss").
QString WKZeitFormatMessageFor(int format, bool absolute);

// --- integers ---------------------------------------------------------------

// An integer field: empty when null, negative, or 0 without showNull.
QString IntegerFieldText(bool isNull, qint64 value, bool showNull);
// The integer edit: empty for 0 without showNull and for a negative value
// unless negatives are allowed.
QString IntegerEditText(int value, bool showNull, bool negativErlaubt);
// A whole number: optional sign and digits, blanks at both ends ignored;
// nullopt for anything else or a number out of the 32-bit range.
std::optional<int> ParseWholeNumber(const QString &text);
QString IntegerFormatMessage(bool negativErlaubt);

inline constexpr char CurrencyFormatMessage[] = "Falsches Zahlen-Format";

// --- booleans ---------------------------------------------------------------

// The one upper-case letter a yes/no text is reduced to.
QString BooleanLetter(const QString &text);
QString BooleanFieldText(bool isNull, bool value, const QString &txTrue, const QString &txFalse);
bool BooleanEntry(const QString &text, const QString &txTrue);

// --- lookups ----------------------------------------------------------------

// Texts of another table's records with their numbers (category short names,
// club names), sorted ignoring letter case; a text already present is not
// added again. An entry may carry a short name it is also known by (a club's
// abbreviation). A typed text is taken, letter case ignored, when it equals
// an entry, else when it equals the short name of exactly one entry, else
// when it is the beginning of exactly one entry, else (when no entry begins
// with it) when it is the beginning of exactly one short name.
class LookupList
{
public:
    struct Entry
    {
        QString text;
        int number = -1;
        QString shortName{};
    };
    struct Result
    {
        enum Kind { Empty, Exact, UniquePrefix, Refused } kind = Refused;
        int number = -1;   // Empty: -1; Exact, UniquePrefix: the entry's number
        int index = -1;    // the entry found, or where the text would go (for the drop-down list)
        bool accepted() const { return kind != Refused; }
    };

    void clear() { m_entries.clear(); }
    void add(const QString &text, int number, const QString &shortName = QString());
    int count() const { return int(m_entries.size()); }
    const Entry &at(int index) const { return m_entries[size_t(index)]; }
    QStringList texts() const;
    int indexOf(const QString &text) const;   // letter case ignored; -1 when absent
    // The first entry that does not sort before the text.
    int insertPosition(const QString &text) const;
    Result resolve(const QString &typed) const;

private:
    std::vector<Entry> m_entries;
};

// --- names ------------------------------------------------------------------

// Name layouts of a name kept in one field.
enum TNameSplitMethod : int { VornameNachname = 0, NachnameVorname = 1, NachnameKommaVorname = 2, NameUnchanged = 3 };

struct SplitNameResult
{
    QString surname;
    QString firstName;
};
// Divides one name text into surname and first name (both trimmed). A text
// without the separator is the surname; method 3 leaves the name as it is.
SplitNameResult SplitName(const QString &name, int method);
