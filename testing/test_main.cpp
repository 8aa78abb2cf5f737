// main() of every test program, in two builds: headless (a QCoreApplication)
// for the libraries below controls/, the drivers and the tests/headless/
// programs, and with widgets (a QApplication with the program's event entry
// and its dialogs as the message service). Both notice nested event loops
// (testing/LoopNesting.h), pin number formats and give each run a private
// program folder.
#include "platform/SystemFormats.h"
#ifdef PENDRIX_WIDGET_TESTS
#include "controls/ControlsMessageService.h"
#include "testing/WidgetTestApplication.h"
#else
#include "testing/HeadlessApplication.h"
#endif

#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Must be set before the application exists, so listing the tests never needs a display.
    // An offscreen platform with its options (a screen of a given size) stays.
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("offscreen"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    // No test may touch the desktop keyring of the machine it runs on.
    if (!qEnvironmentVariableIsSet("PENDRIX_SECRET_STORE"))
        qputenv("PENDRIX_SECRET_STORE", "memory");

    QTemporaryDir home;
    if (!qEnvironmentVariableIsSet("PENDRIX_HOME"))
        qputenv("PENDRIX_HOME", home.path().toLocal8Bit());

#ifdef PENDRIX_WIDGET_TESTS
    // Notices nested event loops too, for the tests that check for none.
    WidgetTestApplication app(argc, argv);
    TControlsMessageService dialogs;
    MessageService::setDefault(&dialogs);
#else
    // Notices nested event loops, which no code under test may run.
    HeadlessApplication app(argc, argv);
#endif
    SystemFormats::pinForTests();
    const int result = RUN_ALL_TESTS();
#ifdef PENDRIX_WIDGET_TESTS
    MessageService::setDefault(nullptr);
#endif
    return result;
}
