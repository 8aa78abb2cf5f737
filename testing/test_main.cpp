// main() of every test program: a headless QApplication with the program's
// event entry, pinned number formats and a private program folder.
#include "platform/Application.h"
#include "platform/SystemFormats.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Must be set before the QApplication exists, so listing the tests never needs a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    // No test may touch the desktop keyring of the machine it runs on.
    if (!qEnvironmentVariableIsSet("PENDRIX_SECRET_STORE"))
        qputenv("PENDRIX_SECRET_STORE", "memory");

    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("PENDRIX_HOME"))
        qputenv("PENDRIX_HOME", home.path().toLocal8Bit());

    PendrixApplication app(argc, argv);
    SystemFormats::pinForTests();
    return RUN_ALL_TESTS();
}
