/*
 * Builds Teiln, Club and Adress tables in a temporary folder, then opens the mail dialog on them.
 * The address list and the mailto link it builds are checked for clubs and for participants. The
 * link opener is replaced by a function that keeps the link, so the built text can be compared.
 * The tables are filled inside their own block, so they are closed before the dialog reads the
 * folder.
 */
#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "shell/MailGenForm.h"
#include "testing/TestSupport.h"

#include <QTableWidget>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MailGenForm, ListsClubAndParticipantAddressesAndBuildsTheLink)
{
    TempHome home;
    ScriptedMessages messages;
    QTemporaryDir dir;
    const QString folder = dir.path();
    {
        Database &db = Database::open(folder, true);
        for (const char *name : {"Teiln", "Club", "Adress"})
            db.createTable(*FindTableDef(name), 0);
        Table teiln(folder, "Teiln"), club(folder, "Club"), adress(folder, "Adress");
        for (Table *t : {&teiln, &club, &adress})
            t->open();
        const struct
        {
            int id;
            const char *name;
            const char *mail;
        } addresses[] = {{1, "Ana", "ana@a.de"}, {2, "Ohne", ""}, {3, "Bo&Co", "b&c@x.de"}, {4, "Cleo", "cleo@c.de"}};
        for (const auto &a : addresses) {
            adress.append();
            adress.setValue("IdNr", a.id);
            adress.setValue("Name", a.name);
            adress.setValue("EMail", a.mail);
            adress.post();
        }
        // Club 10 and 20 share address 3; club 20 also links 1.
        const struct
        {
            int nr;
            const char *ort;
            int a1, a2;
        } clubs[] = {{10, "Aachen", 3, 0}, {20, "Bonn", 1, 3}};
        for (const auto &c : clubs) {
            club.append();
            club.setValue("ClubNr", c.nr);
            club.setValue("Ort", c.ort);
            club.setValue("AdressIdNr", c.a1);
            if (c.a2)
                club.setValue("AdressIdNr2", c.a2);
            club.post();
        }
        // Participant 1 points at address 4 (Cleo), participant 2 at the address without mail, and
        // participant 3 at no address. Only Cleo can be listed in participant mode.
        const int people[][2] = {{1, 4}, {2, 2}, {3, -1}};
        for (const auto &p : people) {
            teiln.append();
            teiln.setValue("IdNr", p[0]);
            teiln.setValue("AdressIdNr", p[1]);
            teiln.setValue("ClubNr", 10);
            teiln.post();
        }
    }
    QString opened;
    // Returning true reports the link as opened, and no mail program is started.
    TMailGenForm::OpenLink() = [&](const QString &link) {
        opened = link;
        return true;
    };
    {
        TMailGenForm form(nullptr, folder);
        EXPECT_TRUE(form.rb_TypClub->isChecked());
        EXPECT_TRUE(form.fld_BCC->isChecked());
        // Clubs first: the shared address once per club, the one without mail not at all.
        ASSERT_EQ(form.fr_Adressen->rowCount(), 3);
        form.btn_OKClick();
        // Club 10 gives address 3, and club 20 gives addresses 1 and 3. That makes three BCC
        // entries, each followed by a comma.
        EXPECT_EQ(opened, "mailto:?BCC=ana@a.de,b%26c@x.de,b%26c@x.de,");
        form.rb_TypTeiln->setChecked(true);
        form.rb_TypClick();
        ASSERT_EQ(form.fr_Adressen->rowCount(), 1);
        // With "An" chosen, the addresses follow "mailto:" directly instead of a BCC parameter.
        form.fld_An->setChecked(true);
        form.btn_OKClick();
        EXPECT_EQ(opened, "mailto:cleo@c.de,");
        // With nothing selected, no link is built and one message says so.
        form.fr_Adressen->clearSelection();
        opened.clear();
        form.btn_OKClick();
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(messages.texts(), QStringList{"Keine Adresse ausgewählt"});
    }
    // Removes the hook so no later test sends its links here.
    TMailGenForm::OpenLink() = nullptr;
    Database::release(folder);
}
