#include "testing/TestSupport.h"

#include "platform/AppDir.h"

#include <QFile>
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
    onUnscripted = [](const MessageBoxRequest &r) {
        ADD_FAILURE() << "Unscripted question: [" << r.caption.toStdString() << "] " << r.text.toStdString();
    };
    MessageService::install(this);
}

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
    for (const QChar c : text)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            name += char(c.unicode());
    return name.empty() ? std::string("Empty") : name;
}

QString PdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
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
    for (const QString &line : PdfText(file).split('\n')) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    return lines;
}
