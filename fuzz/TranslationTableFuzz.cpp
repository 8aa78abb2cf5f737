// The translation table as the user's program folder holds it (a Windows-1252
// file, columns separated by byte 166) together with the user's renamed texts
// (MLTranslator.INI), read for every language: reading ends on any input,
// keeps at most one entry per line, and every key that has a text of its own
// in the chosen column is translated to it, line breaks expanded.
#include "fuzz/FuzzSupport.h"

#include "core/MLTranslator.h"
#include "core/TextUtil.h"
#include "platform/Win1252.h"

#include <QFile>

namespace {

const QChar kSeparator(0x00A6);

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: the language, then the overrides file and the table, parted by the
// first zero byte (no zero byte: no overrides).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const int language = 1 + data[0] % 5;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = rest.indexOf('\0');
    const QByteArray overrides = cut < 0 ? QByteArray() : rest.left(cut);
    const QByteArray table = cut < 0 ? rest : rest.mid(cut + 1);

    const QString tableFile = fuzz::TempFile(QStringLiteral("Fuzz.MLF"));
    fuzz::WriteFile(tableFile, table);
    QFile::remove(GetMLTranslatorIniName());
    if (!overrides.isEmpty())
        fuzz::WriteFile(GetMLTranslatorIniName(), overrides);

    TMLTextTable t;
    t.FileName = tableFile;
    t.Language = language;
    t.LoadLanguageNames();
    FUZZ_CHECK(!t.LanguageNames.isEmpty(), "no language names");
    t.LoadTable();

    QStringList lines = Win1252::decode(table).split('\n');
    FUZZ_CHECK(t.TableCount() <= qMax<qsizetype>(0, lines.size() - 1), QString::number(t.TableCount()));
    if (language == 1) {
        FUZZ_CHECK(t.TableCount() == 0, "the native language has no entries");
        return 0;
    }
    if (!overrides.isEmpty())
        return 0; // a renamed text may replace any of them

    // The last line of a key that has a text wins.
    QHash<QString, QString> expected;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QStringList columns = line.split(kSeparator);
        const QString key = TrimText(columns.at(0));
        if (key.isEmpty() || language > columns.size())
            continue;
        const QString text = TrimText(columns.at(language - 1));
        // A line without a text of its own leaves an earlier one in force.
        if (!text.isEmpty())
            expected.insert(key.toCaseFolded(), ExpandLineBreaks(text));
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const QString key = TrimText(line.split(kSeparator).at(0));
        const auto it = expected.constFind(key.toCaseFolded());
        if (key.isEmpty() || it == expected.constEnd())
            continue;
        const QString got = t.TranslateText(key);
        FUZZ_CHECK(got == *it, "\"" + key + "\" gave \"" + got + "\", the table says \"" + *it + "\"");
    }
    return 0;
}
