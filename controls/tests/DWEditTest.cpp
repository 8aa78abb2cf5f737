/*
 * Drives the time, integer, currency and plain edits, the number dialog, the format, mode and
 * name-layout combos and the progress box with real key clicks and focus changes in a shown
 * window. EditWindow pairs the edit under test with a plain line edit. Moving the focus to that
 * second edit is what makes an edit read its text, and whether the focus arrives tells whether the
 * text was accepted. ScriptedMessages records the messages raised while it lives, so tests compare
 * texts, captions and progress events without any dialog appearing. The cases show times counted
 * in tenths of a second: 12:30 typed after a 10:00 zero time is 2.5 hours, which is 90000.
 */
#include "core/FieldRules.h"
#include "controls/DWCombo.h"
#include "controls/DWEdit.h"
#include "controls/NummernForm.h"
#include "core/WarteBox.h"
#include "core/tests/PrintQt.h"
#include "platform/SilentAbort.h"
#include "testing/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {
// A window with the edit under test and a plain edit to move the focus to.
template <class Edit>
struct EditWindow
{
    // Both edits get the window as parent, so Qt deletes them with the window and the struct needs
    // no destructor.
    QWidget window;
    Edit *edit = new Edit(&window);
    QLineEdit *other = new QLineEdit(&window);

    // The window is shown and activated first because keyboard focus, and with it every
    // leave-and-read step, only works in the active window. A failed wait is flagged, but the test
    // goes on.
    EditWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }
    // Types into the edit and leaves it; answers whether the focus moved on.
    bool typeAndLeave(const QString &text)
    {
        edit->setFocus();
        // The edit is focused and cleared first so the clicked keys replace the old text instead
        // of being added to it.
        edit->clear();
        QTest::keyClicks(edit, text);
        // The tab reason counts as leaving the edit. A refusing edit keeps the focus, as
        // RefusedTimeKeepsTheFocusAndTheTime checks, so comparing the focus widget afterwards
        // gives the acceptance.
        other->setFocus(Qt::TabFocusReason);
        return QApplication::focusWidget() == other;
    }
};
} // namespace

TEST(DWEdit, ClockTimeEditReadsShortTextAsHoursAndMinutes)
{
    ScriptedMessages messages;
    EditWindow<TDWWKZeitEdit> w;
    w.edit->SetWKZeitTyp(SSMMSS);
    // 360000 is the zero time, and the case 10:00:00 giving 0 shows that it is 10:00. With
    // SetAbsolute(true), every typed text is read as a clock time measured from it.
    w.edit->SetZeroTime(360000);
    w.edit->SetAbsolute(true);

    struct Case
    {
        const char *typed;
        TWKZeit time;
        const char *shown;
    };
    // The placeholder names the format. An absolute time shows two hour digits; the running time
    // further down shows a single h.
    EXPECT_EQ(w.edit->placeholderText(), "hh:mm:ss");
    // Each text is read against 10:00. 12:30 is 2.5 h later, 2.5 * 36000 = 90000. 09:30 lies
    // before it and wraps to the next day, 23.5 * 36000 = 846000. 0:45 is 14.75 h later, 531000.
    // The seconds part is optional, and an empty text gives WKZeitNone and empty text.
    const std::vector<Case> cases = {
        {"12:30", 90000, "12:30:00"},
        {"09:30", 846000, "9:30:00"},   // half past nine, before the zero time: the next day
        {"0:45", 531000, "0:45:00"},
        {"0:45:00", 531000, "0:45:00"},
        {"10:00:00", 0, "10:00:00"},
        {"", WKZeitNone, ""},
    };
    // Every text must let the focus go, set the time, and come back in full hh:mm:ss form without
    // a leading hour zero.
    for (const auto &c : cases) {
        EXPECT_TRUE(w.typeAndLeave(c.typed)) << c.typed;
        EXPECT_EQ(w.edit->Time(), c.time) << c.typed;
        EXPECT_EQ(w.edit->text(), c.shown) << c.typed;
    }

    // A running time typed with two parts is minutes and seconds; the hours
    // shown make that reading visible.
    w.edit->SetAbsolute(false);
    EXPECT_EQ(w.edit->placeholderText(), "h:mm:ss");
    EXPECT_TRUE(w.typeAndLeave("12:30"));
    // As a running time, 12:30 is 12 min 30 s, that is 750 s or 7500 tenths. The zero time plays
    // no part.
    EXPECT_EQ(w.edit->Time(), 7500);
    EXPECT_EQ(w.edit->text(), "0:12:30");
    EXPECT_TRUE(w.typeAndLeave("09:30"));
    // 09:30 is 570 s, that is 5700. The minute keeps its leading zero once the hour is shown in
    // front of it.
    EXPECT_EQ(w.edit->Time(), 5700);
    EXPECT_EQ(w.edit->text(), "0:09:30");
    EXPECT_TRUE(w.typeAndLeave("1:09:30"));
    EXPECT_EQ(w.edit->text(), "1:09:30");
    // None of the accepted texts raised a message.
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST(DWEdit, RefusedTimeKeepsTheFocusAndTheTime)
{
    ScriptedMessages messages;
    EditWindow<TDWWKZeitEdit> w;
    w.edit->SetWKZeitTyp(MMMSS);
    // With MMMSS, 7540 tenths is 754 s, shown as 12:34.
    w.edit->SetTime(7540);

    // Sixty seconds is out of range, so the edit refuses the text, keeps the focus and keeps the
    // old time.
    EXPECT_FALSE(w.typeAndLeave("12:60"));
    EXPECT_EQ(QApplication::focusWidget(), w.edit);
    EXPECT_EQ(w.edit->Time(), 7540);
    // Exactly one message is shown: the format text for MMMSS as a running time, under the caption
    // Fehler.
    EXPECT_EQ(messages.texts(), QStringList{WKZeitFormatMessageFor(MMMSS, false)});
    EXPECT_EQ(messages.captions(), QStringList({"Fehler"}));

    // Corrected, it lets the focus go.
    EXPECT_TRUE(w.typeAndLeave("12:34"));
    // 12:34 reads back as 7540, the same time as before.
    EXPECT_EQ(w.edit->Time(), 7540);
    // The accepted text adds no message; the one counted is still the refusal's.
    EXPECT_EQ(messages.shown.size(), 1);
}

// A time nobody edited is given back as it was given, whatever its text
// shows: a format coarser than the time, or a clock time shown with a zero
// time another workstation changed since. FollowZeroTime shows it with the
// zero time there is; a text typed over is read against that.
TEST(DWEdit, TimeNobodyEditedIsGivenBackAsItWasGiven)
{
    struct Case
    {
        const char *name;
        int format;
        bool clock;
        TWKZeit given;
        const char *shown, *shownAfter;   // before and after the zero time went from 10:00 to 10:10
    };
    const std::vector<Case> cases = {
        {"seconds of a time in tenths", MMMSS, false, 7543, "12:34", "12:34"},
        {"clock time", SSMMSSZ, true, 13800, "10:23:00,0", "10:33:00,0"},
        {"clock time in seconds", SSMMSS, true, 13807, "10:23:00", "10:33:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessages messages;
        EditWindow<TDWWKZeitEdit> w;
        // The lambda captures zero by reference, so assigning zero later changes what the edit
        // gets from SetZeroTimeNow. That stands in for a zero time changed elsewhere.
        TWKZeit zero = 10 * WKZeitHour;
        w.edit->SetWKZeitTyp(c.format);
        w.edit->SetZeroTimeNow([&zero] { return zero; });
        w.edit->SetAbsolute(c.clock);
        // In MMMSS, 7543 shows as 12:34 with its tenth dropped. As a clock time, 13800 is 23 min
        // after 10:00.
        w.edit->SetTime(c.given);
        EXPECT_EQ(w.edit->text(), c.shown);
        // Leaving without typing must hand back the given value, not one reread from the coarser
        // text.
        w.other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(w.edit->Time(), c.given);

        // The zero time moves to 10:10. The text shown stays as it was until FollowZeroTime is
        // called.
        zero = 10 * WKZeitHour + 10 * WKZeitMinute;
        w.edit->setFocus(Qt::TabFocusReason);
        w.other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(w.edit->Time(), c.given);
        // The unchanged time is shown again against 10:10: 13800 is now 10:33.
        w.edit->FollowZeroTime();
        EXPECT_EQ(w.edit->text(), c.shownAfter);
        w.edit->setFocus(Qt::TabFocusReason);
        w.other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(w.edit->Time(), c.given);
        EXPECT_TRUE(messages.shown.isEmpty());
    }
    // Typed over, the text is read against the zero time there is; a text
    // being typed is not shown again.
    EditWindow<TDWWKZeitEdit> w;
    TWKZeit zero = 10 * WKZeitHour;
    w.edit->SetWKZeitTyp(SSMMSS);
    w.edit->SetZeroTimeNow([&zero] { return zero; });
    w.edit->SetAbsolute(true);
    // A clock time 23 min after 10:00, which the text typed next will replace.
    w.edit->SetTime(13800);
    w.edit->setFocus();
    w.edit->clear();
    // The typed text is still pending; nothing has read it yet.
    QTest::keyClicks(w.edit, "10:25");
    zero = 10 * WKZeitHour + 10 * WKZeitMinute;
    // FollowZeroTime leaves a text being typed as it is.
    w.edit->FollowZeroTime();
    EXPECT_EQ(w.edit->text(), "10:25");
    w.other->setFocus(Qt::TabFocusReason);
    // 10:25 read against the new 10:10 zero time gives 15 min, not 25.
    EXPECT_EQ(w.edit->Time(), 15 * WKZeitMinute);
}

TEST(DWEdit, TypingIsFiltered)
{
    EditWindow<TDWWKZeitEdit> w;
    w.edit->SetWKZeitTyp(SSMMSS);
    // Letters are dropped as they are typed; digits and the colon pass.
    QTest::keyClicks(w.edit, "1a:b2x");
    EXPECT_EQ(w.edit->text(), "1:2");
    QTest::keyClick(w.edit, Qt::Key_Return);
    // Return and Enter are different keys, so both are tried.
    QTest::keyClick(w.edit, Qt::Key_Enter);
    EXPECT_EQ(w.edit->text(), "1:2");   // Enter inserts nothing

    // The format's length limits typing, but never a text the program sets.
    w.edit->clear();
    // SSMMSS admits 9 characters while typing, so the last four digits are dropped.
    QTest::keyClicks(w.edit, "1234567890123");
    EXPECT_EQ(w.edit->text(), "123456789");
    // 36000000 tenths is 1000 hours. That makes ten characters, more than typing allows, yet the
    // text is still shown in full.
    w.edit->SetTime(36000000);
    EXPECT_EQ(w.edit->text(), "1000:00:00");

    // MMM has no seconds part, so the colon key is dropped.
    w.edit->SetWKZeitTyp(MMM);
    w.edit->clear();
    QTest::keyClicks(w.edit, "12:3");
    EXPECT_EQ(w.edit->text(), "123");
}

TEST(DWEdit, IntegerEdit)
{
    ScriptedMessages messages;
    EditWindow<TDWIntegerEdit> w;
    w.edit->SetValue(0);
    // Without ShowNull, both 0 and negative values show as empty text.
    EXPECT_EQ(w.edit->text(), "");
    w.edit->SetValue(-1);
    EXPECT_EQ(w.edit->text(), "");
    w.edit->SetShowNull(true);
    w.edit->SetValue(0);
    EXPECT_EQ(w.edit->text(), "0");

    EXPECT_TRUE(w.typeAndLeave("42"));
    EXPECT_EQ(w.edit->Value(), 42);
    // An empty text reads as 0.
    EXPECT_TRUE(w.typeAndLeave(""));
    EXPECT_EQ(w.edit->Value(), 0);

    w.edit->setFocus();
    w.edit->clear();
    QTest::keyClicks(w.edit, "-7");   // no negatives: the sign is refused
    EXPECT_EQ(w.edit->text(), "7");
    // The edit holds five characters, so 7 followed by 12345 is cut to 71234.
    QTest::keyClicks(w.edit, "12345");
    EXPECT_EQ(w.edit->text(), "71234");

    w.edit->SetNegativErlaubt(true);
    EXPECT_TRUE(w.typeAndLeave("-7"));
    EXPECT_EQ(w.edit->Value(), -7);

    w.edit->setFocus();
    // setText skips the key filter, so the bad text is caught only on leaving. The focus stays,
    // and the message names the signed format that is now allowed.
    w.edit->setText("1-2");   // pasted, not typed
    w.other->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), w.edit);
    EXPECT_EQ(messages.texts(), QStringList({"Format für ganze Zahlen: [+-] XXXX"}));
}

TEST(DWEdit, CurrencyEditShowsCurrencyAndEditsPlainNumber)
{
    ScriptedMessages messages;
    EditWindow<TDWCurrencyEdit> w;
    // The focus starts elsewhere so the display form with the euro sign is shown.
    w.other->setFocus();
    w.edit->SetValue(Money::fromCents(1250));
    EXPECT_EQ(w.edit->text(), "12,50 \u20AC");

    // Entering the edit swaps in the plain number and selects all of it, so typing replaces it.
    w.edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.edit->text(), "12,50");
    EXPECT_EQ(w.edit->selectedText(), "12,50");
    QTest::keyClicks(w.edit, "7,25");
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.edit->Value(), Money::fromCents(725));
    EXPECT_EQ(w.edit->text(), "7,25 \u20AC");

    // A second comma is refused. The value stays 7,25 and the number-format message is shown.
    EXPECT_FALSE(w.typeAndLeave("1,2,3"));
    EXPECT_EQ(w.edit->Value(), Money::fromCents(725));
    EXPECT_EQ(messages.texts(), QStringList({"Falsches Zahlen-Format"}));
}

TEST(DWEdit, CheckRequiredFocusesAndAborts)
{
    ScriptedMessages messages;
    EditWindow<TDWEdit> w;
    w.other->setFocus();
    // With empty text, the check moves the focus to the edit, reports the message and throws
    // SilentAbort.
    EXPECT_THROW(w.edit->CheckRequired(), SilentAbort);
    EXPECT_EQ(QApplication::focusWidget(), w.edit);
    EXPECT_EQ(messages.texts(), QStringList({"unvollstaendige Eingabe"}));
    // Blanks around a character still count as filled.
    w.edit->setText(" x ");
    EXPECT_TRUE(w.edit->CheckRequired());
}

TEST(DWEdit, NumberDialog)
{
    ScriptedMessages messages;
    // The dialog starts with -5 and gets its label and caption texts. MaxValue, set after
    // construction, bounds what OK accepts.
    TNummernForm form(nullptr, -5, "Startnummer", "Nummer");
    form.MaxValue = 50;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(form.windowTitle(), "Nummer");
    EXPECT_EQ(form.fld_Label->text(), "Startnummer");
    EXPECT_EQ(form.fld_Nummer->text(), "");   // a negative value shows as 0, and 0 shows empty

    struct Case
    {
        const char *typed;
        const char *message;   // nullptr: accepted
    };
    // An empty text gets a message naming the label, and 51 lies above MaxValue. Both 50 and 0
    // pass.
    const std::vector<Case> cases = {
        {"", "unvollstaendige Eingabe: Startnummer"},
        {"51", "Erlaubte Werte: 1 - 50"},
        {"50", nullptr},
        {"0", nullptr},
    };
    for (const auto &c : cases) {
        messages.shown.clear();
        // The result is reset and the dialog shown again because an accepted OK closes it and sets
        // the result.
        form.setResult(0);
        form.show();
        form.fld_Nummer->setFocus();
        form.fld_Nummer->clear();
        QTest::keyClicks(form.fld_Nummer, c.typed);
        // Clicking OK with the mouse runs the dialog's own check of the number.
        QTest::mouseClick(form.btn_OK, Qt::LeftButton);
        if (c.message) {
            EXPECT_EQ(messages.texts(), QStringList({c.message})) << c.typed;
            EXPECT_EQ(form.result(), 0) << c.typed;
            EXPECT_EQ(QApplication::focusWidget(), form.fld_Nummer) << c.typed;
        } else {
            EXPECT_TRUE(messages.shown.isEmpty()) << c.typed;
            EXPECT_EQ(form.result(), QDialog::Accepted) << c.typed;
            EXPECT_EQ(form.Value(), QString(c.typed).toInt()) << c.typed;
        }
    }
}

TEST(DWEdit, ChoiceBoxes)
{
    TDWWKZeitTypCombo formats;
    // There are six formats. The loop below shows each format constant is also its index in the
    // combo.
    EXPECT_EQ(formats.count(), 6);
    EXPECT_EQ(formats.itemText(4), "MMM:SS,Z");
    EXPECT_EQ(formats.currentIndex(), 0);
    struct Case
    {
        int format;
        bool hadHours;
        int after;
    };
    // EnsureHourFormat turns each minute format into the hour format of the same precision. It
    // answers whether the format already had hours.
    for (const auto &c : std::vector<Case>{{MMMSS, false, SSMMSS},
                                           {MMM, false, SSMM},
                                           {MMMSSZ, false, SSMMSSZ},
                                           {SSMMSS, true, SSMMSS},
                                           {SSMM, true, SSMM},
                                           {SSMMSSZ, true, SSMMSSZ}}) {
        formats.SetWKZeitTyp(c.format);
        EXPECT_EQ(formats.EnsureHourFormat(), c.hadHours) << c.format;
        EXPECT_EQ(formats.WKZeitTyp(), c.after) << c.format;
        EXPECT_EQ(formats.currentIndex(), c.after) << c.format;
    }

    TDWWKZeitAbsCombo absolute;
    EXPECT_FALSE(absolute.ZeitAbsolut());
    absolute.SetZeitAbsolut(true);
    // Index 1 is absolute and index 0 is running.
    EXPECT_EQ(absolute.currentIndex(), 1);
    absolute.SetZeitAbsolut(false);
    EXPECT_EQ(absolute.currentIndex(), 0);

    TDWNameLayoutCombo layouts;
    EXPECT_EQ(layouts.itemText(2), "Nachname, Vorname");
    // The designed width, or wider when the longest entry needs it: no entry is cut.
    EXPECT_GE(layouts.width(), 125);
    // The combo is at least its designed 125 and never narrower than its size hint.
    EXPECT_GE(layouts.width(), layouts.sizeHint().width());
    layouts.SetNameLayout(2);
    EXPECT_EQ(layouts.currentIndex(), 2);
    EXPECT_EQ(layouts.NameLayout(), 2);
}

TEST(DWEdit, ProgressBoxGoesThroughTheMessageService)
{
    ScriptedMessages messages;
    {
        TWarteBox box("Aktualisiere die Struktur");
        // Range 2 to 5: three steps from 2 reach exactly 5.
        box.SetRange(2, 5);
        box.Show();
        box.SetStatus("Teiln");
        box.Step();
        box.Step();
        box.Step();   // never beyond the maximum
    }
    using E = ScriptedMessageService::ProgressEvent;
    // Seven events: the open first, the status at index 2, the steps at indices 4 and 5 with
    // positions 4 and 5, and the close last.
    ASSERT_EQ(messages.progress.size(), 7);
    EXPECT_EQ(messages.progress[0].kind, E::Open);
    EXPECT_EQ(messages.progress[0].caption, "Bitte warten");
    EXPECT_EQ(messages.progress[0].text, "Aktualisiere die Struktur");
    EXPECT_EQ(messages.progress[2].status, "Teiln");
    EXPECT_EQ(messages.progress[4].position, 4);
    EXPECT_EQ(messages.progress[5].position, 5);
    EXPECT_EQ(messages.progress[5].maximum, 5);
    EXPECT_EQ(messages.progress[6].kind, E::Close);
}
