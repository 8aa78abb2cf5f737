// Speed of reading one big INI section (translator overrides, label fields
// grow that way): writes a section of N keys, reads it back whole and key by
// key, writes N keys into an empty file, prints the times.
// Usage: ini_bench [keys]   (default 100000). Not a test.
#include "platform/IniFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    const int keys = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.ini");
    {
        QByteArray bytes = "[Big]\r\n";
        for (int i = 0; i < keys; ++i)
            bytes += "Key" + QByteArray::number(i) + "=Value " + QByteArray::number(i) + "\r\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    QElapsedTimer clock;
    clock.start();
    const IniFile ini(path);
    const qint64 loadMs = clock.restart();
    const auto values = ini.ReadSectionValues("Big");
    const qint64 readMs = clock.elapsed();
    clock.restart();
    int found = 0;
    for (int i = 0; i < keys; ++i)
        found += ini.ValueExists("big", "KEY" + QString::number(i));
    const qint64 lookupMs = clock.restart();
    {
        // Written key by key, then saved once.
        IniFile out(dir.filePath("written.ini"));
        for (int i = 0; i < keys; ++i)
            out.WriteInteger("Big", "Key" + QString::number(i), i);
        if (!out.UpdateFile())
            return 1;
    }
    const qint64 writeMs = clock.elapsed();
    std::printf("%d keys: load %lld ms, ReadSectionValues %lld ms (%lld pairs), each key by name %lld ms, "
                "each key written %lld ms\n",
                keys, static_cast<long long>(loadMs), static_cast<long long>(readMs),
                static_cast<long long>(values.size()), static_cast<long long>(lookupMs),
                static_cast<long long>(writeMs));
    return values.size() == keys && found == keys ? 0 : 1;
}
