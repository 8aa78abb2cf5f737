// Time texts as a user types them or an import line carries them, through
// StrToWKZeit and ClockStrToWKZeit, and times read from files through the
// formatting functions: a parsed value is a time or one of the two codes, and
// what is shown reads back as the value (to the precision of the format).
#include "fuzz/FuzzSupport.h"

#include "core/WKZeit.h"
#include "platform/Win1252.h"

#include <cstring>

namespace {

// What a text in the format can hold: whole minutes, whole seconds or tenths.
TWKZeit precision(int format)
{
    switch (format) {
    case MMM:
    case SSMM: return WKZeitMinute;
    case MMMSS:
    case SSMMSS: return WKZeitSecond;
    default: return 1;
    }
}

bool parsedOK(TWKZeit t) { return t == WKZeitNone || t == -1 || IsWKZeit(t); }

QString describe(TWKZeit t, int format, const QString &text)
{
    return QStringLiteral("time %1 format %2 text \"%3\"").arg(t).arg(format).arg(text);
}

// Shown and read back: the value cut to the format's precision. The hour
// formats show 36000000 as 1000:00:00, which no hour text may exceed.
void checkRoundTrip(TWKZeit t, int format)
{
    if (format > SSMMSSZ || !IsWKZeit(t) || (IsHourFormat(format) && t >= WKZeitMax))
        return;
    const QString text = WKZeitToStr(t, format);
    const TWKZeit back = StrToWKZeit(text, format);
    FUZZ_CHECK(back == t / precision(format) * precision(format), describe(t, format, text) + " read back as " + QString::number(back));
    // With the hour always shown, as lists and edits of hour formats do.
    const QString hours = WKZeitToStrHours(t, format);
    const TWKZeit backHours = StrToWKZeit(hours, format);
    FUZZ_CHECK(backHours == back, describe(t, format, hours) + " read back as " + QString::number(backHours));
}

// A clock time of the same day reads back as the competition time it shows.
void checkClockRoundTrip(TWKZeit zero, TWKZeit t, int format)
{
    if (!IsHourFormat(format) || !IsWKZeit(t) || zero < 0 || zero >= WKZeitDay)
        return;
    const TWKZeit p = precision(format);
    if (zero % p != 0 || t % p != 0 || zero + t >= WKZeitDay)
        return;
    const QString text = WKZeitToClockStr(zero, t, format);
    const TWKZeit back = ClockStrToWKZeit(zero, text, format);
    FUZZ_CHECK(back == t, describe(t, format, text) + " zero " + QString::number(zero) + " read back as " + QString::number(back));
}

qint32 readInt(const std::uint8_t *data)
{
    qint32 v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: the format, a time and a zero time (4 bytes each), then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 9)
        return 0;
    const int format = data[0] % 8; // 6 and 7: unknown formats must be refused
    const TWKZeit t = readInt(data + 1);
    const TWKZeit zero = readInt(data + 5);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 9), qsizetype(size - 9));
    const QString texts[] = {Win1252::decode(bytes), QString::fromUtf8(bytes)};

    for (const QString &text : texts) {
        const TWKZeit parsed = StrToWKZeit(text, format);
        FUZZ_CHECK(parsedOK(parsed), describe(parsed, format, text));
        if (format > SSMMSSZ)
            FUZZ_CHECK(parsed == -1 || parsed == WKZeitNone, describe(parsed, format, text));
        if (IsWKZeit(parsed)) {
            // A text that was read shows as one that reads the same.
            const QString shown = WKZeitToStr(parsed, format);
            if (!(IsHourFormat(format) && parsed >= WKZeitMax))
                FUZZ_CHECK(StrToWKZeit(shown, format) == parsed, describe(parsed, format, shown));
        }
        const TWKZeit clock = ClockStrToWKZeit(zero, text, format);
        // Only a zero time that is a time keeps the result a time (a damaged
        // WK.CFG may hold any number: then only no crash is promised).
        if (IsWKZeit(zero)) {
            FUZZ_CHECK(parsedOK(clock), describe(clock, format, text));
            FUZZ_CHECK(clock == (IsWKZeit(parsed) ? SubWKZeit(parsed, zero) : parsed), describe(clock, format, text));
        }
        (void)FindTimeSeparator(text);
    }

    // Whatever value a file holds, its text is short and never crashes.
    for (int f = 0; f <= SSMMSSZ + 1; ++f) {
        FUZZ_CHECK(WKZeitToStr(t, f).size() <= 16, describe(t, f, WKZeitToStr(t, f)));
        FUZZ_CHECK(WKZeitToClockStr(zero, t, f).size() <= 16, describe(t, f, WKZeitToClockStr(zero, t, f)));
        (void)ResultToStr(t, zero % 12, f);
        checkRoundTrip(t, f);
        checkRoundTrip(t % (WKZeitMax + 1) < 0 ? -(t % (WKZeitMax + 1)) : t % (WKZeitMax + 1), f);
        checkClockRoundTrip(zero, t, f);
        checkClockRoundTrip(zero % WKZeitDay < 0 ? -(zero % WKZeitDay) : zero % WKZeitDay,
                            t % WKZeitDay < 0 ? -(t % WKZeitDay) : t % WKZeitDay, f);
    }
    (void)AddWKZeit(t, zero);
    (void)SubWKZeit(t, zero);
    return 0;
}
