// The file of a finish feed's waiting items through TFeedFile::Parse: nothing
// crashes, every item has a token of its own, and the items written again
// read back as they were, in their order. The bytes also go through a real
// file: appending to it (after a torn last line too) keeps what it held, and
// a file of a later format is not touched.
#include "fuzz/FuzzSupport.h"

#include "finish/FeedFile.h"

#include <QSet>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

namespace {

bool sameItem(const TFeedItem &a, const TFeedItem &b)
{
    if (a.index() != b.index())
        return false;
    if (const auto *p = std::get_if<TOnlineStempel>(&a)) {
        const auto &q = std::get<TOnlineStempel>(b);
        return p->TRecord == q.TRecord && p->Code == q.Code && p->CardNumber == q.CardNumber
               && p->Weekday == q.Weekday && p->Time == q.Time;
    }
    if (const auto *t = std::get_if<TTimeOnlineStempel>(&a))
        return *t == std::get<TTimeOnlineStempel>(b);
    return std::get<TFinishRecord>(a) == std::get<TFinishRecord>(b);
}

bool sameEntries(const QList<TFeedEntry> &a, const QList<TFeedEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].token != b[i].token || a[i].arrived != b[i].arrived || !sameItem(a[i].item, b[i].item))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<TFeedEntry> entries = TFeedFile::Parse(bytes);
    const QString shown = QStringLiteral("%1 bytes, %2 items").arg(size).arg(entries.size());
    QSet<quint64> tokens;
    for (const TFeedEntry &e : entries) {
        FUZZ_CHECK(e.token != 0, shown);
        FUZZ_CHECK(!tokens.contains(e.token), shown);
        tokens.insert(e.token);
    }

    // Written again, line by line, they read back the same.
    QByteArray again = QByteArrayLiteral("PXFEED 1\n");
    for (const TFeedEntry &e : entries)
        again += TFeedFile::Line(e);
    FUZZ_CHECK(sameEntries(TFeedFile::Parse(again), entries), shown + " written again");

    // The bytes as a file that one more item is added to: what it held
    // still waits, and the new item behind it.
    const QString path = fuzz::TempFile(QStringLiteral("feed.pxq"));
    fuzz::WriteFile(path, bytes);
    TFeedFile file(path);
    FUZZ_CHECK(sameEntries(file.Load(), entries), shown + " from the file");
    TFeedEntry added;
    added.token = 0x0123456789abcdefULL;
    TFinishRecord r;
    r.zeit = 18000;
    r.siCnt = 4;
    added.item = r;
    if (!bytes.contains("0123456789abcdef")) {
        file.Add(added);
        QList<TFeedEntry> expected = entries;
        if (bytes.startsWith("PXFEED 1\n"))
            expected.append(added);
        else if (!TFeedFile::LaterFormat(bytes))
            expected = {added};
        FUZZ_CHECK(sameEntries(file.Load(), expected), shown + " after one more was added");
        // A file of a later format is left as it was.
        if (TFeedFile::LaterFormat(bytes))
            FUZZ_CHECK(fuzz::ReadFile(path) == bytes, shown + " of a later format");
    }
    return 0;
}
