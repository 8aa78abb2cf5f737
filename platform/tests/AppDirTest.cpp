// Where the program keeps its files: the environment variable, a portable
// installation beside the executable, else the user's data folder, never a
// build folder only because it is writable.

#include "platform/AppDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Sets or removes an environment variable for one scope.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_previous = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
        ResetAppDir();
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
        ResetAppDir();
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_previous;
};

TEST(AppDir, ChosenInOrder)
{
    QTemporaryDir data;
    const QString exeIni = QCoreApplication::applicationDirPath() + "/Pendrix.ini";
    ASSERT_FALSE(QFile::exists(exeIni));
    {
        EnvGuard noHome("PENDRIX_HOME", QByteArray());
        EnvGuard xdg("XDG_DATA_HOME", data.path().toLocal8Bit());
        // A writable build folder without the INI file is not the program folder.
        EXPECT_EQ(AppDir(), data.path() + "/Pendrix");
        EXPECT_TRUE(QDir(data.path() + "/Pendrix").exists());
        {
            // A portable installation: the INI file lies beside the program.
            QFile ini(exeIni);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.close();
            ResetAppDir();
            EXPECT_EQ(AppDir(), QCoreApplication::applicationDirPath());
            QFile::remove(exeIni);
            ResetAppDir();
        }
        {
            EnvGuard home("PENDRIX_HOME", (data.path() + "/own").toLocal8Bit());
            EXPECT_EQ(AppDir(), data.path() + "/own");
        }
        {
            EnvGuard userHome("HOME", (data.path() + "/user").toLocal8Bit());
            EnvGuard relative("XDG_DATA_HOME", "relative/folder");
            EXPECT_EQ(AppDir(), data.path() + "/user/.local/share/Pendrix");
        }
    }
}

} // namespace
