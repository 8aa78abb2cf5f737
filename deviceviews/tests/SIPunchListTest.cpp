// The window side of the card record: its punch list and the number dialogs.
#include "core/SIKarten.h"
#include "deviceviews/SIKartenDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {
const QDate kSunday(2026, 12, 13);

// The list always has an empty first line and then one tab-separated line per punch. After a fill,
// the last line is current unless an earlier selected line still exists.
TEST(SIPunchList, FillsTheListAndKeepsTheSelectedLine)
{
    TSITeilnSatz r(-1, SSMMSS, kSunday, 0, false);
    for (quint16 code : {31, 32, 33})
        r.Punches.Add(code, 600);
    QListWidget list;
    FillPunchList(r, &list);
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(list.item(0)->text(), QString());
    // A punch at 600 shows as "1:00", after an empty first column and the code.
    EXPECT_EQ(list.item(1)->text(), QStringLiteral("\t31\t1:00"));
    EXPECT_EQ(list.currentRow(), 3);
    list.setCurrentRow(1);
    FillPunchList(r, &list);
    EXPECT_EQ(list.currentRow(), 1);
    r.Punches.Clear();
    FillPunchList(r, &list);   // the line is gone: the last line
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.currentRow(), 0);
}

// Each ask function runs a modal dialog. The zero-delay timer queued before the call fires inside
// that dialog's event loop, where it records the visible dialog's title and accepts or rejects it.
TEST(SIPunchList, NumberDialogs)
{
    struct Case
    {
        const char *name;
        std::function<int()> ask;
        QString caption;
        bool accept;
        int result;
    };
    const std::vector<Case> cases = {
        {"owner of a known number", [] { return AskOwnerStartNo(17); }, "Startnummer nicht gefunden", true, 17},
        {"owner of a card", [] { return AskOwnerStartNo(0); }, "Definieren Sie den Eigentümer dieser SI-Karte", false, -1},
        {"owner of the card read", [] { return AskOwnerStartNo(0, 999999); },
         "Definieren Sie den Eigentümer dieser SI-Karte – SI-Karte 999999", false, -1},
        {"owner of a known number on the card read", [] { return AskOwnerStartNo(17, 999999); },
         "Startnummer nicht gefunden – SI-Karte 999999", true, 17},
        {"card number", [] { return AskSICardNo(123456); }, "Suche SI-Karte", true, 123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString caption;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(w);
                if (dialog && dialog->isVisible()) {
                    caption = dialog->windowTitle();
                    c.accept ? dialog->accept() : dialog->reject();
                }
            }
        });
        // Accepting returns the number the dialog was given, and rejecting gives -1. The card
        // number, when passed, is appended to the caption after a dash.
        EXPECT_EQ(c.ask(), c.result);
        EXPECT_EQ(caption, c.caption);
    }
}
} // namespace
