/*
 * Checks that ScriptedMessages answers message boxes from its queued answers and records their
 * texts, and that Abort called inside one queued event ends only that event while the event loop
 * goes on.
 */
#include "platform/Application.h"
#include "platform/SilentAbort.h"
#include "testing/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

TEST(MessageService, ScriptedAnswersQuestionsInOrder)
{
    ScriptedMessages messages;
    messages.answer(ModalResult::No);
    MessageBoxRequest q{"Frage", "Wirklich?", MsgDlgType::Confirmation,
                        {ModalResult::Yes, ModalResult::No}, {"Ja", "Nein"}, ModalResult::Yes};
    EXPECT_EQ(MessageService::instance().showMessage(q), ModalResult::No);
    MessageBoxRequest info{"Hinweis", "Fertig", MsgDlgType::Information, {ModalResult::OK}, {"OK"}, ModalResult::OK};
    EXPECT_EQ(MessageService::instance().showMessage(info), ModalResult::OK);
    EXPECT_EQ(messages.texts(), QStringList({"Wirklich?", "Fertig"}));
}

TEST(Application, SilentAbortEndsOnlyTheAction)
{
    bool after = false;
    // The second timer must still fire after the first one aborts; the third ends the loop after 5
    // ms.
    QTimer::singleShot(0, [] { Abort(); });
    QTimer::singleShot(0, [&] { after = true; });
    QTimer::singleShot(5, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(after);
}
