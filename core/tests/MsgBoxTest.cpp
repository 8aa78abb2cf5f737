/*
 * Message boxes are checked through ScriptedMessages, which records each box shown (caption, text,
 * buttons, focused button) and answers it.
 */
#include "core/MsgBox.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

TEST(MsgBox, LongCaptionWidensTheText)
{
    ScriptedMessages messages;
    // A 20-character caption against the 3-character text "abc" appends 34 spaces to the text.
    ShowMessageBox("Eine lange Ueberschr", "abc"); // 20 characters against 3
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "abc" + QString(34, ' '));
}

TEST(MsgBox, DefaultNoPutsNeinFirst)
{
    ScriptedMessages messages;
    messages.onUnscripted = nullptr; // Enter answers the focused button
    // Without a scripted answer Enter takes the focused button, Nein, so the answer is false.
    EXPECT_FALSE(AskYesNoDefaultNo("Frage", "Loeschen?"));
    EXPECT_EQ(messages.shown[0].buttons, QList<ModalResult>({ModalResult::No, ModalResult::Yes}));
    EXPECT_EQ(messages.shown[0].buttonTexts, QStringList({"Nein", "Ja"}));
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(AskYesNo("Frage", "Weiter?"));
    EXPECT_EQ(messages.shown[1].focused, ModalResult::Yes);
}

TEST(MsgBox, ErrorBoxes)
{
    ScriptedMessages messages;
    ShowError("Falsch~Pfad");
    ShowDBError("Fehler beim Lesen", "Teiln");
    EXPECT_EQ(messages.captions(), QStringList({"Fehler", "Datenbank-Fehler"}));
    // A tilde in the text is shown as a backslash, and the table name Teiln is shown as
    // Teilnehmer.
    EXPECT_EQ(messages.shown[0].text, "Falsch\\Pfad");
    EXPECT_EQ(messages.shown[1].text, "Fehler beim Lesen\r\nDatei: Teilnehmer");
}
