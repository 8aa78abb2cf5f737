#include "core/FieldRules.h"

#include "platform/SystemFormats.h"

#include <algorithm>

bool IsCharAllowed(const QString &charSet, QChar c)
{
    if (c.category() == QChar::Other_Control)
        return true;
    return charSet.isEmpty() || charSet.contains(c);
}

QString WKZeitCharSet(int format)
{
    QString set = QStringLiteral("0123456789");
    if (format != MMM) {
        set += QStringLiteral(",.") + SystemFormats::current().timeSeparator;
        // The colon is read as a separator whatever the desktop's own is.
        if (!set.contains(QLatin1Char(':')))
            set += QLatin1Char(':');
    }
    return set;
}

int WKZeitValidLength(int format)
{
    switch (format) {
    case MMMSS: return 8;
    case SSMMSS: return 9;
    case MMM: return 5;
    case SSMM: return 5;
    case MMMSSZ: return 10;
    case SSMMSSZ: return 11;
    default: return 8;
    }
}

QString IntegerCharSet(bool negativErlaubt)
{
    return negativErlaubt ? QStringLiteral("0123456789+-") : QStringLiteral("0123456789");
}

QString CurrencyCharSet(bool negativErlaubt)
{
    QString set = QStringLiteral("0123456789") + SystemFormats::current().decimalSeparator;
    if (negativErlaubt)
        set += QStringLiteral("+-");
    return set;
}

QString BooleanCharSet(const QString &txTrue, const QString &txFalse)
{
    QString set;
    for (const QString &tx : {txTrue, txFalse}) {
        if (!tx.isEmpty())
            set += tx.left(1).toUpper() + tx.left(1).toLower();
    }
    return set;
}

int WKZeitFallbackFormat(int format)
{
    switch (format) {
    case SSMMSSZ: return SSMMSS;
    case SSMMSS: return SSMM;
    case MMMSSZ: return MMMSS;
    case MMMSS: return MMM;
    default: return -1;
    }
}

TWKZeit StrToWKZeitFallback(const QString &text, int format, int *usedFormat)
{
    for (int f = format; f >= 0; f = WKZeitFallbackFormat(f)) {
        const TWKZeit t = StrToWKZeit(text, f);
        if (t != -1) {
            if (usedFormat)
                *usedFormat = f;
            return t;
        }
    }
    if (usedFormat)
        *usedFormat = -1;
    return -1;
}

QString WKZeitFieldText(TWKZeit value, int format, bool absolute, TWKZeit zero)
{
    return WKZeitToClockOrStr(value, format, absolute, zero);
}

namespace {
// The numeric keypad has no colon: three or more digits alone read as if a
// separator stood before every pair from the right, up to the parts of the
// format ("173000" is 17:30:00, "1730" is 17:30 and so follows the rules of
// a typed "17:30"). One or two digits keep their meaning (an hour of a clock
// time, the minutes of a minute format). The first part takes what is left,
// but no more than its place holds: two digits of hours, three of minutes.
// More digits are a slip of the finger ("0231455" for 02:31:45), never
// another time: nullopt.
std::optional<QString> WithSeparators(const QString &text, int format)
{
    const QString digits = text.trimmed();
    if (digits.size() < 3 || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return text;
    if (format == MMM)
        return text;
    const int parts = format == SSMMSS || format == SSMMSSZ ? 3 : 2;
    const QChar ts = SystemFormats::current().timeSeparator;
    QString rest = digits, out;
    for (int i = 1; i < parts && rest.size() > 2; ++i) {
        out.prepend(ts + rest.right(2));
        rest.chop(2);
    }
    const qsizetype firstPart = IsHourFormat(format) ? 2 : 3;
    if (rest.size() > firstPart)
        return std::nullopt;
    return rest + out;
}
} // namespace

std::optional<TWKZeit> WKZeitFieldEntry(const QString &typedText, int format, bool absolute, TWKZeit zero)
{
    const std::optional<QString> separated = WithSeparators(typedText, format);
    if (!separated)
        return std::nullopt;
    const QString &text = *separated;
    int used = -1;
    TWKZeit t = StrToWKZeitFallback(text, format, &used);
    if (t == -1)
        return std::nullopt;
    if (!absolute || !IsWKZeit(t))
        return t;
    // An hour format reads a text one part short of its own as minutes and
    // seconds ("9:30" in h:mm:ss, "9" in h:mm). Nobody types the seconds of
    // a time of day without its hour: that text is the hour and its minutes,
    // with or without a leading zero ("09:30" is half past nine).
    const QString typed = text.trimmed();
    const qsizetype parts = std::count_if(typed.begin(), typed.end(), IsTimeSeparator) + 1;
    if ((used == SSMMSS && parts == 2) || (used == SSMM && parts == 1))
        t *= 60;
    // A clock time is a time of day: 24:00:00 and later name no clock time
    // and would be carried into the next day unseen.
    if (t >= WKZeitDay)
        return std::nullopt;
    if (t < zero)
        t += WKZeitDay;
    return SubWKZeit(t, zero);
}

QString WKZeitPlaceholder(int format, bool absolute)
{
    const QChar ts = SystemFormats::current().timeSeparator;
    const QString hours = absolute ? QStringLiteral("hh") : QStringLiteral("h");
    switch (format) {
    case SSMMSS: return hours + ts + QStringLiteral("mm") + ts + QStringLiteral("ss");
    case SSMM: return hours + ts + QStringLiteral("mm");
    case SSMMSSZ: return hours + ts + QStringLiteral("mm") + ts + QStringLiteral("ss,z");
    case MMMSS: return QStringLiteral("mmm") + ts + QStringLiteral("ss");
    case MMM: return QStringLiteral("mmm");
    case MMMSSZ: return QStringLiteral("mmm") + ts + QStringLiteral("ss,z");
    default: return {};
    }
}

QString WKZeitFormatMessageFor(int format, bool absolute)
{
    QString digits = WKZeitPlaceholder(format, absolute);
    digits.remove(SystemFormats::current().timeSeparator);
    if (format == SSMMSSZ || format == MMMSSZ)
        digits = digits.section(QLatin1Char(','), 0, 0);
    QString text = QString::fromUtf8(WKZeitFormatMessage) + QStringLiteral("\r\n")
                   + QStringLiteral("Erlaubt: ") + WKZeitPlaceholder(format, absolute);
    if (format != MMM)
        text += QStringLiteral(" oder nur Ziffern ") + digits;
    return text;
}

QString IntegerFieldText(bool isNull, qint64 value, bool showNull)
{
    if (isNull || value < 0 || (value == 0 && !showNull))
        return {};
    return QString::number(value);
}

QString IntegerEditText(int value, bool showNull, bool negativErlaubt)
{
    if ((value == 0 && !showNull) || (value < 0 && !negativErlaubt))
        return {};
    return QString::number(value);
}

std::optional<int> ParseWholeNumber(const QString &text)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    if (i == s.size())
        return std::nullopt;
    for (qsizetype k = i; k < s.size(); ++k) {
        if (s[k] < '0' || s[k] > '9')
            return std::nullopt;
    }
    bool ok = false;
    const int value = s.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString IntegerFormatMessage(bool negativErlaubt)
{
    return negativErlaubt ? QStringLiteral("Format für ganze Zahlen: [+-] XXXX")
                          : QStringLiteral("Format für ganze Zahlen: XXXX");
}

QString BooleanLetter(const QString &text) { return text.left(1).toUpper(); }

QString BooleanFieldText(bool isNull, bool value, const QString &txTrue, const QString &txFalse)
{
    if (isNull)
        return {};
    return value ? txTrue : txFalse;
}

bool BooleanEntry(const QString &text, const QString &txTrue) { return text.toUpper() == txTrue; }

namespace {
// Case-folded order: every entry that begins with a given text follows the
// place where that text would go, with no other entry in between, which the
// unique-beginning rule relies on.
bool lessText(const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }
} // namespace

void LookupList::add(const QString &text, int number, const QString &shortName)
{
    const int pos = insertPosition(text);
    if (pos < count() && QString::compare(m_entries[size_t(pos)].text, text, Qt::CaseInsensitive) == 0)
        return;
    m_entries.insert(m_entries.begin() + pos, Entry{text, number, shortName.trimmed()});
}

QStringList LookupList::texts() const
{
    QStringList out;
    out.reserve(count());
    for (const Entry &e : m_entries)
        out << e.text;
    return out;
}

int LookupList::insertPosition(const QString &text) const
{
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), text,
                               [](const Entry &e, const QString &t) { return lessText(e.text, t); });
    return int(it - m_entries.begin());
}

int LookupList::indexOf(const QString &text) const
{
    const int pos = insertPosition(text);
    if (pos < count() && QString::compare(m_entries[size_t(pos)].text, text, Qt::CaseInsensitive) == 0)
        return pos;
    return -1;
}

LookupList::Result LookupList::resolve(const QString &typed) const
{
    Result r;
    if (typed.trimmed().isEmpty()) {
        r.kind = Result::Empty;
        return r;
    }
    const int exact = indexOf(typed);
    if (exact >= 0) {
        r.kind = Result::Exact;
        r.index = exact;
        r.number = at(exact).number;
        return r;
    }
    if (m_entries.empty())
        return r;
    // The short names: the entries they equal and those they begin.
    const QString key = typed.trimmed();
    int sameShort = -1, sameShortCount = 0, shortBegins = -1, shortBeginsCount = 0;
    for (int i = 0; i < count(); ++i) {
        const QString &s = at(i).shortName;
        if (s.isEmpty())
            continue;
        if (QString::compare(s, key, Qt::CaseInsensitive) == 0 && sameShortCount++ == 0)
            sameShort = i;
        if (s.startsWith(key, Qt::CaseInsensitive) && shortBeginsCount++ == 0)
            shortBegins = i;
    }
    if (sameShortCount == 1) {
        r.kind = Result::Exact;
        r.index = sameShort;
        r.number = at(sameShort).number;
        return r;
    }
    const int pos = std::min(insertPosition(typed), count() - 1);
    r.index = pos;
    const bool begins = at(pos).text.startsWith(typed, Qt::CaseInsensitive);
    const bool nextBegins = pos + 1 < count() && at(pos + 1).text.startsWith(typed, Qt::CaseInsensitive);
    if (begins && !nextBegins) {
        r.kind = Result::UniquePrefix;
        r.number = at(pos).number;
    } else if (!begins && shortBeginsCount == 1) {
        r.kind = Result::UniquePrefix;
        r.index = shortBegins;
        r.number = at(shortBegins).number;
    } else if (!begins && shortBegins >= 0) {
        // Several short names fit: the list opens at the first of them.
        r.index = sameShort >= 0 ? sameShort : shortBegins;
    }
    return r;
}

SplitNameResult SplitName(const QString &name, int method)
{
    qsizetype at = -1;
    switch (method) {
    case VornameNachname: at = name.indexOf(' '); break;
    case NachnameVorname: at = name.lastIndexOf(' '); break;
    case NachnameKommaVorname: at = name.indexOf(','); break;
    default: return {name, {}};
    }
    if (at < 0)
        return {name.trimmed(), {}};
    const QString before = name.left(at).trimmed();
    const QString after = name.mid(at + 1).trimmed();
    if (method == VornameNachname)
        return {after, before};
    return {before, after};
}
