#include "platform/widgets/Application.h"
#include "platform/widgets/QtMessageService.h"
#include "platform/SilentAbort.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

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

// The box that waits for something outside the program: it closes by itself
// once that is there (answering None), a button pressed first answers as in
// any box, and Enter alone picks no button.
TEST(MessageService, AWaitingBoxClosesByItselfOrTakesAButton)
{
    QtMessageService service;
    MessageBoxRequest box{"Server nicht erreichbar", "Der Datenbank-Server antwortet nicht.", MsgDlgType::Warning,
                          {ModalResult::Ignore, ModalResult::Cancel}, {"&Lokal arbeiten (nur diesmal)", "&Beenden"},
                          ModalResult::None};
    const struct
    {
        const char *name;
        std::function<void(QWidget *box, bool &there)> act;
        ModalResult answer;
    } cases[] = {
        {"there after a while", [](QWidget *, bool &there) { there = true; }, ModalResult::None},
        {"Lokal arbeiten",
         [](QWidget *b, bool &) {
             for (QPushButton *button : b->findChildren<QPushButton *>())
                 if (button->text().startsWith("&Lokal"))
                     button->click();
         },
         ModalResult::Ignore},
        {"Enter picks nothing, then there",
         [](QWidget *b, bool &there) {
             QTest::keyClick(b, Qt::Key_Return);
             there = b->isVisible();
         },
         ModalResult::None},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool there = false;
        bool boxSeen = false;
        QTimer::singleShot(400, [&] {
            QWidget *b = QApplication::activeModalWidget();
            boxSeen = b != nullptr;
            if (b)
                c.act(b, there);
        });
        EXPECT_EQ(service.waitForReady(box, [&] { return there; }), c.answer);
        EXPECT_TRUE(boxSeen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    // Already there: no box at all.
    EXPECT_EQ(service.waitForReady(box, [] { return true; }), ModalResult::None);
}
