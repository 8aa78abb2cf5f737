// Delimited and fixed-width import lines through ExtractCSVField and
// ReadImportField: the reader always moves on and ends, a field is a piece
// of the line, and fields written the plain way read back as they were.
#include "fuzz/FuzzSupport.h"

#include "core/TextUtil.h"
#include "platform/Win1252.h"

#include <QStringList>

namespace {

QString show(const QString &line) { return QStringLiteral("line \"%1\"").arg(line); }

// Splits the whole line; every call moves the position on.
QStringList splitLine(const QString &line, QChar delimiter, QChar quote)
{
    QStringList fields;
    int position = 1;
    const int length = int(line.size());
    while (position <= length) {
        const int before = position;
        const QString field = ExtractCSVField(position, line, delimiter, quote);
        FUZZ_CHECK(position > before, show(line) + " stuck at " + QString::number(before));
        FUZZ_CHECK(position <= length + 2, show(line) + " position " + QString::number(position));
        FUZZ_CHECK(field.size() <= length - before + 1, show(line));
        // An unquoted field is a piece of the line as it stands.
        if (line.at(before - 1) != quote)
            FUZZ_CHECK(line.mid(before - 1).startsWith(field), show(line) + " field \"" + field + "\"");
        fields.append(field);
    }
    // Past the end: an empty field, the position stays.
    const int end = position;
    FUZZ_CHECK(ExtractCSVField(position, line, delimiter, quote).isEmpty() && position == end, show(line));
    return fields;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: delimiter, quote, a field width, then the line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const QChar delimiter = Win1252::decode(QByteArray(1, char(data[0]))).at(0);
    const QChar quote = Win1252::decode(QByteArray(1, char(data[1]))).at(0);
    const int width = int(data[2]) - 8; // a few widths below 1 too
    const QString line = Win1252::decode(QByteArray(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3)));

    const QStringList fields = splitLine(line, delimiter, quote);

    // Fields that hold neither delimiter nor quote, joined plainly, read back
    // as they were; the same fields quoted may hold the delimiter.
    if (delimiter != quote) {
        QStringList plain, quoted;
        for (const QString &f : fields) {
            QString p = f;
            p.remove(delimiter).remove(quote);
            plain.append(p);
            QString q = f;
            q.remove(quote);
            quoted.append(quote + q + quote);
        }
        // A last empty field after a delimiter leaves no field behind it.
        while (!plain.isEmpty() && plain.last().isEmpty())
            plain.removeLast();
        const QStringList back = splitLine(plain.join(delimiter), delimiter, quote);
        FUZZ_CHECK(back == plain, show(plain.join(delimiter)) + " read as " + back.join('|'));
        QStringList unquoted;
        for (const QString &q : quoted)
            unquoted.append(q.mid(1, q.size() - 2));
        const QStringList backQuoted = splitLine(quoted.join(delimiter), delimiter, quote);
        FUZZ_CHECK(backQuoted == unquoted, show(quoted.join(delimiter)) + " read as " + backQuoted.join('|'));
    }

    // Fixed-width lines: width characters a field, trimmed.
    int position = 1;
    for (int i = 0; i < 64 && position <= line.size() + 1; ++i) {
        const int before = position;
        const QString field = ReadImportField(line, position, true, quote, delimiter, width);
        FUZZ_CHECK(field.size() <= qMax(width, 0), show(line));
        FUZZ_CHECK(position == before + width, show(line));
        if (width <= 0)
            break;
    }
    position = 1;
    for (int i = 0; i <= line.size() && position <= line.size(); ++i)
        (void)ReadImportField(line, position, false, quote, delimiter, width);
    return 0;
}
