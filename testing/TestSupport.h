#pragma once

#include "platform/MessageService.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

// A fresh program folder for one test: PENDRIX_HOME points at it while the
// object lives, and AppDir() is found anew.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Installs a scripted message service for one test. Any question without a
// scripted answer fails the test.
class ScriptedMessages : public ScriptedMessageService
{
public:
    ScriptedMessages();
    ~ScriptedMessages() override;

    // Texts of every box shown so far, in order.
    QStringList texts() const;
    QStringList captions() const;
};

// A name for a parameterised test case made from the case's own data:
// letters and digits kept, everything else dropped ("V98 DBIsam" -> "V98DBIsam").
std::string TestParamName(const QString &text);

// The text of a PDF as pdftotext lays it out (empty when there is no file or
// no pdftotext); its words, one an entry; its lines that are not empty, the
// words of each joined by one space.
QString PdfText(const QString &file);
QStringList PdfWords(const QString &file);
QStringList PdfLines(const QString &file);

// Reads a whole file (empty when missing).
QByteArray readFileBytes(const QString &path);
void writeFileBytes(const QString &path, const QByteArray &bytes);

class QProcess;
class SerialPort;

// The number of a process that has ended (a lock file that names it is
// stale); 0 when no process could be started.
qint64 EndedProcessId();

// What a test says when a serial port did not open: the device, the port's
// error and, when a lock file kept it closed, that file, its owner and its
// process. A port the tests use is a pseudo-terminal whose number the system
// hands out: a lock file some other program left for that number closes it.
std::string PortNotOpened(const SerialPort &port);

// A lock file for a device that names a live process of this user (a child
// that sleeps), as a program that has the port open keeps it: the port stays
// closed to everyone else. Ready when the file could be made (the device had
// none); the file goes and the process ends with the object.
class HeldPortLock
{
public:
    explicit HeldPortLock(const QString &device);
    ~HeldPortLock();
    bool ready() const { return m_made; }
    QString file() const { return m_file; }
    qint64 pid() const;
    // What went wrong when not ready.
    std::string problem() const { return m_problem; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_file;
    bool m_made = false;
    std::string m_problem;
};
