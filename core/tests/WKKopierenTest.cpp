// Copying one competition into another: shared addresses copied once with
// every link kept, the clearing options, and a copy whose process is killed
// half way (SIGKILL, a real child process) leaving the target as it was.
#include "core/WKKopieren.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/PrintQt.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class WKKopieren : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp(); // db: the source
        target = m_root.path() + "/WK0002";
        QDir().mkpath(target);
        Database &d = Database::open(target, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
        QFile cfg(target + "/WK.CFG");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[General]\r\nWKNr=2\r\n");
        cfg.close();
        // The target's own data, which a failed copy must leave alone.
        AddRow(target, "Club", {{"ClubNr", 50}, {"Ort", "Alt"}, {"AdressIdNr", 1}});
        AddRow(target, "Adress", {{"IdNr", 1}, {"Name", "Alte Adresse"}});
        AddRow(target, "Teiln", {{"IdNr", 1}, {"Name", "Bleibt"}, {"ClubNr", 50}});

        // Address 5 is shared by two clubs and a participant.
        add("Adress", {{"IdNr", 5}, {"Name", "Geteilt"}, {"Ort", "Köln"}});
        add("Adress", {{"IdNr", 6}, {"Name", "Eigen"}});
        add("Club", {{"ClubNr", 1}, {"Ort", "Bonn"}, {"AdressIdNr", 5}, {"AdressIdNr2", 6}});
        add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"AdressIdNr", 5}, {"AdressIdNr3", 77}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"BahnNr1", 3}, {"StartNr1", 100}});
        add("Teiln", {{"IdNr", 1}, {"Name", "A"}, {"ClubNr", 1}, {"KatNr", 1}, {"AdressIdNr", 5}, {"StartNr", 7},
                      {"Start1", 36000}, {"Ziel1", 40000}, {"Zeit1", 4000}, {"NCKen1", 0}, {"StBlock1", 2}});
        add("Teiln", {{"IdNr", 2}, {"Name", "B"}, {"ClubNr", 2}, {"KatNr", 1}, {"AdressIdNr", 6}});
        add("Teiln", {{"IdNr", 3}, {"Name", "C"}, {"ClubNr", 2}, {"KatNr", 1}, {"AdressIdNr", 88}});
        addPunches(1, {{31, 36500}});
    }
    void TearDown() override
    {
        Database::release(target);
        CompetitionFixture::TearDown();
    }
    int count(const QString &folder, const QString &table) { return RowCount(folder, table); }
    QVariant at(const QString &table, const QString &key, int value, const QString &field)
    {
        return RowValue(target, table, key, value, field);
    }
    // Every record of every table of the target, as text.
    QStringList contents() { return AllRows(target); }

    QTemporaryDir m_root;
    QString target;
};

TEST_F(WKKopieren, SharedAddressesAreCopiedOnceAndKeepEveryLink)
{
    TWKCopyOptions o;
    o.teiln = true; // brings categories and clubs along
    QString error;
    ASSERT_TRUE(CopyWKTables(db, target, o, &error)) << error.toStdString();
    EXPECT_EQ(count(target, "Club"), 2);
    EXPECT_EQ(count(target, "Kat"), 1);
    EXPECT_EQ(count(target, "Teiln"), 3);
    EXPECT_EQ(count(target, "Adress"), 2) << "5 and 6, each once; the target's own address is gone";
    EXPECT_EQ(at("Adress", "IdNr", 5, "Name").toString(), "Geteilt");
    EXPECT_EQ(at("Adress", "IdNr", 6, "Name").toString(), "Eigen");
    const struct
    {
        const char *table, *key;
        int value;
        const char *link;
        int expected;
    } links[] = {{"Club", "ClubNr", 1, "AdressIdNr", 5},  {"Club", "ClubNr", 1, "AdressIdNr2", 6},
                 {"Club", "ClubNr", 2, "AdressIdNr", 5},  {"Club", "ClubNr", 2, "AdressIdNr3", -1},
                 {"Teiln", "IdNr", 1, "AdressIdNr", 5},   {"Teiln", "IdNr", 2, "AdressIdNr", 6},
                 {"Teiln", "IdNr", 3, "AdressIdNr", -1}};
    for (const auto &l : links)
        EXPECT_EQ(at(l.table, l.key, l.value, l.link).toInt(), l.expected) << l.table << l.value << l.link;
    // Categories without their courses lose the course links even when complete.
    EXPECT_EQ(at("Kat", "KatNr", 1, "BahnNr1").toInt(), -1);
    EXPECT_EQ(at("Kat", "KatNr", 1, "StartNr1").toInt(), 100);
    EXPECT_EQ(count(target, "TeilnZeit"), 1);
}

// Clubs alone: the target's participants stay, and so does every address
// they link to; a copied club address whose number one of them uses gets
// the next free number, and its club follows.
TEST_F(WKKopieren, ClubsAloneKeepTheAddressesOfTheParticipantsThatStay)
{
    AddRow(target, "Adress", {{"IdNr", 5}, {"Name", "Wohnung Bleibt"}});
    AddRow(target, "Adress", {{"IdNr", 9}, {"Name", "Niemandes"}});
    AddRow(target, "Teiln", {{"IdNr", 2}, {"Name", "Auch"}, {"AdressIdNr", 5}});
    AddRow(target, "Teiln", {{"IdNr", 3}, {"Name", "Verwaist"}, {"AdressIdNr", 6}});
    TWKCopyOptions o;
    o.clubs = true;
    QString error;
    ASSERT_TRUE(CopyWKTables(db, target, o, &error)) << error.toStdString();

    EXPECT_EQ(count(target, "Teiln"), 3);
    EXPECT_EQ(at("Adress", "IdNr", 5, "Name").toString(), "Wohnung Bleibt");
    EXPECT_FALSE(at("Adress", "IdNr", 9, "Name").isValid()) << "an address nobody keeps goes";
    EXPECT_FALSE(at("Adress", "IdNr", 1, "Name").isValid()) << "the replaced club's address goes";
    EXPECT_FALSE(at("Adress", "IdNr", 6, "Name").isValid())
        << "a number a staying participant links to is taken by no club address";
    EXPECT_EQ(count(target, "Adress"), 3) << "the participant's, and the two of the clubs";
    EXPECT_EQ(at("Teiln", "IdNr", 2, "AdressIdNr").toInt(), 5);
    EXPECT_EQ(at("Teiln", "IdNr", 3, "AdressIdNr").toInt(), 6);
    // Both clubs share one copy of source address 5, club 1 has its own 6.
    const int shared = at("Club", "ClubNr", 1, "AdressIdNr").toInt();
    const int own = at("Club", "ClubNr", 1, "AdressIdNr2").toInt();
    EXPECT_EQ(at("Club", "ClubNr", 2, "AdressIdNr").toInt(), shared);
    EXPECT_EQ(at("Club", "ClubNr", 2, "AdressIdNr3").toInt(), -1);
    EXPECT_NE(shared, 5);
    EXPECT_NE(shared, 6);
    EXPECT_NE(own, 5);
    EXPECT_NE(own, 6);
    EXPECT_NE(shared, own);
    EXPECT_EQ(at("Adress", "IdNr", shared, "Name").toString(), "Geteilt");
    EXPECT_EQ(at("Adress", "IdNr", shared, "Ort").toString(), "Köln");
    EXPECT_EQ(at("Adress", "IdNr", own, "Name").toString(), "Eigen");
}

TEST_F(WKKopieren, ClearingOptions)
{
    TWKCopyOptions o;
    o.teiln = true;
    o.teilnComplete = false;
    o.clearStartZ = true; // brings the finish times along
    o.katComplete = false;
    ASSERT_TRUE(CopyWKTables(db, target, o));
    EXPECT_EQ(at("Teiln", "IdNr", 1, "Start1").toInt(), 36000001);
    EXPECT_EQ(at("Teiln", "IdNr", 1, "StBlock1").toInt(), -1);
    EXPECT_EQ(at("Teiln", "IdNr", 1, "Ziel1").toInt(), 36000001);
    EXPECT_EQ(at("Teiln", "IdNr", 1, "Zeit1").toInt(), 36000001);
    EXPECT_EQ(at("Teiln", "IdNr", 1, "StartNr").toInt(), 7) << "start numbers stay unless asked";
    EXPECT_EQ(count(target, "TeilnZeit"), 0);
    EXPECT_EQ(at("Kat", "KatNr", 1, "StartNr1").toInt(), -1);
}

TEST_F(WKKopieren, EverythingReplacesTheFilesButTheLockFiles)
{
    QFile(db + "/WK.CFG").open(QIODevice::WriteOnly);
    QFile lock(db + "/Teiln.LCK");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();
    QString error;
    ASSERT_TRUE(CopyWKAll(db, target, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(target + "/Teiln.LCK"));
    EXPECT_TRUE(QFile::exists(target + "/WK.CFG"));
    EXPECT_EQ(count(target, "Teiln"), 3);
    EXPECT_TRUE(Database::open(target).wantsFullCheck()) << "a copied file is read whole once before it is used";
    EXPECT_FALSE(QDir(target + ".kopie").exists());
    EXPECT_FALSE(QDir(target + ".alt").exists());
}

// The child copies and kills itself with SIGKILL at the named step; the
// target must hold exactly what it held before.
TEST_F(WKKopieren, KilledHalfWayLeavesTheTargetAsItWas)
{
    const QStringList before = contents();
    const QByteArray cfgBefore = [&] {
        QFile f(target + "/WK.CFG");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_FALSE(before.isEmpty());
    for (bool everything : {false, true}) {
        SCOPED_TRACE(everything);
        Database::release(target);
        Database::release(db);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            const auto killAtSecondStep = [&steps](const QString &) {
                if (++steps == 2)
                    ::kill(::getpid(), SIGKILL);
            };
            TWKCopyOptions o;
            o.teiln = true;
            if (everything)
                CopyWKAll(db, target, nullptr, killAtSecondStep);
            else
                CopyWKTables(db, target, o, nullptr, killAtSecondStep);
            ::_exit(0); // not reached when the copy got that far
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        EXPECT_EQ(contents(), before);
        QFile f(target + "/WK.CFG");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), cfgBefore);
    }
    // A later copy clears the left-over staging folder and succeeds.
    ASSERT_TRUE(CopyWKAll(db, target));
    EXPECT_EQ(count(target, "Teiln"), 3);
    EXPECT_FALSE(QDir(target + ".kopie").exists());
}

} // namespace
