#include "finish/FeedFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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

// Why a file could not be written, in the operator's words.
QString errorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("keine Schreibrechte");
    case EROFS: return QStringLiteral("Datenträger schreibgeschützt");
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Datenträger voll");
    case ENOTDIR:
    case EEXIST: return QStringLiteral("an Stelle des Ordners liegt eine Datei");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The name of the n-th file of path's kind (n >= 2): "<stem>.<n>.<suffix>".
QString kindMember(const QString &path, int n)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + QString::number(n) + QLatin1Char('.')
                               + info.suffix());
}

} // namespace

quint64 NewFeedToken()
{
    quint64 t = 0;
    while (t == 0)
        t = QRandomGenerator::system()->generate64();
    return t;
}

// The flush of lines just written, on a thread of its own: the disk writes
// them while the feed's thread stores the item, and the item is told taken
// only once both are done.
class TFeedFile::Flusher
{
public:
    ~Flusher()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void Start(int fd)
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        m_fd = fd;
        m_pending = true;
        m_wake.notify_all();
    }

    // The error of the flush begun last (0: it went well, or none was begun
    // since the last answer).
    int Wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_pending; });
        return std::exchange(m_result, 0);
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (!m_pending)
                return; // stopped with nothing left to flush
            const int fd = m_fd;
            lock.unlock();
            const int result = ::fdatasync(fd) == 0 ? 0 : errno;
            lock.lock();
            m_result = result;
            m_pending = false;
            m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::thread m_thread;
    int m_fd = -1;
    int m_result = 0;
    bool m_pending = false;
    bool m_stop = false;
};

TFeedFile::TFeedFile(const QString &path) : m_path(path) {}

TFeedFile::~TFeedFile()
{
    m_flusher.reset(); // a flush under way ends before the file closes
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with it
}

void TFeedFile::awaitFlush()
{
    if (m_flusher)
        if (const int error = m_flusher->Wait())
            m_flushError = error;
}

bool TFeedFile::Flushed()
{
    awaitFlush();
    const int error = std::exchange(m_flushError, 0);
    return error == 0 || fail(error);
}

bool TFeedFile::fail(int error)
{
    m_error = errorText(error);
    return false;
}

bool TFeedFile::Own() { return own(true); }

bool TFeedFile::own(bool create)
{
    m_held = false;
    if (m_fd >= 0)
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (create && !QDir().mkpath(folder)) {
        // Why: what the system says to the folder's making.
        const int made = ::mkdir(QFile::encodeName(folder).constData(), 0777);
        return fail(made == 0 ? EIO : errno);
    }
    const QByteArray path = QFile::encodeName(m_path);
    // A file that another feed took over and removed between our open and
    // our lock is not ours to write: the name is opened anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd < 0)
            return fail(errno);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            m_held = error == EWOULDBLOCK;
            return fail(error);
        }
        struct stat opened = {}, named = {};
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            m_fd = fd;
            return true;
        }
        ::close(fd);
        if (!create)
            return false;
    }
    return fail(EAGAIN);
}

void TFeedFile::Discard()
{
    if (m_fd < 0)
        return;
    awaitFlush();
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

bool TFeedFile::InUse(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QStringList TFeedFile::Kind(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QLatin1Char('.');
    const QString end = QLatin1Char('.') + info.suffix();
    QMap<int, QString> more;
    const QDir folder = info.dir();
    for (const QString &name : folder.entryList({QLatin1Char('*') + end}, QDir::Files | QDir::Hidden)) {
        if (!name.startsWith(stem) || name.size() <= stem.size() + end.size())
            continue;
        const QString middle = name.mid(stem.size(), name.size() - stem.size() - end.size());
        bool ok = false;
        const int n = middle.toInt(&ok);
        if (ok && n >= 2 && middle == QString::number(n))
            more.insert(n, folder.filePath(name));
    }
    QStringList kind;
    if (info.exists())
        kind << path;
    kind << more.values();
    return kind;
}

std::unique_ptr<TFeedFile> TFeedFile::Claim(const QString &path, QList<TFeedEntry> &waiting, QString *error)
{
    waiting.clear();
    std::unique_ptr<TFeedFile> own;
    std::vector<std::unique_ptr<TFeedFile>> orphans;
    // Every file of the kind nobody holds: the first is ours, the others
    // are taken over.
    const QStringList kind = Kind(path);
    for (const QString &member : kind) {
        auto file = std::make_unique<TFeedFile>(member);
        if (!file->own(false))
            continue;
        if (!own)
            own = std::move(file);
        else
            orphans.push_back(std::move(file));
    }
    // Each one held by another: a new one beside them.
    for (int n = 1; !own && n < 10000; ++n) {
        const QString name = n == 1 ? path : kindMember(path, n);
        if (kind.contains(name))
            continue;
        auto file = std::make_unique<TFeedFile>(name);
        if (file->own(true))
            own = std::move(file);
        else if (!file->m_held) {
            if (error)
                *error = file->Error();
            return nullptr;
        }
    }
    if (!own) {
        if (error)
            *error = errorText(EAGAIN);
        return nullptr;
    }
    waiting = own->Load();
    QSet<quint64> tokens;
    for (const TFeedEntry &e : std::as_const(waiting))
        tokens.insert(e.token);
    QList<TFeedEntry> taken;
    for (const auto &orphan : orphans)
        for (const TFeedEntry &e : orphan->Load())
            if (!tokens.contains(e.token)) {
                tokens.insert(e.token);
                taken.append(e);
            }
    // On the disk in our file before theirs go: a crash between the two
    // leaves an item in both, and the tokens keep it once.
    if (!taken.isEmpty() && !own->Add(taken)) {
        if (error)
            *error = own->Error();
        return own; // theirs stay where they are, for the next start
    }
    waiting += taken;
    for (const auto &orphan : orphans)
        orphan->Discard();
    return own;
}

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

bool TFeedFile::write(const QByteArray &bytes, bool truncate, bool sync)
{
    // One write at a time on the file: a flush under way ends first.
    awaitFlush();
    int fd = m_fd;
    if (fd < 0) {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (!QDir().mkpath(folder)) {
            const int made = ::mkdir(QFile::encodeName(folder).constData(), 0777);
            return fail(made == 0 ? EIO : errno);
        }
        const QByteArray path = QFile::encodeName(m_path);
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail(errno);
    }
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
    int error = 0;
    if (fresh) {
        ok = ::ftruncate(fd, 0) == 0;
        error = ok ? 0 : errno;
        out.prepend(Header);
    }
    off_t at = fresh ? 0 : size;
    for (qsizetype done = 0; ok && done < out.size();) {
        const ssize_t n = ::pwrite(fd, out.constData() + done, size_t(out.size() - done), at);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        error = n < 0 ? errno : n == 0 ? ENOSPC : 0;
        done += n > 0 ? n : 0;
        at += n > 0 ? n : 0;
    }
    // On the disk before the window shows the item as taken.
    if (sync && ::fdatasync(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (fd != m_fd && ::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    return ok || fail(error ? error : EIO);
}

bool TFeedFile::Add(const TFeedEntry &entry) { return write(Line(entry), false); }

bool TFeedFile::Add(const QList<TFeedEntry> &entries)
{
    QByteArray lines;
    for (const TFeedEntry &e : entries)
        lines += Line(e);
    return write(lines, false);
}

bool TFeedFile::AddFlushing(const QList<TFeedEntry> &entries)
{
    QByteArray lines;
    for (const TFeedEntry &e : entries)
        lines += Line(e);
    // A file not held is opened for each write: flushed before it closes.
    if (m_fd < 0)
        return write(lines, false);
    if (!write(lines, false, false))
        return false;
    if (!m_flusher)
        m_flusher = std::make_unique<Flusher>();
    m_flusher->Start(m_fd);
    return true;
}

bool TFeedFile::Remove(quint64 token, bool noneLeft, bool sync)
{
    if (noneLeft)
        return write({}, true, sync);
    return write("- " + tokenText(token) + '\n', false, sync);
}
