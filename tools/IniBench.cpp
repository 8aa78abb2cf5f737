// Speed of reading one big INI section (translator overrides, label fields
// grow that way): writes a section of N keys, reads it back, prints the time.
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
    std::printf("%d keys: load %lld ms, ReadSectionValues %lld ms (%lld pairs)\n", keys,
                static_cast<long long>(loadMs), static_cast<long long>(readMs),
                static_cast<long long>(values.size()));
    return values.size() == keys ? 0 : 1;
}
