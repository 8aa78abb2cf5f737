// Whole import files before any line is read: the encoding is told from the
// bytes and the text cut into lines at any line end. A line never holds a
// line end, the last line is never blank, plain ASCII reads as it stands,
// and no line is lost (the lines and their ends give back the text).
#include "fuzz/FuzzSupport.h"

#include "core/TeilnImport.h"
#include "core/TextUtil.h"

#include <algorithm>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 65536)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = DecodeImportText(bytes);
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
    if (ascii)
        FUZZ_CHECK(text == QString::fromLatin1(bytes), "ASCII read otherwise");

    const QStringList lines = SplitImportLines(text);
    qsizetype kept = 0;
    for (const QString &l : lines) {
        FUZZ_CHECK(!l.contains(QLatin1Char('\r')) && !l.contains(QLatin1Char('\n')), "a line end inside a line");
        kept += l.size();
    }
    FUZZ_CHECK(lines.isEmpty() || !TrimText(lines.last()).isEmpty(), "a blank last line");
    // Every character that is no line end is in a line, up to the blank tail.
    qsizetype content = 0;
    for (QChar c : text)
        content += c != QLatin1Char('\r') && c != QLatin1Char('\n');
    FUZZ_CHECK(kept <= content, "lines longer than the text");
    QString rest = text;
    for (const QString &l : lines) {
        FUZZ_CHECK(rest.startsWith(l), "line \"" + l + "\" out of order");
        rest = rest.mid(l.size());
        if (rest.startsWith(QLatin1String("\r\n")))
            rest = rest.mid(2);
        else if (!rest.isEmpty()) {
            FUZZ_CHECK(rest.at(0) == QLatin1Char('\r') || rest.at(0) == QLatin1Char('\n'), "lines not cut at line ends");
            rest = rest.mid(1);
        }
    }
    // Only blank lines may follow the last line.
    FUZZ_CHECK(SplitImportLines(rest).isEmpty(), "text left after the last line: \"" + rest + "\"");
    if (!lines.isEmpty())
        (void)FormatLineFits(lines.first(), QStringLiteral("Stnr;Chip-Nr;Datenbank Id"), QLatin1Char(';'));
    return 0;
}
