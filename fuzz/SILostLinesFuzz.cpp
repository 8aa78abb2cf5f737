// Lines of the lost-card list file through ParseSILostLine: nothing crashes,
// an accepted line gives a card of at least 1, a date and a text of at most
// 60 characters, and that entry written again reads back as it was.
#include "fuzz/FuzzSupport.h"

#include "core/SILostList.h"
#include "core/TextUtil.h"
#include "platform/Win1252.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: the format (bit 0 fixed width, bit 1 no quote), delimiter, quote, then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    SILostFileFormat format;
    format.fixedWidth = data[0] & 1;
    format.delimiter = Win1252::toUnicode(data[1]);
    format.quote = (data[0] & 2) ? QChar() : Win1252::toUnicode(data[2]);
    if (format.delimiter == format.quote || format.delimiter == QLatin1Char('"'))
        return 0; // no delimiter the quote reading would swallow
    const QString line = Win1252::decode(QByteArray(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3)));

    const std::optional<SILostEntry> entry = ParseSILostLine(line, format);
    if (!entry)
        return 0;
    const QString shown = QStringLiteral("line \"%1\"").arg(line);
    FUZZ_CHECK(entry->card >= 1, shown);
    FUZZ_CHECK(entry->datum > 0, shown);
    FUZZ_CHECK(!entry->text.isEmpty() && entry->text.size() <= SILostTextWidth, shown);

    // Written again, the entry reads back the same, when the text can stand in
    // the line: no line end, no delimiter without a quote, no blank at its ends.
    const QString text = entry->text;
    const bool plain = !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
                       && text == TrimText(text)
                       && (format.fixedWidth || !format.quote.isNull() || !text.contains(format.delimiter))
                       && (format.fixedWidth || !format.quote.isNull() || !text.startsWith(QLatin1Char('"')));
    // Nor may the delimiter or the quote stand in the date or the number.
    const QString numbers = DaysToShortStr(entry->datum) + QString::number(entry->card);
    const bool apart = !numbers.contains(format.delimiter) && (format.quote.isNull() || !numbers.contains(format.quote))
                       && !numbers.contains(QLatin1Char('"'));
    if (plain && apart) {
        const QString written = SILostLine(*entry, format);
        if (format.fixedWidth)
            FUZZ_CHECK(written.size() == SILostDateWidth + SILostCardWidth + SILostTextWidth, written);
        const std::optional<SILostEntry> back = ParseSILostLine(written, format);
        FUZZ_CHECK(back && back->card == entry->card && back->datum == entry->datum && back->text == text,
                   shown + " written as \"" + written + "\"");
    }
    return 0;
}
