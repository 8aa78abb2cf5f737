#include "finish/FeedFile.h"

#include "platform/FolderSync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The first line (a literal: the file may be used before static objects are made).
constexpr char Header[] = "PXFEED 1\n";
constexpr qsizetype HeaderSize = sizeof Header - 1;
// The length a file is kept at: its lines, then blanks up to it.
constexpr qint64 KeptLength = 64 * 1024;
// With nothing waiting, a file whose lines reach beyond this begins anew.
constexpr qint64 RenewFrom = KeptLength / 2;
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

// Why a write found its file gone (the error code of that), and why a file
// is left as it is.
constexpr int LostError = -1;
QString lostText() { return QStringLiteral("die Datei wurde gelöscht oder ersetzt"); }
QString laterText() { return QStringLiteral("die Datei stammt von einer neueren Version von Pendrix"); }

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
    case LostError: return lostText();
    case ELOOP: return QStringLiteral("an Stelle der Datei liegt ein Verweis");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// Makes folder and the folders above it that are missing, each synced into
// the one above it. 0, or why it could not be made.
int makeFolder(const QString &folder)
{
    struct stat st = {};
    const QByteArray name = QFile::encodeName(folder);
    if (::stat(name.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const QString above = QFileInfo(folder).absolutePath();
    if (above != folder && !above.isEmpty())
        if (const int error = makeFolder(above))
            return error;
    if (::mkdir(name.constData(), 0777) != 0) {
        const int error = errno;
        if (error != EEXIST)
            return error;
        return ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    SyncFolder(above);
    return 0;
}

// Opens the file at path for reading and writing, never through a symbolic
// link (ELOOP); with create a missing one is made (made: it was made now).
int openFile(const QByteArray &path, bool create, bool &made)
{
    made = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0 || errno != ENOENT || !create)
            return fd;
        fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            made = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EAGAIN;
    return -1;
}

// What a file holds, for the next write.
struct Shape
{
    bool header = false; // it begins with the header
    bool later = false;  // it is of a later format
    qint64 end = 0;      // after its last byte that is not a blank
    qint64 size = 0;
    bool torn = false;   // its last line has no LF (cut by a crash)
};

bool shapeOf(int fd, Shape &shape)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return false;
    shape.size = st.st_size;
    QByteArray bytes(qsizetype(st.st_size), '\0');
    qint64 got = 0;
    while (got < shape.size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(shape.size - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    shape.header = bytes.startsWith(Header);
    shape.later = TFeedFile::LaterFormat(bytes);
    qint64 end = bytes.size();
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    shape.end = end;
    shape.torn = end > 0 && bytes[end - 1] != '\n';
    return true;
}

// Writes all of bytes at offset; 0, or why not.
int writeAt(int fd, const QByteArray &bytes, qint64 at)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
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

TFeedFile::TFeedFile(const QString &path) : m_path(path) {}

TFeedFile::~TFeedFile()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with it
}

bool TFeedFile::Flushed()
{
    if (!std::exchange(m_unflushed, false) || m_fd < 0 || ::fdatasync(m_fd) == 0)
        return true;
    return fail(errno);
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
    m_later = false;
    if (m_fd >= 0)
        return true;
    const QString folder = QFileInfo(m_path).absolutePath();
    if (create)
        if (const int error = makeFolder(folder))
            return fail(error);
    const QByteArray path = QFile::encodeName(m_path);
    // A file that another feed took over and removed between our open and
    // our lock is not ours to write: the name is opened anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool made = false;
        const int fd = openFile(path, create, made);
        if (fd < 0) {
            // A symbolic link at the name is nobody's file to write into.
            m_held = errno == ELOOP;
            return fail(errno);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            m_held = error == EWOULDBLOCK;
            return fail(error);
        }
        struct stat opened = {}, named = {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            Shape shape;
            if (!made && shapeOf(fd, shape) && shape.later) {
                // Left as it is, for the program that wrote it.
                ::close(fd);
                m_held = m_later = true;
                m_error = laterText();
                return false;
            }
            m_fd = fd;
            m_end = m_size = -1;
            m_lost = false;
            if (made) {
                // Made at its kept length, its name synced into the folder.
                const QByteArray start = QByteArray(Header) + QByteArray(KeptLength - HeaderSize, ' ');
                if (writeAt(fd, start, 0) == 0 && ::fdatasync(fd) == 0) {
                    m_end = HeaderSize;
                    m_size = KeptLength;
                }
                SyncFolder(folder);
            }
            return true;
        }
        ::close(fd);
        if (!create)
            return false;
    }
    return fail(EAGAIN);
}

bool TFeedFile::Intact() const
{
    if (m_fd < 0)
        return true;
    struct stat opened = {}, named = {};
    return ::fstat(m_fd, &opened) == 0 && opened.st_nlink > 0
           && ::lstat(QFile::encodeName(m_path).constData(), &named) == 0 && opened.st_dev == named.st_dev
           && opened.st_ino == named.st_ino;
}

void TFeedFile::Discard()
{
    if (m_fd < 0)
        return;
    // A name that no longer names this file is another's.
    if (Intact()) {
        ::unlink(QFile::encodeName(m_path).constData());
        SyncFolder(QFileInfo(m_path).absolutePath());
    }
    ::close(m_fd);
    m_fd = -1;
}

QString TFeedFile::HostFolder(const QString &folder)
{
    QString host = QSysInfo::machineHostName();
    for (QChar &c : host)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.')))
            c = QLatin1Char('_');
    if (host.isEmpty() || host.startsWith(QLatin1Char('.')))
        host.prepend(QStringLiteral("host"));
    return QDir(folder).filePath(host);
}

QString TFeedFile::Place(const QString &path)
{
    const QFileInfo info(path);
    return QDir(HostFolder(info.absolutePath())).filePath(info.fileName());
}

bool TFeedFile::LaterFormat(const QByteArray &bytes)
{
    static const QByteArray mark = "PXFEED ";
    if (!bytes.startsWith(mark))
        return false;
    qsizetype end = mark.size();
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
        ++end;
    bool ok = false;
    const int version = bytes.mid(mark.size(), end - mark.size()).toInt(&ok);
    return ok && version > 1;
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

QList<TForeignFeedFile> TFeedFile::Foreign(const QString &path)
{
    QList<TForeignFeedFile> found;
    const QFileInfo info(path);
    const QDir top = info.dir();
    const QString own = QFileInfo(HostFolder(top.absolutePath())).fileName();
    for (const QString &host : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (host == own || QFileInfo(top.filePath(host)).isSymLink())
            continue;
        for (const QString &member : Kind(QDir(top.filePath(host)).filePath(info.fileName()))) {
            if (QFileInfo(member).isSymLink() || InUse(member))
                continue;
            QFile file(member);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = file.readAll();
            if (LaterFormat(bytes))
                continue;
            if (const int waiting = int(Parse(bytes).size()); waiting > 0)
                found.append({host, member, waiting});
        }
    }
    return found;
}

std::unique_ptr<TFeedFile> TFeedFile::Claim(const QString &path, QList<TFeedEntry> &waiting, QString *error,
                                            QStringList *later)
{
    waiting.clear();
    if (later)
        later->clear();
    const QString place = Place(path);
    std::unique_ptr<TFeedFile> own;
    std::vector<std::unique_ptr<TFeedFile>> orphans;
    // Every file of the kind nobody holds: the first is ours, the others
    // are taken over; so are those left in the folder above from before
    // the folders per workstation.
    const QStringList kind = Kind(place);
    const QStringList before = Kind(path);
    for (const QString &member : kind + before) {
        auto file = std::make_unique<TFeedFile>(member);
        if (!file->own(false)) {
            if (file->m_later && later)
                *later << member;
            continue;
        }
        if (!own && kind.contains(member))
            own = std::move(file);
        else
            orphans.push_back(std::move(file));
    }
    // Each one held by another: a new one beside them.
    for (int n = 1; !own && n < 10000; ++n) {
        const QString name = n == 1 ? place : kindMember(place, n);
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
    // Written before every time is stored: built in one buffer.
    QByteArray line;
    line.reserve(128);
    const auto number = [&line](qint64 n) {
        char digits[24];
        digits[0] = ' ';
        const char *end = std::to_chars(digits + 1, digits + sizeof digits, n).ptr;
        line.append(digits, end - digits);
    };
    if (entry.arrived > 0 && entry.arrived <= LastReadMs) {
        line += "@ ";
        line += tokenText(entry.token);
        number(entry.arrived);
        line += '\n';
    }
    line += "+ ";
    line += tokenText(entry.token);
    if (const auto *p = std::get_if<TOnlineStempel>(&entry.item)) {
        line += " P";
        for (const qint64 n : {qint64(p->TRecord), qint64(p->Code), qint64(p->CardNumber), qint64(p->Weekday),
                               qint64(p->Time)})
            number(n);
    } else if (const auto *t = std::get_if<TTimeOnlineStempel>(&entry.item)) {
        line += " T";
        for (const qint64 n : {qint64(t->Kind), qint64(t->Bib), qint64(t->Channel), qint64(t->Time)})
            number(n);
    } else {
        const TFinishRecord &r = std::get<TFinishRecord>(entry.item);
        const qint64 readMs = r.readTime.isValid() ? r.readTime.toMSecsSinceEpoch() : -1;
        line += " C";
        for (const qint64 n : {readMs < 0 || readMs > LastReadMs ? qint64(-1) : readMs, qint64(r.siCnt),
                               qint64(r.startNr), qint64(r.codeNr), qint64(r.zeit)})
            number(n);
    }
    line += '\n';
    return line;
}

QList<TFeedEntry> TFeedFile::Parse(const QByteArray &bytes)
{
    QList<TFeedEntry> entries;
    if (!bytes.startsWith(Header))
        return entries;
    QHash<quint64, qsizetype> at; // token -> index in entries; -1 once stored
    QHash<quint64, qint64> arrivedAt; // token -> when it arrived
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
        if (f[0] == "@" && f.size() == 3) {
            qint64 ms = 0;
            if (number(f[2], 1, LastReadMs, ms) && !arrivedAt.contains(t))
                arrivedAt.insert(t, ms);
        } else if (f[0] == "-" && f.size() == 2) {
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
    for (TFeedEntry &e : entries)
        e.arrived = arrivedAt.value(e.token, 0);
    return entries;
}

QList<TFeedEntry> TFeedFile::Load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Parse(file.readAll());
}

bool TFeedFile::write(const QByteArray &bytes, bool renew, bool sync)
{
    if (m_lost)
        return fail(LostError);
    int fd = m_fd;
    if (fd < 0) {
        const QString folder = QFileInfo(m_path).absolutePath();
        if (const int error = makeFolder(folder))
            return fail(error);
        bool made = false;
        fd = openFile(QFile::encodeName(m_path), true, made);
        if (fd < 0)
            return fail(errno);
        if (made)
            SyncFolder(folder);
    }
    const auto done = [&](int error) {
        if (fd != m_fd && ::close(fd) != 0 && error == 0)
            error = errno;
        return error == 0 || fail(error);
    };
    Shape shape;
    if (fd == m_fd && m_end >= 0) {
        shape.header = true;
        shape.end = m_end;
        shape.size = m_size;
    } else if (!shapeOf(fd, shape)) {
        return done(errno ? errno : EIO);
    }
    if (shape.later) {
        // Never emptied: it is the program's that wrote it.
        m_error = laterText();
        done(0);
        return false;
    }
    int error = 0;
    qint64 end = 0, size = shape.size;
    if (!shape.header || (renew && shape.end > HeaderSize && (shape.end > RenewFrom || bytes.isEmpty()))) {
        // A file that does not begin with the header holds nothing that
        // reads, and one whose items are all stored may go: it begins anew,
        // at its kept length (the only writes that change its size).
        const QByteArray start = QByteArray(Header) + (renew ? QByteArray() : bytes);
        size = std::max<qint64>(KeptLength, start.size() + 1);
        if (::ftruncate(fd, 0) != 0)
            error = errno;
        if (error == 0)
            error = writeAt(fd, start + QByteArray(size - start.size(), ' '), 0);
        end = start.size();
    } else {
        // A last line torn by a crash is ended first with a mark that keeps
        // it from reading as a line (it never counted), so it does not
        // swallow the line that follows it.
        const QByteArray out = shape.torn ? " ~\n" + bytes : bytes;
        end = shape.end + out.size();
        if (end > size) {
            // More room: the length grows by half again at the least.
            size = std::max(end + 1, std::max<qint64>(KeptLength, size + size / 2));
            error = writeAt(fd, out + QByteArray(size - end, ' '), shape.end);
        } else if (!out.isEmpty()) {
            error = writeAt(fd, out, shape.end);
        }
    }
    // On the disk before the window shows the item as taken.
    if (sync && error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    if (fd == m_fd) {
        if (sync && error == 0)
            m_unflushed = false; // flushed with it

        m_end = error == 0 ? end : -1;
        m_size = error == 0 ? size : -1;
        // What went into a file that is no longer at its name is nowhere.
        // With none waiting any more (renew) nothing is lost there: the next
        // item's write finds it gone.
        if (error == 0 && !renew && !Intact()) {
            m_lost = true;
            error = LostError;
        }
    }
    return done(error);
}

bool TFeedFile::Add(const TFeedEntry &entry) { return write(Line(entry), false); }

bool TFeedFile::Add(const QList<TFeedEntry> &entries)
{
    QByteArray lines;
    for (const TFeedEntry &e : entries)
        lines += Line(e);
    return write(lines, false);
}

bool TFeedFile::AddUnflushed(const QList<TFeedEntry> &entries)
{
    QByteArray lines;
    for (const TFeedEntry &e : entries)
        lines += Line(e);
    // A file not held is opened for each write: flushed before it closes.
    if (m_fd < 0)
        return write(lines, false);
    if (!write(lines, false, false))
        return false;
    m_unflushed = true;
    return true;
}

bool TFeedFile::Remove(quint64 token, bool noneLeft, bool sync)
{
    return write(token ? "- " + tokenText(token) + '\n' : QByteArray(), noneLeft, sync);
}
