#include "finish/FeedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <limits>

namespace {

// The first line (a literal: the file may be used before static objects are made).
constexpr char Header[] = "PXFEED 1\n";
constexpr qsizetype HeaderSize = sizeof Header - 1;
// The latest moment a read time may name (the end of the year 9999).
constexpr qint64 LastReadMs = 253402300799999LL;

QByteArray tokenText(quint64 token) { return QByteArray::number(token, 16).rightJustified(16, '0'); }

bool number(const QByteArray &text, qint64 lo, qint64 hi, qint64 &out)
{
    // Plain decimal digits with an optional minus: no blanks, no plus, no hex.
    if (text.isEmpty() || text.size() > 20)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(std::isdigit(static_cast<unsigned char>(text[i])) || (i == 0 && text[i] == '-' && text.size() > 1)))
            return false;
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool token(const QByteArray &text, quint64 &out)
{
    if (text.size() != 16)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    bool ok = false;
    out = text.toULongLong(&ok, 16);
    return ok && out != 0;
}

constexpr qint64 I32Min = std::numeric_limits<qint32>::min();
constexpr qint64 I32Max = std::numeric_limits<qint32>::max();

// The item of a "+" line's fields after the token; false when they do not read.
bool item(const QList<QByteArray> &f, TFeedItem &out)
{
    qint64 v[5];
    if (f.size() == 7 && f[1] == "P") {
        for (int i = 0; i < 5; ++i)
            if (!number(f[i + 2], i == 0 ? 0 : i == 1 ? 0 : I32Min, i == 0 ? 255 : i == 1 ? 65535 : I32Max, v[i]))
                return false;
        TOnlineStempel p;
        p.TRecord = quint8(v[0]);
        p.Code = quint16(v[1]);
        p.CardNumber = qint32(v[2]);
        p.Weekday = qint32(v[3]);
        p.Time = qint32(v[4]);
        out = p;
        return true;
    }
    if (f.size() == 6 && f[1] == "T") {
        for (int i = 0; i < 4; ++i)
            if (!number(f[i + 2], i == 0 ? 0 : I32Min, i == 0 ? 255 : I32Max, v[i]))
                return false;
        TTimeOnlineStempel t;
        t.Kind = quint8(v[0]);
        t.Bib = qint32(v[1]);
        t.Channel = qint32(v[2]);
        t.Time = qint32(v[3]);
        out = t;
        return true;
    }
    if (f.size() == 7 && f[1] == "C") {
        qint64 readMs = 0;
        if (!number(f[2], -1, LastReadMs, readMs))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!number(f[i + 3], I32Min, I32Max, v[i]))
                return false;
        TFinishRecord r;
        r.readTime = readMs < 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(readMs, Qt::UTC).toLocalTime();
        r.siCnt = int(v[0]);
        r.startNr = int(v[1]);
        r.codeNr = int(v[2]);
        r.zeit = TWKZeit(v[3]);
        out = r;
        return true;
    }
    return false;
}

} // namespace

quint64 NewFeedToken()
{
    quint64 t = 0;
    while (t == 0)
        t = QRandomGenerator::system()->generate64();
    return t;
}

TFeedFile::TFeedFile(const QString &path) : m_path(path) {}

TFeedFile::~TFeedFile() = default;

QByteArray TFeedFile::Line(const TFeedEntry &entry)
{
    QByteArray line = "+ " + tokenText(entry.token);
    if (const auto *p = std::get_if<TOnlineStempel>(&entry.item)) {
        line += " P " + QByteArray::number(p->TRecord) + ' ' + QByteArray::number(p->Code) + ' '
                + QByteArray::number(p->CardNumber) + ' ' + QByteArray::number(p->Weekday) + ' '
                + QByteArray::number(p->Time);
    } else if (const auto *t = std::get_if<TTimeOnlineStempel>(&entry.item)) {
        line += " T " + QByteArray::number(t->Kind) + ' ' + QByteArray::number(t->Bib) + ' '
                + QByteArray::number(t->Channel) + ' ' + QByteArray::number(t->Time);
    } else {
        const TFinishRecord &r = std::get<TFinishRecord>(entry.item);
        const qint64 readMs = r.readTime.isValid() ? r.readTime.toMSecsSinceEpoch() : -1;
        line += " C " + QByteArray::number(readMs < 0 || readMs > LastReadMs ? -1 : readMs) + ' '
                + QByteArray::number(r.siCnt) + ' ' + QByteArray::number(r.startNr) + ' '
                + QByteArray::number(r.codeNr) + ' ' + QByteArray::number(r.zeit);
    }
    return line + '\n';
}

QList<TFeedEntry> TFeedFile::Parse(const QByteArray &bytes)
{
    QList<TFeedEntry> entries;
    if (!bytes.startsWith(Header))
        return entries;
    QHash<quint64, qsizetype> at; // token -> index in entries; -1 once stored
    qsizetype pos = HeaderSize;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            break; // torn while written: never taken
        const QList<QByteArray> f = bytes.mid(pos, end - pos).split(' ');
        pos = end + 1;
        if (f.size() < 2)
            continue;
        quint64 t = 0;
        if (!token(f[1], t))
            continue;
        if (f[0] == "-" && f.size() == 2) {
            const auto found = at.find(t);
            if (found != at.end() && *found >= 0)
                entries[*found].token = 0;
            at[t] = -1;
        } else if (f[0] == "+" && !at.contains(t)) {
            TFeedEntry e;
            e.token = t;
            if (item(f.mid(1), e.item)) {
                at[t] = entries.size();
                entries.append(e);
            }
        }
    }
    entries.removeIf([](const TFeedEntry &e) { return e.token == 0; });
    return entries;
}

QList<TFeedEntry> TFeedFile::Load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

bool TFeedFile::write(const QByteArray &bytes, bool truncate)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    const QByteArray path = QFile::encodeName(m_path);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QByteArray out = bytes;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    bool fresh = truncate || size <= 0;
    if (!fresh) {
        // A file that does not begin with the header holds nothing that reads:
        // it begins anew. A last line torn by a crash is ended first with a
        // mark that keeps it from reading as a line (it never counted), so it
        // does not swallow the line that follows it.
        QByteArray head(HeaderSize, '\0');
        char last = '\n';
        fresh = ::pread(fd, head.data(), size_t(head.size()), 0) != head.size() || head != QByteArray(Header);
        if (!fresh && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
            out.prepend(" ~\n");
    }
    bool ok = true;
    if (fresh) {
        ok = ::ftruncate(fd, 0) == 0;
        out.prepend(Header);
    }
    off_t at = fresh ? 0 : size;
    for (qsizetype done = 0; ok && done < out.size();) {
        const ssize_t n = ::pwrite(fd, out.constData() + done, size_t(out.size() - done), at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += n > 0 ? n : 0;
        at += n > 0 ? n : 0;
    }
    // On the disk before the window shows the item as taken.
    ok = ::fdatasync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool TFeedFile::Add(const TFeedEntry &entry) { return write(Line(entry), false); }

bool TFeedFile::Remove(quint64 token, bool noneLeft)
{
    if (noneLeft)
        return write({}, true);
    return write("- " + tokenText(token) + '\n', false);
}
