// The program started as main() starts it (RunProgram with the program's
// own main window), driven by the keyboard once its loop runs.
#include "app/ProgramWindows.h"

#include "core/AppCfg.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/FormRegistry.h"
#include "shell/PXMainForm.h"
#include "shell/Startup.h"
#include "shell/TeilnImportForm.h"
#include "testing/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Competition 1, last used, in the fresh program folder.
void LastUsedCompetition(const TempHome &home)
{
    TPXAppCfg app;
    TPXWKCfg wk;
    auto data = TPXWKDaten::Create(app, wk);
    wk.WKNr = 1;
    wk.Name = QStringLiteral("Stadtlauf");
    ASSERT_EQ(data->CreateWK(wk), 0);
    writeFileBytes(home.file("Pendrix.ini"), "[General]\r\nWKI=1\r\n");
}

// The window made active as a click on it makes it; false when it never is.
bool Activate(QWidget *window)
{
    window->activateWindow();
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
}

} // namespace

// Alt+letter in the main window's menu bar and, in a work window, one set of
// letters for its menu bar and its buttons: Alt+S in "Meldungen importieren"
// is "Schließen", not the radio "Startnummer".
TEST(ProgramStart, AltLettersReachTheMenusAndTheWorkWindowsCommands)
{
    TempHome home;
    ScriptedMessages messages;
    LastUsedCompetition(home);

    QString opened = "<none>";
    bool importOpened = false, importClosed = false, radioTaken = true;
    const int exitCode = RunProgram([&] {
        std::unique_ptr<QWidget> window = CreateProgramMainForm();
        auto *main = static_cast<TPXMainForm *>(window.get());
        QTimer::singleShot(0, main, [&, main] {
            if (!Activate(main)) {
                ADD_FAILURE() << "the main window never became active";
                main->close();
                return;
            }
            QTest::keyClick(main, Qt::Key_W, Qt::AltModifier);
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                opened = menu->objectName();
            while (QWidget *popup = QApplication::activePopupWidget())
                popup->close();

            main->miMldImport->trigger();
            QPointer<TTeilnImportForm> import;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<TTeilnImportForm *>(w))
                    import = form;
            importOpened = import && import->isVisible() && Activate(import);
            if (importOpened) {
                QTest::keyClick(import, Qt::Key_S, Qt::AltModifier);
                radioTaken = import && import->rb_identStartNr->hasFocus();
                importClosed = !import || !import->isVisible();
                if (import)
                    import->close();
            }
            main->close();
        });
        return window;
    });

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(opened, "miWK") << "Alt+W opens the menu Wettkampf";
    ASSERT_TRUE(importOpened);
    EXPECT_TRUE(importClosed) << "Alt+S closes the window";
    EXPECT_FALSE(radioTaken);
    EXPECT_EQ(messages.texts(), QStringList());
    ClearFormRegistry();
    HelpViewer::Quit();
}
