// main() of the headless test programs: a plain QCoreApplication that notices
// nested event loops, pinned number formats and a private program folder.
// Code tested here must run without any widget.
#include "platform/SystemFormats.h"
#include "testing/HeadlessApplication.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("PENDRIX_SECRET_STORE"))
        qputenv("PENDRIX_SECRET_STORE", "memory");
    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("PENDRIX_HOME"))
        qputenv("PENDRIX_HOME", home.path().toLocal8Bit());

    HeadlessApplication app(argc, argv);
    SystemFormats::pinForTests();
    return RUN_ALL_TESTS();
}
