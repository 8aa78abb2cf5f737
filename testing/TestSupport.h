#pragma once

#include "platform/MessageService.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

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
