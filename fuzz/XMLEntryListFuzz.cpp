// IOF entry lists through the entry list reader: it ends on any input, throws
// nothing but its refusal of another document, and hands over records of the
// import's shape, each with its team mark, no more entries than the input has
// elements; the identification it suggests is one the import knows.
#include "fuzz/FuzzSupport.h"

#include "core/XMLIOFEntry.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TXMLImportIOFEntry reader;
    try {
        reader.Start();
        (void)reader.Parse(buffer);
    } catch (const TXMLWrongDocument &) {
        return 0;
    }
    const qsizetype elements = bytes.count('<');
    FUZZ_CHECK(reader.EntryCount() <= elements, QString::number(reader.EntryCount()) + " entries");
    FUZZ_CHECK(reader.Groups().size() <= elements, QString::number(reader.Groups().size()) + " groups");
    for (const TIOFEntryGroup &g : reader.Groups()) {
        FUZZ_CHECK(!g.hasClub || g.club.size() == ClubCol::Count, "club fields " + QString::number(g.club.size()));
        FUZZ_CHECK(g.teams.size() == g.entries.size(), "a team mark per record");
        for (const QStringList &e : g.entries) {
            FUZZ_CHECK(e.size() == TeilnCol::Count, "entry fields " + QString::number(e.size()));
            for (const QString &f : e)
                FUZZ_CHECK(f.size() <= bytes.size(), "field longer than the input");
        }
    }
    const QString ident = IOFEntryIdentField(reader);
    FUZZ_CHECK(ident == "DBIdNr" || ident == "SIKartenNr" || ident == "Name", ident);
    return 0;
}
