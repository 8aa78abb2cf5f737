#include "testing/TestSupport.h"

#include "platform/AppDir.h"

#include <QFile>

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
