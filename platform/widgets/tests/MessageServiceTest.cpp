#include "platform/widgets/Application.h"
#include "platform/widgets/QtMessageService.h"
#include "platform/SilentAbort.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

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
    QTimer::singleShot(0, [] { Abort(); });
    QTimer::singleShot(0, [&] { after = true; });
    QTimer::singleShot(5, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_TRUE(after);
}

// The progress box belongs to the window that was active when it was first
// shown; that window may go (a dialog closes) and the next progress box must
// still come up.
TEST(MessageService, ProgressBoxOutlivesTheWindowItFirstBelongedTo)
{
    QtMessageService service;
    {
        QWidget dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        service.progressOpen("Erste", "Bitte warten");
        service.progressClose();
    }
    service.progressOpen("Zweite", "Bitte warten");
    bool shown = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        shown = shown || (w->isVisible() && w->windowTitle() == "Zweite");
    EXPECT_TRUE(shown);
    service.progressClose();
}
