// The mail list of a report per club, filled from real tables on disk.
#include "reports/ClubMailList.h"

#include "core/TableDefs.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Participants, clubs and addresses are real tables in a temporary folder; the report rows and the
// mail list are memory tables.
class MailListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = m_dir.path();
        Database &db = Database::open(folder, true);
        for (const char *name : {"Teiln", "Club", "Adress"})
            db.createTable(*FindTableDef(name), 0);
        teiln = std::make_unique<Table>(folder, "Teiln");
        club = std::make_unique<Table>(folder, "Club");
        adress = std::make_unique<Table>(folder, "Adress");
        teiln->open();
        club->open();
        adress->open();
        rows.setMemoryTable(ReportRowsDef());
        rows.open();
        mail.setMemoryTable(MailListDef());
        mail.open();
    }
    // The tables are closed before the database of their folder is released.
    void TearDown() override
    {
        teiln.reset();
        club.reset();
        adress.reset();
        Database::release(folder);
    }
    // The report rows carry only an id: participant ids in the first test, club numbers in the
    // second.
    static TableDef ReportRowsDef()
    {
        TableDef d;
        d.name = "Rows";
        d.integer("IdNr");
        return d;
    }
    void addAddress(int id, const QString &name, const QString &email)
    {
        adress->append();
        adress->setValue("IdNr", id);
        adress->setValue("Name", name);
        adress->setValue("EMail", email);
        adress->post();
    }
    void addClub(int nr, const QString &ort, int a1, int a2, int a3)
    {
        club->append();
        club->setValue("ClubNr", nr);
        club->setValue("Ort", ort);
        club->setValue("AdressIdNr", a1);
        club->setValue("AdressIdNr2", a2);
        club->setValue("AdressIdNr3", a3);
        club->post();
    }
    void addTeiln(int id, int clubNr)
    {
        teiln->append();
        teiln->setValue("IdNr", id);
        teiln->setValue("ClubNr", clubNr);
        teiln->post();
    }
    void addRow(int id)
    {
        rows.append();
        rows.setValue("IdNr", id);
        rows.post();
    }
    // One text per mail row, "club e-mail page", with "-" for a row whose page is null.
    QStringList mailRows()
    {
        QStringList out;
        for (mail.first(); !mail.eof(); mail.next())
            out << QStringLiteral("%1 %2 %3")
                       .arg(mail.fieldByName("ClubNr").asInteger())
                       .arg(mail.fieldByName("EMail").asString())
                       .arg(mail.fieldByName("HTMDatei").isNull() ? QStringLiteral("-")
                                                                   : mail.fieldByName("HTMDatei").asString());
        return out;
    }

    QTemporaryDir m_dir;
    QString folder;
    std::unique_ptr<Table> teiln, club, adress;
    Table rows, mail;
};

// Rows 100 and 101 (club 10) form one run and give the three mails of club 10 with main_0001.htm.
// Row 102 (club 20) gives only Emil, because Dora has no e-mail and link 0 adds nothing, with
// main_0002.htm. Row 103 starts a new run of club 10, which finds no page left in the list, so its
// file is null. Row 999 matches no participant and adds nothing.
TEST_F(MailListTest, ParticipantRowsGiveOneGroupOfMailsPerClubRun)
{
    addAddress(1, "Ana", "ana@a.de");
    addAddress(2, "Bert", "bert@a.de");
    addAddress(3, "Cleo", "cleo@a.de");
    addAddress(4, "Dora", "");
    addAddress(5, "Emil", "emil@b.de");
    addClub(10, "Aachen", 1, 2, 3); // three addresses, all with e-mail
    addClub(20, "Bonn", 4, 0, 5);   // one without e-mail, one link empty
    addTeiln(100, 10);
    addTeiln(101, 10);
    addTeiln(102, 20);
    addTeiln(103, 10);
    for (int id : {100, 101, 102, 103, 999})
        addRow(id);
    FillMailListFromParticipants(rows, *teiln, *club, *adress, mail,
                                 {"out/main.htm", "main_0001.htm", "main_0002.htm"});
    EXPECT_EQ(mailRows(), (QStringList{"10 ana@a.de main_0001.htm", "10 bert@a.de main_0001.htm",
                                       "10 cleo@a.de main_0001.htm", "20 emil@b.de main_0002.htm",
                                       "10 ana@a.de -", "10 bert@a.de -", "10 cleo@a.de -"}));
}

// Club 10 gives Ana, and its page takes the folder of the main page, unlike the pages of the
// participant test, which stay as given. Row 77 matches no club. Club 20 skips links 0 and -1 and
// gives Emil with no page, since the list holds only one.
TEST_F(MailListTest, ClubRowsTakeTheFolderOfTheMainPage)
{
    addAddress(1, "Ana", "ana@a.de");
    addAddress(5, "Emil", "emil@b.de");
    addClub(10, "Aachen", 1, 0, 0);
    addClub(20, "Bonn", 0, 5, -1);
    for (int nr : {10, 77, 20})
        addRow(nr);
    FillMailListFromClubs(rows, *club, *adress, mail, {"/tmp/x/gebuehr.htm", "gebuehr_0001.htm"});
    EXPECT_EQ(mailRows(), (QStringList{"10 ana@a.de /tmp/x/gebuehr_0001.htm", "20 emil@b.de -"}));
}

} // namespace
