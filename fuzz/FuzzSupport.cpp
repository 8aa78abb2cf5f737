#include "fuzz/FuzzSupport.h"

#include "platform/widgets/Application.h"
#include "platform/MessageService.h"
#include "platform/SystemFormats.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzz {
namespace {

// Answers every box with its focused button (or the first), keeps nothing:
// a run of millions of inputs must not grow.
class SilentMessages : public MessageService
{
public:
    ModalResult showMessage(const MessageBoxRequest &request) override
    {
        if (request.focused != ModalResult::None)
            return request.focused;
        return request.buttons.isEmpty() ? ModalResult::OK : request.buttons.first();
    }
    void progressOpen(const QString &, const QString &) override {}
    void progressUpdate(const QString &, const QString &, int, int) override {}
    void progressClose() override {}
};

QTemporaryDir *home = nullptr;

} // namespace

void Init(int *argc, char ***argv)
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PENDRIX_SECRET_STORE", "memory");
    // Qt's own warnings about odd input are expected by the thousand.
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    // In memory where the machine has it: settings files are synced to disk
    // on every save, which would make a run of millions of inputs crawl.
    // The run script names the folder the targets share, and removes it; a
    // target started by hand makes its own and removes it when it ends.
    QStringList bases;
    if (const QByteArray given = qgetenv("PENDRIX_FUZZ_TMP"); !given.isEmpty())
        bases << QString::fromLocal8Bit(given);
    bases << QStringLiteral("/dev/shm") << QDir::tempPath();
    for (const QString &base : std::as_const(bases)) {
        if (!QFileInfo(base).isDir() || !QFileInfo(base).isWritable())
            continue;
        auto *dir = new QTemporaryDir(base + QStringLiteral("/pendrix-fuzz-XXXXXX"));
        if (dir->isValid()) {
            home = dir;
            break;
        }
        delete dir;
    }
    if (!home) {
        std::fprintf(stderr, "fuzz: no writable temporary folder in %s\n", qPrintable(bases.join(QStringLiteral(", "))));
        std::abort();
    }
    // libFuzzer ends a run with exit(): the folder goes with it. A crash
    // leaves it for the input to be looked at.
    std::atexit([] {
        if (home)
            home->remove();
    });
    qputenv("PENDRIX_HOME", home->path().toLocal8Bit());
    // Temporary files of the program (XML import, exports) go there too, away
    // from a crowded system folder.
    QDir(home->path()).mkpath(QStringLiteral("tmp"));
    qputenv("TMPDIR", home->filePath(QStringLiteral("tmp")).toLocal8Bit());
    static int appArgc = 1;
    static char name[] = "pendrix-fuzz";
    static char *appArgv[] = {name, nullptr};
    (void)argc;
    (void)argv;
    new PendrixApplication(appArgc, appArgv);
    SystemFormats::pinForTests();
    static SilentMessages messages;
    MessageService::install(&messages);
}

QString TempFile(const QString &name)
{
    return home->filePath(name);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 FileSize(const QString &path)
{
    return QFileInfo(path).size();
}

void DrainEvents()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

void Fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    if (!detail.isEmpty()) {
        // Control characters shown as escapes: a zero byte must not cut the text.
        QString shown;
        for (QChar c : detail) {
            if (c.unicode() < 0x20 && c != '\n')
                shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                shown += c;
        }
        std::fprintf(stderr, "fuzz: %s\n", shown.toUtf8().constData());
    }
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz

// A fuzz run keeps no file beyond its end, so nothing it writes needs to
// reach the disk before the call returns. Flushing did cost the most: the
// serial port's lock file lies in the system's lock folder on the disk, and
// the station target opens the port anew after every unanswered question
// (the driver closes it, as it must), so each input waited for the disk
// once or twice. The program's code runs unchanged; only the system call
// that waits for the disk is answered at once, as a successful one.
extern "C" int fdatasync(int)
{
    return 0;
}

extern "C" int fsync(int)
{
    return 0;
}
