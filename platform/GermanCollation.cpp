#include "platform/GermanCollation.h"

#include <QChar>
#include <QList>

#include <array>
#include <cstring>

namespace {

// For each code point below 0x250: up to two primary letters (lower case,
// marks removed) and the lower-case form.
struct FoldEntry
{
    char16_t primary[2];
    char16_t lower;
};

constexpr int FoldLimit = 0x250;

const std::array<FoldEntry, FoldLimit> &foldTable()
{
    static const std::array<FoldEntry, FoldLimit> table = [] {
        std::array<FoldEntry, FoldLimit> t{};
        for (int c = 0; c < FoldLimit; ++c) {
            char16_t lower = char16_t(QChar::toLower(char32_t(c)));
            char16_t base = lower;
            QString decomposed = QChar(lower).decomposition();
            if (!decomposed.isEmpty() && QChar(lower).decompositionTag() == QChar::Canonical)
                base = decomposed.at(0).toLower().unicode();
            t[size_t(c)] = FoldEntry{{base, 0}, lower};
        }
        auto expand = [&](char16_t c, char16_t a, char16_t b) { t[c].primary[0] = a; t[c].primary[1] = b; };
        expand(0xDF, 's', 's');               // ß
        expand(0xC6, 'a', 'e'); expand(0xE6, 'a', 'e');     // Æ æ
        expand(0x152, 'o', 'e'); expand(0x153, 'o', 'e');   // Œ œ
        expand(0xDE, 't', 'h'); expand(0xFE, 't', 'h');     // Þ þ
        expand(0xD8, 'o', 0); expand(0xF8, 'o', 0);         // Ø ø
        expand(0xD0, 'd', 0); expand(0xF0, 'd', 0);         // Ð ð
        expand(0x110, 'd', 0); expand(0x111, 'd', 0);       // Đ đ
        expand(0x141, 'l', 0); expand(0x142, 'l', 0);       // Ł ł
        return t;
    }();
    return table;
}

// Decodes one code point; malformed bytes count as themselves.
inline char32_t decode(const unsigned char *&p, const unsigned char *end)
{
    unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : (c & 0x1F);
    if (extra == 0)
        return c;
    for (int i = 0; i < extra; ++i) {
        if (p >= end || (*p & 0xC0) != 0x80)
            return c;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

inline char32_t lowerOf(char32_t cp)
{
    if (cp < FoldLimit)
        return foldTable()[cp].lower;
    return QChar::toLower(cp);
}

// Yields the primary letters of a text one by one.
class PrimaryStream
{
public:
    PrimaryStream(const char *s, int n)
        : m_p(reinterpret_cast<const unsigned char *>(s)), m_end(m_p + n) {}
    // 0 at the end (a NUL inside the text sorts as the lowest letter, 1).
    char32_t next()
    {
        if (m_pending) {
            char32_t r = m_pending;
            m_pending = 0;
            return r;
        }
        if (m_p >= m_end)
            return 0;
        char32_t cp = decode(m_p, m_end);
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z')
                cp += 32;
            return cp ? cp : 1;
        }
        // Letters beyond the table whose lower case lies in it (the capital
        // sharp s, the Kelvin sign) take the letters of that lower case.
        if (cp >= FoldLimit)
            cp = QChar::toLower(cp);
        if (cp < FoldLimit) {
            const FoldEntry &e = foldTable()[cp];
            m_pending = e.primary[1];
            return e.primary[0];
        }
        return cp;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
    char32_t m_pending = 0;
};

} // namespace

int GermanCompare(const char *a, int aLength, const char *b, int bLength, bool caseInsensitive)
{
    // Level 1: letters without marks and case.
    {
        PrimaryStream sa(a, aLength), sb(b, bLength);
        for (;;) {
            char32_t ca = sa.next(), cb = sb.next();
            if (ca != cb)
                return ca < cb ? -1 : 1;
            if (ca == 0)
                break;
        }
    }
    // Level 2: marks (the lower-case letters themselves): Muller < Müller.
    {
        auto pa = reinterpret_cast<const unsigned char *>(a), ea = pa + aLength;
        auto pb = reinterpret_cast<const unsigned char *>(b), eb = pb + bLength;
        while (pa < ea && pb < eb) {
            char32_t ca = lowerOf(decode(pa, ea)), cb = lowerOf(decode(pb, eb));
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        if (pa < ea || pb < eb)
            return pa < ea ? 1 : -1;
    }
    if (caseInsensitive)
        return 0;
    // Level 3: the exact text (UTF-8 byte order is code point order).
    int n = std::min(aLength, bLength);
    int r = std::memcmp(a, b, size_t(n));
    if (r != 0)
        return r < 0 ? -1 : 1;
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

int GermanCompare(const QString &a, const QString &b, bool caseInsensitive)
{
    QByteArray ua = a.toUtf8(), ub = b.toUtf8();
    return GermanCompare(ua.constData(), int(ua.size()), ub.constData(), int(ub.size()), caseInsensitive);
}

bool GermanStartsWith(const QString &text, const QString &prefix, bool caseInsensitive)
{
    if (prefix.isEmpty())
        return true;
    // Compare the text's beginning of the prefix's length in code points.
    QStringView view(text);
    qsizetype units = 0;
    qsizetype points = prefix.toUcs4().size();
    for (qsizetype i = 0; i < points && units < view.size(); ++i)
        units += (QChar::isHighSurrogate(view[units].unicode()) && units + 1 < view.size()) ? 2 : 1;
    return GermanCompare(text.left(units), prefix, caseInsensitive) == 0;
}

QStringList GermanSortKeyFunctionsSql()
{
    // Level 1 on the server: the lower-case text with every letter of the
    // fold table replaced by its primary letters; then the lower-case text
    // (level 2) and, for the case-sensitive key, the text itself (level 3),
    // each level ended by a zero byte that sorts below every character, so a
    // shorter text that is the beginning of a longer one comes first, as in
    // GermanCompare.
    QString from, to, expand = QStringLiteral("lower(t COLLATE \"und-x-icu\")");
    for (char16_t c = 0x80; c < FoldLimit; ++c) {
        const FoldEntry &e = foldTable()[c];
        if (QChar::toLower(char32_t(c)) != c)
            continue;   // lower() has already turned it into its lower case
        if (e.primary[1]) {
            expand = QStringLiteral("replace(%1, '%2', '%3')")
                         .arg(expand, QString(QChar(c)), QString(QChar(e.primary[0])) + QChar(e.primary[1]));
        } else if (e.primary[0] != c) {
            from += QChar(c);
            to += QChar(e.primary[0]);
        }
    }
    const QString primary = QStringLiteral("translate(%1, '%2', '%3')").arg(expand, from, to);
    const QString level = QStringLiteral("convert_to(%1, 'UTF8')");
    const QString zero = QStringLiteral("'\\x00'::bytea");
    const QString head = QStringLiteral("CREATE OR REPLACE FUNCTION public.%1(t text) RETURNS bytea LANGUAGE sql "
                                        "IMMUTABLE STRICT PARALLEL SAFE AS $px$ SELECT %2 $px$");
    const QString ci = level.arg(primary) + " || " + zero + " || " + level.arg(QStringLiteral("lower(t COLLATE \"und-x-icu\")"));
    return {head.arg(QStringLiteral("pxsort_ci"), ci),
            head.arg(QStringLiteral("pxsort_cs"), ci + " || " + zero + " || " + level.arg(QStringLiteral("t")))};
}
