// The archive-copy dialog offscreen on a real archive and competition: each
// refusal with its message (the dialog stays open, nothing changes) and a
// copy that closes the dialog with OK.
#include "shell/PXArchivImportierenForm.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/WKCfg.h"
#include "core/tests/ArchivFolders.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Values = std::map<QString, QVariant>;

// On top of the archive folders fixture, points the competition data at the archive and
// competition folders and puts one category and two clubs into the archive.
class ArchivImportierenFormTest : public ArchivFoldersTest
{
protected:
    void SetUp() override
    {
        // The settings of an earlier test are dropped before the folders are made.
        FreeWKCfg();
        FreeAppCfg();
        EnsureTranslationTable();
        ArchivFoldersTest::SetUp();
        WKDaten().ArchiveFolder = archive;
        WKDaten().WKFolder = wk;
        AddRow(archive, "ArKat", {{"KatNr", 7}, {"KatKurz", "H21"}});
        AddRow(archive, "ArAdress", {{"IdNr", 1}, {"Name", "Geteilt"}});
        // Both clubs use address 1, so a copy has to bring that address over only once.
        AddRow(archive, "ArClub", {{"ClubNr", 5}, {"Ort", "Bonn"}, {"AdressIdNr", 1}});
        AddRow(archive, "ArClub", {{"ClubNr", 6}, {"Ort", "Köln"}, {"AdressIdNr", 1}});
    }
};

// The spelling of the texts is the window test's (shell ProgramWindows).
TEST_F(ArchivImportierenFormTest, Choices)
{
    TPXArchivImportierenForm form(nullptr);
    // Two choices, with categories first and selected.
    ASSERT_EQ(form.fld_Auswahl->count(), 2);
    EXPECT_EQ(form.fld_Auswahl->currentIndex(), 0);
    EXPECT_EQ(form.fld_Auswahl->itemText(0), MLTranslate("Kategorien"));
    EXPECT_EQ(form.fld_Auswahl->itemText(1), MLTranslate("Vereine"));
    EXPECT_EQ(form.property("HelpContext").toInt(), 1130);
    // Alt+W reaches the choice.
    const auto labels = form.findChildren<QLabel *>();
    // Looks for a label whose buddy is the choice and whose text starts with the first two
    // characters of the translated key, the & and its letter.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) {
        return l->buddy() == form.fld_Auswahl && l->text().startsWith(MLTranslate("&Wählen Sie die Daten").left(2));
    }));
}

TEST_F(ArchivImportierenFormTest, RefusalsKeepTheDialogOpenWithTheirMessage)
{
    struct Case
    {
        const char *name;
        int choice;
        std::function<void(const QString &wk)> prepare;
        const char *lockedTable;
        const char *message;
    };
    // Each case fills the competition folder so that the copy must be refused. It names the choice
    // and, where needed, a table that another Table holds locked.
    const std::vector<Case> cases = {
        {"categories already there", 0, [](const QString &f) { AddRow(f, "Kat", {{"KatNr", 1}}); }, nullptr,
         "Es dürfen noch keine Kategorien definiert sein."},
        {"a club already there", 1, [](const QString &f) { AddRow(f, "Club", {{"ClubNr", 3}, {"Ort", "X"}}); },
         nullptr, "Es dürfen noch keine Vereine definiert sein."},
        {"a table held elsewhere", 1, [](const QString &) {}, "Club",
         "Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
         "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from empty competition tables.
        for (const char *table : {"Kat", "Club", "Adress"})
            Table(wk, table).emptyTable();
        c.prepare(wk);
        const int kat = count("Kat"), clubs = count("Club");
        TPXArchivImportierenForm form(nullptr);
        form.fld_Auswahl->setCurrentIndex(c.choice);
        const int shown = messages.texts().size();
        // A second Table on the same folder locks the table while OK is clicked, so the dialog
        // cannot get exclusive access.
        if (c.lockedTable) {
            Table other(wk, c.lockedTable);
            other.open();
            other.lockTable();
            form.btn_OKClick();
        } else {
            form.btn_OKClick();
        }
        // Each refusal adds exactly one message.
        ASSERT_EQ(messages.texts().size(), shown + 1);
        // The box breaks the line where the key says "\\n": the first line is enough.
        const QString firstLine = MLTranslate(c.message).section(QStringLiteral("\\\\n"), 0, 0);
        EXPECT_TRUE(messages.texts().last().contains(firstLine))
            << messages.texts().last().toStdString();
        EXPECT_NE(form.result(), QDialog::Accepted);
        // A refusal leaves the table counts as they were.
        EXPECT_EQ(count("Kat"), kat);
        EXPECT_EQ(count("Club"), clubs);
    }
}

TEST_F(ArchivImportierenFormTest, CopyClosesTheDialog)
{
    // A club numbered 0 is already in the table; the club copy is not refused because of it.
    AddRow(wk, "Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
    for (int choice : {0, 1}) {
        TPXArchivImportierenForm form(nullptr);
        form.fld_Auswahl->setCurrentIndex(choice);
        form.btn_OKClick();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    EXPECT_EQ(count("Kat"), 1);
    // Club 0 plus the archive clubs 5 and 6 make 3.
    EXPECT_EQ(count("Club"), 3);
    EXPECT_EQ(count("Adress"), 1) << "the address both clubs share, once";
}

} // namespace
