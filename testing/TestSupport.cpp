/*
 * Helpers for tests. TempHome points PENDRIX_HOME at a temporary folder and restores the earlier
 * value afterwards. ScriptedMessages installs itself as the message service and records a failure
 * for each unscripted question. The PDF helpers read text through pdftotext. The serial-port
 * helpers explain why a port stayed closed and fake a lock file held by a live child process.
 * After each change to PENDRIX_HOME, ResetAppDir is called so the program folder is found again
 * from the variable.
 */
#include "testing/TestSupport.h"

#include "platform/AppDir.h"
#include "platform/SerialPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

TempHome::TempHome()
    : m_previous(qgetenv("PENDRIX_HOME")), m_hadPrevious(qEnvironmentVariableIsSet("PENDRIX_HOME"))
{
    qputenv("PENDRIX_HOME", m_dir.path().toLocal8Bit());
    ResetAppDir();
}

TempHome::~TempHome()
{
    if (m_hadPrevious)
        qputenv("PENDRIX_HOME", m_previous);
    else
        qunsetenv("PENDRIX_HOME");
    ResetAppDir();
}

ScriptedMessages::ScriptedMessages()
{
    // The handler records a gtest failure naming the caption and text; the test itself goes on.
    onUnscripted = [](const MessageBoxRequest &r) {
        ADD_FAILURE() << "Unscripted question: [" << r.caption.toStdString() << "] " << r.text.toStdString();
    };
    MessageService::install(this);
}

// Installs null rather than any service that was installed before this one.
ScriptedMessages::~ScriptedMessages() { MessageService::install(nullptr); }

QStringList ScriptedMessages::texts() const
{
    QStringList out;
    for (const auto &r : shown)
        out << r.text;
    return out;
}

QStringList ScriptedMessages::captions() const
{
    QStringList out;
    for (const auto &r : shown)
        out << r.caption;
    return out;
}

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
}

std::string TestParamName(const QString &text)
{
    std::string name;
    // Only ASCII letters and digits are kept, so "Müller 2" gives "Mller2", and a text with none
    // of them, such as "äö", gives "Empty".
    for (const QChar c : text)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            name += char(c.unicode());
    return name.empty() ? std::string("Empty") : name;
}

QString PdfText(const QString &file)
{
    QProcess p;
    // "-" as the output file sends the text to stdout; -layout keeps the page's columns.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // A timeout after 60 s, a crash or a nonzero exit gives empty text, the same as a missing
    // file.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList PdfWords(const QString &file)
{
    return PdfText(file).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

QStringList PdfLines(const QString &file)
{
    QStringList lines;
    // simplified trims each line and collapses inner whitespace runs to one space; blank lines are
    // dropped.
    for (const QString &line : PdfText(file).split('\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines;
}

std::string PortNotOpened(const SerialPort &port)
{
    QString text = QStringLiteral("port %1 did not open").arg(port.PortName());
    if (!port.LastErrorText().isEmpty())
        text += QStringLiteral(": ") + port.LastErrorText();
    // The lock that refused the port comes first; otherwise a lock file is looked up by the port's
    // name.
    std::optional<SerialPortLock> lock = port.RefusingLock();
    if (!lock)
        lock = FindSerialPortLock(port.PortName());
    if (lock) {
        text += QStringLiteral("; lock file %1 of user %2").arg(lock->File, lock->Owner);
        // A pid of 0 or less means the file names no process, so that part is left out.
        if (lock->Pid > 0)
            text += QStringLiteral(", process %1 %2").arg(lock->Pid).arg(lock->Running ? "running" : "no longer running");
    }
    return text.toStdString();
}

HeldPortLock::HeldPortLock(const QString &device) : m_process(std::make_unique<QProcess>())
{
    m_file = SerialPortLockFile(device);
    if (m_file.isEmpty()) {
        m_problem = "no lock folder this user may write";
        return;
    }
    // The sleeping child is a live process of this user for ten minutes; the destructor kills it.
    m_process->start(QStringLiteral("sleep"), {QStringLiteral("600")});
    if (!m_process->waitForStarted(30000)) {
        m_problem = "sleep did not start";
        return;
    }
    // The port component takes a file whose process runs under another
    // program's name for one of a reused process number: the name it runs as.
    const QString program = QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid())).symLinkTarget()).fileName();
    QFile lock(m_file);
    // NewOnly fails when the device already has a lock file, so an existing lock is never
    // overwritten.
    if (!lock.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        m_problem = "cannot make " + m_file.toStdString() + ": " + lock.errorString().toStdString();
        return;
    }
    // Three lines: the child's pid, the name it runs as, and this machine's host name.
    lock.write(QByteArray::number(pid()) + '\n' + program.toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    m_made = true;
}

HeldPortLock::~HeldPortLock()
{
    // Only a file this object made is removed.
    if (m_made)
        QFile::remove(m_file);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(30000);
    }
}

qint64 EndedProcessId()
{
    QProcess gone;
    // "true" exits at once, so once it has been waited for, its number names no running process.
    gone.start(QStringLiteral("true"), {});
    if (!gone.waitForStarted(30000))
        return 0;
    const qint64 pid = gone.processId();
    gone.waitForFinished(30000);
    return pid;
}

// 0 when sleep is not running.
qint64 HeldPortLock::pid() const { return m_process->processId(); }
