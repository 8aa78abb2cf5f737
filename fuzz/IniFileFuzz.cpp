// INI files as other programs and older versions leave them (program INI
// file, WK.CFG, translator overrides, the layout files build on it): read
// through IniFile, the competition settings and the program settings. Every
// value reads back as written, a write leaves every other key as it was, and
// settings read and written again give the same file.
#include "fuzz/FuzzSupport.h"

#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "platform/IniFile.h"
#include "platform/Win1252.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRect>
#include <QSet>

#include <cmath>
#include <cstring>

namespace {

struct Entry
{
    QString section, key, value;
};

// The value of every key that counts (the first of its name), as the reader sees it.
QList<Entry> readAll(const IniFile &ini)
{
    QList<Entry> entries;
    const QStringList sections = ini.ReadSections();
    for (const QString &section : sections) {
        const QStringList keys = ini.ReadSection(section);
        const auto values = ini.ReadSectionValues(section);
        FUZZ_CHECK(keys.size() == values.size(), section);
        for (int i = 0; i < keys.size(); ++i) {
            FUZZ_CHECK(keys[i] == values[i].first, section + "/" + keys[i]);
            FUZZ_CHECK(ini.ValueExists(section, keys[i]), section + "/" + keys[i]);
            (void)ini.ReadInteger(section, keys[i], 0);
            (void)ini.ReadBool(section, keys[i], false);
            (void)ini.ReadFloat(section, keys[i], 0.0);
            (void)ini.ReadRect(section, keys[i], QRect());
            entries.append({section, keys[i], ini.ReadString(section, keys[i], QString())});
        }
        FUZZ_CHECK(ini.SectionExists(section), section);
    }
    return entries;
}

QString valueOf(const QList<Entry> &entries, const QString &section, const QString &key, bool *found)
{
    for (const Entry &e : entries)
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            *found = true;
            return e.value;
        }
    *found = false;
    return {};
}

qint32 readInt(const std::uint8_t *data)
{
    qint32 v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

// The files of the first write whose second and third write were found the
// same. Those two writes depend on nothing but that file, and most inputs
// give a file seen before (a mutation of a key the settings do not read
// changes nothing): they were most of the time an input took. The set is
// emptied when it grows large; a file then is checked once more.
class SeenFiles
{
public:
    bool contains(const QByteArray &bytes) const { return m_digests.contains(digest(bytes)); }
    void insert(const QByteArray &bytes)
    {
        if (m_digests.size() >= 65536)
            m_digests.clear();
        m_digests.insert(digest(bytes));
    }

private:
    static QByteArray digest(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
    QSet<QByteArray> m_digests;
};

// What the competition settings and the program settings make of a file:
// read and written into an empty file, that file read and written again, and
// once more: the last two are the same bytes. (The first pass may still
// change a value: a text cut to its field length may end in a blank, which
// the next read trims.)
template <typename WriteSettings>
void checkSettingsStable(const QString &name, SeenFiles &stable, WriteSettings write)
{
    QString from = fuzz::TempFile(QStringLiteral("input.ini"));
    QStringList written;
    QByteArray first;
    for (int pass = 1; pass <= 3; ++pass) {
        const QString to = fuzz::TempFile(name + QStringLiteral("-%1.ini").arg(pass));
        QFile::remove(to);
        write(from, to);
        written.append(to);
        from = to;
        if (pass == 1) {
            first = fuzz::ReadFile(to);
            if (stable.contains(first))
                return;
        }
    }
    const QByteArray a = fuzz::ReadFile(written[1]), b = fuzz::ReadFile(written[2]);
    FUZZ_CHECK(a == b, name + ": second write\n" + Win1252::decode(a) + "\nthird write\n" + Win1252::decode(b));
    stable.insert(first);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: a number, a rectangle (4 x 4 bytes), then the file; the value
// written is the file's last line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 20)
        return 0;
    const qint32 number = readInt(data);
    // Window positions and sizes; each part stays within ten characters.
    const QRect rect(readInt(data + 4) % 100000000, readInt(data + 8) % 100000000, readInt(data + 12) % 100000000,
                     readInt(data + 16) % 100000000);
    const QByteArray bytes(reinterpret_cast<const char *>(data + 20), qsizetype(size - 20));
    const QString path = fuzz::TempFile(QStringLiteral("input.ini"));
    fuzz::WriteFile(path, bytes);

    QList<Entry> before;
    QString section = QStringLiteral("Fuzz"), key = QStringLiteral("Value");
    {
        const IniFile ini(path);
        before = readAll(ini);
        if (!before.isEmpty()) {
            // An existing key of the file, so the write replaces its line.
            const Entry &e = before.at(int(quint32(number) % quint32(before.size())));
            section = e.section;
            key = e.key;
        }
    }
    const QString value = Win1252::decode(bytes.mid(bytes.lastIndexOf('\n') + 1));
    double real = 0;
    std::memcpy(&real, data + 4, sizeof real);
    if (!std::isfinite(real))
        real = number;
    {
        IniFile ini(path);
        ini.WriteString(section, key, value);
        ini.WriteInteger(section, QStringLiteral("FuzzNumber"), number);
        ini.WriteBool(section, QStringLiteral("FuzzFlag"), number & 1);
        ini.WriteFloat(section, QStringLiteral("FuzzReal"), real);
        ini.WriteRect(section, QStringLiteral("FuzzRect"), rect);
        FUZZ_CHECK(ini.UpdateFile(), path);
    }
    {
        const IniFile ini(path);
        const auto isWritten = [&](const QString &name) {
            for (const char *own : {"FuzzNumber", "FuzzFlag", "FuzzReal", "FuzzRect"})
                if (name.trimmed().compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        QString expected = value;
        expected.replace('\r', ' ').replace('\n', ' ');
        expected = expected.trimmed();
        const QString back = ini.ReadString(section, key, QStringLiteral("<missing>"));
        if (!isWritten(key))
            FUZZ_CHECK(back == expected, section + "/" + key + " wrote \"" + expected + "\" read \"" + back + "\"");
        FUZZ_CHECK(ini.ReadInteger(section, QStringLiteral("FuzzNumber"), 0) == number, QString::number(number));
        FUZZ_CHECK(ini.ReadBool(section, QStringLiteral("FuzzFlag"), !(number & 1)) == bool(number & 1), section);
        FUZZ_CHECK(ini.ReadRect(section, QStringLiteral("FuzzRect"), QRect()) == rect, section);
        const double realBack = ini.ReadFloat(section, QStringLiteral("FuzzReal"), 0.0);
        double expectedReal = 0;
        FUZZ_CHECK(IniFile::ParseFloat(IniFile::FloatToText(real), &expectedReal), IniFile::FloatToText(real));
        FUZZ_CHECK(realBack == expectedReal, IniFile::FloatToText(real) + " read " + QString::number(realBack));
        FUZZ_CHECK(std::abs(expectedReal - real) <= std::abs(real) * 1e-14, IniFile::FloatToText(real));

        // Every other key of the file keeps its value.
        const QList<Entry> after = readAll(ini);
        for (const Entry &e : before) {
            if (e.section.compare(section, Qt::CaseInsensitive) == 0)
                continue;
            bool found = false;
            const QString now = valueOf(after, e.section, e.key, &found);
            FUZZ_CHECK(found && now == e.value, e.section + "/" + e.key + " was \"" + e.value + "\" is \"" + now + "\"");
        }
    }

    // The written keys read back also where the section had keys of those names.
    fuzz::WriteFile(path, bytes);
    {
        IniFile ini(path);
        ini.WriteInteger(section, key, number);
        ini.WriteRect(QStringLiteral("Fuzz Rect"), key, rect);
        FUZZ_CHECK(ini.UpdateFile(), path);
    }
    {
        const IniFile ini(path);
        FUZZ_CHECK(ini.ReadInteger(section, key, 0) == number, section + "/" + key);
        FUZZ_CHECK(ini.ReadRect(QStringLiteral("Fuzz Rect"), key, QRect()) == rect, key);
    }

    // The same file as WK.CFG and as the program INI file.
    fuzz::WriteFile(path, bytes);
    static SeenFiles stableCfg, stableIni;
    checkSettingsStable(QStringLiteral("WK.CFG"), stableCfg, [](const QString &from, const QString &to) {
        TPXWKCfg cfg;
        cfg.ReadCfg(IniFile(from));
        IniFile out(to);
        cfg.WriteCfg(out);
        FUZZ_CHECK(out.UpdateFile(), to);
    });
    checkSettingsStable(QStringLiteral("Pendrix.ini"), stableIni, [](const QString &from, const QString &to) {
        TPXAppCfg cfg(from);
        IniFile out(to);
        cfg.WriteIni(out);
        FUZZ_CHECK(out.UpdateFile(), to);
    });
    return 0;
}
