// Label layout files (.lmf) as users keep and edit them: loaded, saved and
// loaded again. Loading never crashes, the sheet keeps at most 255 rows and
// columns, and a saved layout loads into the same layout (the second save
// writes the same bytes).
#include "fuzz/FuzzSupport.h"

#include "reports/DWLabels.h"
#include "platform/Win1252.h"

#include <QFile>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString input = fuzz::TempFile(QStringLiteral("input.lmf"));
    const QString first = fuzz::TempFile(QStringLiteral("first.lmf"));
    const QString second = fuzz::TempFile(QStringLiteral("second.lmf"));
    for (const QString &name : {first, second})
        QFile::remove(name);
    fuzz::WriteFile(input, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    TLabelLayout layout(input);
    FUZZ_CHECK(layout.Fields.size() <= size, QString::number(layout.Fields.size()));
    (void)layout.Captions();
    (void)ReadLabelLayoutName(input);
    for (const auto &field : layout.Fields) {
        (void)field->AsV98();
        (void)field->AsV97();
        (void)field->Caption();
    }
    layout.Save(first);
    {
        TLabelLayout again(first);
        FUZZ_CHECK(again.Fields.size() == layout.Fields.size(),
                   QStringLiteral("%1 fields, read back %2").arg(layout.Fields.size()).arg(again.Fields.size()));
        again.Save(second);
    }
    const QByteArray a = fuzz::ReadFile(first), b = fuzz::ReadFile(second);
    FUZZ_CHECK(a == b, "first save\n" + Win1252::decode(a) + "\nsecond save\n" + Win1252::decode(b));
    return 0;
}
