#include "platform/NetTransfer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

#include "platform/SharedLibrary.h"

// The calls go through the table of functions below; the type checks of the
// option macros would rewrite them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

#define PX_CURL_FUNCTIONS(X)                                                                                          \
    X(curl_global_init)                                                                                                \
    X(curl_easy_init)                                                                                                  \
    X(curl_easy_setopt)                                                                                                \
    X(curl_easy_perform)                                                                                               \
    X(curl_easy_getinfo)                                                                                               \
    X(curl_easy_strerror)                                                                                              \
    X(curl_easy_cleanup)                                                                                               \
    X(curl_slist_append)                                                                                               \
    X(curl_slist_free_all)

struct CurlApi
{
#define PX_CURL_FIELD(f) decltype(&::f) f = nullptr;
    PX_CURL_FUNCTIONS(PX_CURL_FIELD)
#undef PX_CURL_FIELD
    bool loaded = false;
    QString error;   // why it is not loaded
};

// Opened by the first transfer object, on the thread that makes it: the
// library's global start must not run on two threads at once.
const CurlApi &libcurl()
{
    static const CurlApi api = [] {
        CurlApi a;
        // The soname's number is the library's interface, unchanged for decades.
        const px::LibrarySymbol symbols[] = {
#define PX_CURL_SLOT(f) {#f, reinterpret_cast<void **>(&a.f)},
            PX_CURL_FUNCTIONS(PX_CURL_SLOT)
#undef PX_CURL_SLOT
        };
        a.loaded = px::OpenSharedLibrary("libcurl.so.4", symbols, &a.error);
        if (a.loaded)
            a.curl_global_init(CURL_GLOBAL_DEFAULT);
        return a;
    }();
    return api;
}

struct EasyDeleter
{
    void operator()(CURL *curl) const { libcurl().curl_easy_cleanup(curl); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter
{
    void operator()(curl_slist *list) const { libcurl().curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Host and port of a server text with or without scheme.
QUrl serverUrl(const TransferServer &server, const QString &scheme)
{
    QString text = server.host.trimmed();
    if (!text.contains(QLatin1String("://")))
        text = scheme + QStringLiteral("://") + text;
    QUrl url(text, QUrl::TolerantMode);
    QUrl out;
    out.setScheme(scheme);
    out.setHost(url.host());
    if (server.port > 0)
        out.setPort(server.port);
    else if (url.port() > 0)
        out.setPort(url.port());
    return out;
}

QByteArray urlBase(const TransferServer &server, const QString &scheme)
{
    return serverUrl(server, scheme).toEncoded(QUrl::RemovePath);
}

struct Progress
{
    NetTransfer *transfer;
    std::atomic<bool> *abort;
    bool upload;
    qint64 lastDone = -1;
    // The answer limit, kept by the program itself at every step of the
    // dialogue: the time since the last command, answer or data went over
    // the connection. The engine's own limits stand behind it as a backstop;
    // on their own they would wait once more for the answer to the goodbye.
    int answerMs = 0;
    QElapsedTimer quiet{};
    curl_socket_t socket = CURL_SOCKET_BAD;
    bool silent = false;   // ended because the server stopped answering
};

int onSocket(void *clientp, curl_socket_t socket, curlsocktype)
{
    auto *p = static_cast<Progress *>(clientp);
    p->socket = socket;
    p->quiet.start();
    return CURL_SOCKOPT_OK;
}

// The socket is forgotten when closed: its number may soon belong to another.
int onCloseSocket(void *clientp, curl_socket_t socket)
{
    auto *p = static_cast<Progress *>(clientp);
    if (p->socket == socket)
        p->socket = CURL_SOCKET_BAD;
    return ::close(socket);
}

int onTraffic(CURL *, curl_infotype type, char *, size_t, void *clientp)
{
    auto *p = static_cast<Progress *>(clientp);
    if (type != CURLINFO_TEXT)
        p->quiet.start();
    return 0;
}

int onProgress(void *clientp, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *p = static_cast<Progress *>(clientp);
    if (p->abort->load())
        return 1;
    if (p->answerMs > 0 && p->quiet.isValid() && p->quiet.elapsed() > p->answerMs) {
        // Shut down first: ending the transfer says goodbye to the server,
        // which would then fail at once instead of waiting for an answer.
        p->silent = true;
        if (p->socket != CURL_SOCKET_BAD)
            ::shutdown(p->socket, SHUT_RDWR);
        return 1;
    }
    const qint64 done = p->upload ? ulnow : dlnow;
    const qint64 total = p->upload ? ultotal : dltotal;
    if (done != p->lastDone) {
        p->lastDone = done;
        emit p->transfer->progress(done, total);
    }
    return 0;
}

void commonOptions(CURL *curl, const TransferServer &server, Progress *progress, char *errorBuffer)
{
    libcurl().curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    libcurl().curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    libcurl().curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!server.caFile.isEmpty())
        libcurl().curl_easy_setopt(curl, CURLOPT_CAINFO, QFile::encodeName(server.caFile).constData());
    libcurl().curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(server.timeouts.connectMs));
    // The answer limit is kept by onProgress; these only stand behind it.
    const long backstop = long(qMax(1, server.timeouts.responseMs / 1000) + 2);
    libcurl().curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, backstop);
    libcurl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    libcurl().curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, backstop);
    progress->answerMs = server.timeouts.responseMs;
    libcurl().curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, onSocket);
    libcurl().curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, progress);
    libcurl().curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    libcurl().curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, progress);
    libcurl().curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onTraffic);
    libcurl().curl_easy_setopt(curl, CURLOPT_DEBUGDATA, progress);
    libcurl().curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);   // the traffic goes to onTraffic, nowhere else
    libcurl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    libcurl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    libcurl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, progress);
}

// One exchange with the server within the answer limit: a server that
// stopped answering ends it as a time-out with a text that says so.
CURLcode perform(CURL *curl, Progress &meter, char *errorBuffer)
{
    meter.silent = false;
    meter.quiet.start();
    CURLcode rc = libcurl().curl_easy_perform(curl);
    if (rc == CURLE_ABORTED_BY_CALLBACK && meter.silent) {
        qstrncpy(errorBuffer, "Keine Antwort des Servers", CURL_ERROR_SIZE);
        rc = CURLE_OPERATION_TIMEDOUT;
    }
    return rc;
}

// Before the connection is closed: the goodbye is still said, but its
// answer is not waited for (everything sent has been answered already); a
// server that stopped answering after the last message costs no more time.
void goodbyeWithoutWaiting(const Progress &meter)
{
    if (meter.socket != CURL_SOCKET_BAD)
        ::shutdown(meter.socket, SHUT_RD);
}

// A step that waits only for answers (log in, change folder) gets the
// connection and the answer time as its whole limit.
void boundedStep(CURL *curl, const TransferServer &server)
{
    libcurl().curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(server.timeouts.connectMs + server.timeouts.responseMs));
}

// After a step that failed (no answer within the limit, a broken
// connection) the connection is of no more use. Shut down, it is dropped at
// once: closing it would otherwise send the goodbye and wait the whole
// answer limit again for a server that has stopped answering, and the next
// message opens a new one.
void dropConnection(CURL *curl)
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (libcurl().curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
        ::shutdown(socket, SHUT_RDWR);
}

QString curlText(CURLcode code, const char *errorBuffer)
{
    const QString detail = QString::fromLocal8Bit(errorBuffer).trimmed();
    return detail.isEmpty() ? QString::fromLatin1(libcurl().curl_easy_strerror(code)) : detail;
}

int connectResult(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return TransferOk;
    case CURLE_LOGIN_DENIED:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
        return TransferLoginRefused;
    case CURLE_REMOTE_ACCESS_DENIED:
        return TransferFolderMissing;
    default:
        return TransferHostNotFound;
    }
}

size_t readFile(char *buffer, size_t size, size_t count, void *userp)
{
    auto *file = static_cast<QFile *>(userp);
    const qint64 n = file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

struct ByteSource
{
    const QByteArray *data;
    qsizetype pos = 0;
};

size_t readBytes(char *buffer, size_t size, size_t count, void *userp)
{
    auto *src = static_cast<ByteSource *>(userp);
    const qsizetype n = qMin(qsizetype(size * count), src->data->size() - src->pos);
    memcpy(buffer, src->data->constData() + src->pos, size_t(n));
    src->pos += n;
    return size_t(n);
}

size_t discard(char *, size_t size, size_t count, void *) { return size * count; }

QByteArray folderPath(const QStringList &segments)
{
    QByteArray path = "/";
    for (const QString &segment : segments)
        path += QUrl::toPercentEncoding(segment) + "/";
    return path;
}

} // namespace

bool SplitRemoteFolder(const QString &folder, QStringList &segments)
{
    segments.clear();
    QString text = folder;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &raw : text.split(QLatin1Char('/'))) {
        const QString segment = raw.trimmed();
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String(".."))
            return false;
        segments << segment;
    }
    return true;
}

NetTransfer::NetTransfer(QObject *parent) : QObject(parent) { libcurl(); }

NetTransfer::~NetTransfer()
{
    if (m_thread) {
        m_abort = true;
        m_thread->wait();
        delete m_thread;
    }
}

void NetTransfer::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        const int result = run();
        emit finished(result);
    });
    m_thread->start();
}

void NetTransfer::abort() { m_abort = true; }

bool NetTransfer::running() const { return m_thread && m_thread->isRunning(); }

bool NetTransfer::wait(int ms) { return !m_thread || m_thread->wait(ms); }

FtpUpload::FtpUpload(const TransferServer &server, const QString &folder, const QStringList &files, QObject *parent)
    : NetTransfer(parent), m_server(server), m_folder(folder), m_files(files)
{
}

QStringList FtpUpload::sentFiles() const { return m_sent; }

bool FtpUpload::askOnOwnThread(const QString &folder)
{
    if (!askCreateFolder)
        return false;
    bool answer = false;
    QMetaObject::invokeMethod(
        this, [&] { answer = askCreateFolder(folder); }, Qt::BlockingQueuedConnection);
    return answer;
}

int FtpUpload::run()
{
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Progress meter{this, &m_abort, true};
    if (!libcurl().loaded) {
        emit logLine(libcurl().error);
        return TransferHostNotFound;
    }
    Easy curl(libcurl().curl_easy_init());
    if (!curl)
        return TransferHostNotFound;
    commonOptions(curl.get(), m_server, &meter, errorBuffer);
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    const QByteArray base = urlBase(m_server, QStringLiteral("ftp"));

    emit status(tr("+++ Verbindung herstellen"));
    emit logLine(QStringLiteral("Verbindung zu %1").arg(QString::fromUtf8(base)));

    // Connect and log in at the root of the account.
    QByteArray url = base + "/";
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    boundedStep(curl.get(), m_server);
    CURLcode rc = perform(curl.get(), meter, errorBuffer);
    int result = TransferOk;
    if (rc != CURLE_OK) {
        emit logLine(curlText(rc, errorBuffer));
        result = connectResult(rc) == TransferLoginRefused ? TransferLoginRefused : TransferHostNotFound;
    }

    QStringList segments;
    if (result == TransferOk && !SplitRemoteFolder(m_folder, segments)) {
        emit logLine(QStringLiteral("Verzeichnis \"%1\" liegt außerhalb des Zugangs").arg(m_folder));
        result = TransferFolderMissing;
    }
    const QByteArray folderUrl = base + folderPath(segments);
    if (result == TransferOk && !segments.isEmpty()) {
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_URL, folderUrl.constData());
        rc = perform(curl.get(), meter, errorBuffer);
        if (rc == CURLE_REMOTE_ACCESS_DENIED || rc == CURLE_REMOTE_FILE_NOT_FOUND) {
            emit logLine(curlText(rc, errorBuffer));
            if (!askOnOwnThread(m_folder)) {
                result = TransferFolderMissing;
            } else {
                libcurl().curl_easy_setopt(curl.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
                rc = perform(curl.get(), meter, errorBuffer);
                libcurl().curl_easy_setopt(curl.get(), CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_NONE));
                if (rc != CURLE_OK) {
                    emit logLine(curlText(rc, errorBuffer));
                    result = TransferFolderNotMade;
                }
            }
        } else if (rc != CURLE_OK) {
            emit logLine(curlText(rc, errorBuffer));
            result = connectResult(rc) == TransferLoginRefused ? TransferLoginRefused : TransferHostNotFound;
        }
    }

    if (result == TransferOk) {
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 0L);
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 0L);
        // The files go over a connection of their own: after the answer-only
        // steps some TLS servers are out of step with the client on the
        // control connection (a stray reply to the data-channel protection).
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 1L);
        for (const QString &path : std::as_const(m_files)) {
            if (m_abort)
                break;
            const QString name = QFileInfo(path).fileName();
            emit fileStarted(name);
            emit status(name);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                emit logLine(QStringLiteral("%1: %2").arg(path, file.errorString()));
                break;
            }
            emit progress(0, file.size());
            url = folderUrl + QUrl::toPercentEncoding(name);
            libcurl().curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
            libcurl().curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readFile);
            libcurl().curl_easy_setopt(curl.get(), CURLOPT_READDATA, &file);
            libcurl().curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
            meter.lastDone = -1;
            rc = perform(curl.get(), meter, errorBuffer);
            if (rc != CURLE_OK) {
                // An error while a file is sent ends the upload there.
                emit logLine(QStringLiteral("%1: %2").arg(name, curlText(rc, errorBuffer)));
                break;
            }
            emit progress(file.size(), file.size());
            libcurl().curl_easy_setopt(curl.get(), CURLOPT_FRESH_CONNECT, 0L);
            m_sent << path;
            emit logLine(QStringLiteral("%1 hochgeladen").arg(name));
        }
    }
    emit status(tr("+++ Verbindung schließen"));
    goodbyeWithoutWaiting(meter);
    curl.reset(); // says QUIT when the connection is still open
    return result;
}

SmtpSend::SmtpSend(const TransferServer &server, const QList<MailMessage> &messages, QObject *parent)
    : NetTransfer(parent), m_server(server), m_messages(messages)
{
}

int SmtpSend::run()
{
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Progress meter{this, &m_abort, true};
    if (!libcurl().loaded) {
        emit logLine(libcurl().error);
        return TransferHostNotFound;
    }
    Easy curl(libcurl().curl_easy_init());
    if (!curl)
        return TransferHostNotFound;
    commonOptions(curl.get(), m_server, &meter, errorBuffer);
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    if (!user.isEmpty()) {
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_USERNAME, user.constData());
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_PASSWORD, password.constData());
    }
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discard);
    QUrl server = serverUrl(m_server, QStringLiteral("smtp"));
    if (server.port() < 0)
        server.setPort(25);
    const QByteArray url = server.toEncoded(QUrl::RemovePath);
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());

    emit status(tr("+++ Verbindung herstellen"));
    // Greeting, TLS when offered, log in, and one NOOP: the connection is
    // known to be usable before any message is built.
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
    boundedStep(curl.get(), m_server);
    CURLcode rc = perform(curl.get(), meter, errorBuffer);
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, nullptr);
    if (rc != CURLE_OK) {
        emit logLine(curlText(rc, errorBuffer));
        emit status(tr("+++ Verbindung schließen"));
        dropConnection(curl.get());
        return connectResult(rc) == TransferLoginRefused ? TransferLoginRefused : TransferHostNotFound;
    }

    libcurl().curl_easy_setopt(curl.get(), CURLOPT_UPLOAD, 1L);
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 0L);
    libcurl().curl_easy_setopt(curl.get(), CURLOPT_READFUNCTION, readBytes);
    for (int i = 0; i < m_messages.size(); ++i) {
        const MailMessage &message = m_messages[i];
        emit messageStarted(i);
        emit status(QStringLiteral("%1 <%2>").arg(StripHeaderBreaks(message.toName), CleanAddress(message.to)));
        if (m_abort) {
            emit messageDone(i, false, tr("abgebrochen"));
            continue;
        }
        QByteArray data;
        QString error;
        if (!BuildMailMessage(message, data, &error)) {
            emit messageDone(i, false, error);
            continue;
        }
        const QByteArray from = "<" + CleanAddress(message.from).toUtf8() + ">";
        const QByteArray to = "<" + CleanAddress(message.to).toUtf8() + ">";
        Slist rcpt(libcurl().curl_slist_append(nullptr, to.constData()));
        ByteSource source{&data};
        errorBuffer[0] = 0;
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_MAIL_FROM, from.constData());
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, rcpt.get());
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_READDATA, &source);
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_INFILESIZE_LARGE, curl_off_t(data.size()));
        meter.lastDone = -1;
        rc = perform(curl.get(), meter, errorBuffer);
        libcurl().curl_easy_setopt(curl.get(), CURLOPT_MAIL_RCPT, nullptr);
        if (rc == CURLE_OK) {
            emit messageDone(i, true, QString());
        } else {
            emit messageDone(i, false, curlText(rc, errorBuffer));
            // A refused recipient leaves the dialogue in order; silence does not.
            if (rc == CURLE_OPERATION_TIMEDOUT || rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR
                || rc == CURLE_GOT_NOTHING)
                dropConnection(curl.get());
        }
    }
    emit status(tr("+++ Verbindung schließen"));
    goodbyeWithoutWaiting(meter);
    curl.reset();
    return TransferOk;
}
