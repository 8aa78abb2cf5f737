// The start organisation dialogs under the German translation table: "Hilfe"
// and F1 open their own help section of a few paragraphs, every button has
// its Alt+letter, and no text spells an umlaut in ASCII.
#include "startlists/PXStlOrgKat.h"

#include "controls/Accelerators.h"
#include "controls/HelpContext.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "platform/widgets/HelpViewer.h"
#include "shell/UrMainAllgForm.h"
#include "shell/tests/ProgramWindowFixture.h"
#include "startlists/tests/DrawFolder.h"
#include "testing/TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns every window text that still holds one of the listed ASCII spellings once its '&'
// markers are stripped. A text holding "Vakantplaetze" also holds "plaetze", so it is listed
// twice; this only shows in the failure output.
QStringList asciiUmlauts(QWidget *window)
{
    QStringList found;
    for (const QString &t : WindowTexts(window, false)) {
        // Stripping '&' first means a marker placed inside a word, as in "f&uer", still counts as
        // a match.
        const QString plain = QString(t).remove('&');
        for (const QString &word : {QStringLiteral("plaetze"), QStringLiteral("Vakantplaetze"), QStringLiteral("fuer"),
                                    QStringLiteral("groesser"), QStringLiteral("Aender")})
            if (plain.contains(word))
                found << t;
    }
    return found;
}

TEST(StlOrgWindows, HelpF1AcceleratorsAndGermanSpelling)
{
    DrawFolder f;
    ScriptedMessages messages;
    ASSERT_TRUE(EnsureTranslationTable());
    ASSERT_TRUE(EnsureHelpFile(AppHelpName()));
    InstallHelpKey();
    InstallAccelerators();
    f.add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}});
    f.add("Bahnen", {{"BahnNr", 1}, {"Bez", "Lang"}});
    Table kat(f.folder, "Kat"), bahnen(f.folder, "Bahnen");
    kat.open();
    bahnen.open();
    // Each entry pairs the name used in the failure trace with a factory. Both dialogs get the
    // same arguments apart from their table.
    const std::vector<std::pair<const char *, std::function<QDialog *()>>> dialogs = {
        {"TPXStlOrgKatForm",
         [&] { return TPXStlOrgKatForm::CreateForKat(nullptr, kat, 3, 1, 36000, 1, 0, false, SSMMSS); }},
        {"TPXStlOrgBahnForm",
         [&] { return TPXStlOrgBahnForm::CreateForBahn(nullptr, bahnen, 3, 1, 36000, 1, 0, false, SSMMSS); }},
    };
    for (const auto &[name, make] : dialogs) {
        SCOPED_TRACE(name);
        std::unique_ptr<QDialog> d(make());
        d->show();
        // Lets the events queued by show() run before the texts, focus and help context are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(asciiUmlauts(d.get()), QStringList());
        EXPECT_EQ(AcceleratorFaults(d.get()), QStringList());
        QAbstractButton *help = ShownHelpButton(d.get());
        const int context = HelpContextOf(d.get());
        // Checked before the help button is asserted, so a short or missing section is still
        // reported when the button is absent. The context number is printed to show which section
        // failed.
        EXPECT_GE(HelpSectionParagraphs(context), 2) << context;
        ASSERT_TRUE(help);
        help->click();
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        // The viewer is closed after each check, so the F1 check starts with no viewer open.
        HelpViewer::Quit();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // F1 goes to the focused widget when there is one, otherwise to the dialog itself.
        QApplication::sendEvent(d->focusWidget() ? d->focusWidget() : d.get(), &key);
        EXPECT_EQ(ShownHelpAnchor(), QString::number(context));
        HelpViewer::Quit();
        // Nothing may have reached the scripted messages during the round. Their texts are joined
        // for the failure output.
        EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join(" | ").toStdString();
        d->reject();
    }
}

} // namespace
