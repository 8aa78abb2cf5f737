// The course window in client/server mode on the test server: a new course
// gets its discipline and finish in the server database, deleting takes
// them again (the folder holds the settings files only).
#include "startlists/PXBahnBAhnen.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "reports/DefaultLayouts.h"
#include "startlists/CourseRules.h"
#include "shell/tests/ServerWorkstation.h"
#include "testing/TestServer.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Makes the window's protected course table reachable from the test.
class TServerBahnenForm : public TPXBahnBahnenForm
{
public:
    using TPXBahnBahnenForm::TPXBahnBahnenForm;
    using TPXBahnBahnenForm::ChildDB;
};

class CourseWindowServerTest : public ::testing::Test
{
protected:
    // Skipped when no test server runs. Otherwise it creates and opens competition 2, whose
    // database the checks below address as "PXWK0002".
    void SetUp() override
    {
        if (!workstation.start(home.path()))
            GTEST_SKIP() << "no test server (run through ctest)";
        InstallDefaultLayouts();
        TPXWKCfg cfg;
        cfg.SetDefaults();
        cfg.WKNr = 2;
        cfg.Name = "Bahnen";
        ASSERT_EQ(WKDaten().CreateWK(cfg), 0);
        WKCfg().WKNr = 2;
        ASSERT_EQ(WKDaten().OpenWK(), 0);
    }
    void TearDown() override
    {
        // The form is deleted before the server stops; the QPointer is null when the form is
        // already gone, and the deferred deletes are flushed.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        workstation.stop();
    }

    TempHome home;
    ServerWorkstation workstation;
    ScriptedMessages messages;
    QPointer<TServerBahnenForm> form;
};

TEST_F(CourseWindowServerTest, NewCourseGetsItsDetailsOnTheServer)
{
    form = TChildFormAllg::Create<TServerBahnenForm>(nullptr, nullptr);
    ASSERT_TRUE(form);
    form->miInsertClick();
    ASSERT_EQ(form->ChildDB->state(), TableState::Insert);
    EXPECT_EQ(form->ChildDB->value("BahnNr").toInt(), 1);
    form->miPostClick();
    form->miCancelClick();
    // Posting the new course 1 shows no message and stores discipline 1 with the finish 99 in the
    // server database; the local competition folder holds no database.
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(DisciplineNumbers("PXWK0002", 1), QList<int>{1});
    EXPECT_EQ(PointNumbers("PXWK0002", 1, 1), QList<int>{99});
    EXPECT_FALSE(Database::exists(WKDaten().WKFolder));
}

} // namespace
