/*
 * Checks how TPXWKCfg loads and saves its settings file WK.CFG inside a competition folder. The
 * fixture gives each test a temporary home folder; loadFrom writes raw bytes as WK.CFG, binds cfg
 * to the folder and loads it. Two sets of defaults appear: those a new configuration starts with,
 * checked by expectSetDefaults, and those Load fills in for keys missing from the file, such as
 * "Gebühr Nr.3" with no space. Save writes CRLF lines, forces one stage and keeps unknown keys; a
 * failed Save throws WKCfgNotStored and reloads what the folder holds.
 */
#include "core/WKCfg.h"

#include "platform/IniFile.h"
#include "testing/TestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class WKCfgTest : public ::testing::Test
{
protected:
    QString cfgPath() const { return home.file("WK.CFG"); }
    // The file must be written before Load, and SetFileFolder must come before Load, so that Load
    // reads this folder's file.
    TPXWKCfg &loadFrom(const QByteArray &bytes)
    {
        writeFileBytes(cfgPath(), bytes);
        cfg.SetFileFolder(home.path());
        cfg.Load();
        return cfg;
    }

    TempHome home;
    TPXWKCfg cfg;
};

// Values of a newly constructed configuration; they differ from what Load fills in for missing
// keys, for instance fee names with a space before the number.
void expectSetDefaults(const TPXWKCfg &c)
{
    EXPECT_EQ(c.Name, "Neuer Wettkampf");
    EXPECT_EQ(c.DBVersion, "V101C");
    EXPECT_EQ(c.ZT, WKZeitNone);
    EXPECT_EQ(c.ZTDate, 0);
    EXPECT_FALSE(c.UseFinish);
    EXPECT_TRUE(c.RelayMode);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(c.EFName[i], "Gebühr Nr. " + QString::number(i));
        EXPECT_EQ(c.EFAmount[i], 0);
    }
    EXPECT_EQ(c.DefVakant, 10);
    EXPECT_TRUE(c.StartNoCat);
    EXPECT_EQ(c.LastInsertCode, -1);
    EXPECT_EQ(c.DefStartint, 300);
    EXPECT_EQ(c.DefStartboxes, 6);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(c.StZT[i], WKZeitNone);
        EXPECT_EQ(c.StName[i], "Etappe " + QString::number(i));
    }
    EXPECT_EQ(c.CurStage, 1);
    EXPECT_EQ(c.NumStages, 1);
    EXPECT_TRUE(c.SIReadSplitTimes);
    EXPECT_FALSE(c.SIReadStartTime);
}

} // namespace

TEST_F(WKCfgTest, NewConfigurationAndMissingFileGiveTheDefaults)
{
    EXPECT_EQ(cfg.WKNr, 0);
    EXPECT_TRUE(cfg.FileName.isEmpty());
    expectSetDefaults(cfg);

    // Changed before loading, to show that Load over a missing file resets it to the
    // new-configuration value of 10.
    cfg.DefVakant = 50;
    cfg.SetFileFolder(home.file("PXWK0001"));
    EXPECT_EQ(cfg.FileName, home.file("PXWK0001/WK.CFG"));
    cfg.Load();
    expectSetDefaults(cfg);
    // Loading from a folder without the file does not create it.
    EXPECT_FALSE(QFileInfo::exists(cfg.FileName));
}

TEST_F(WKCfgTest, NoFileNameGivesTheReadDefaults)
{
    // With no file bound, Load fills in the read defaults: "Gebühr Nr.1" and "Etappe2", without
    // spaces.
    cfg.Load();
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(cfg.EFName[i], "Gebühr Nr." + QString::number(i));
    EXPECT_EQ(cfg.StName[2], "Etappe2");
    EXPECT_FALSE(cfg.UseFinish);
    cfg.Save(); // no file bound: nothing happens
    EXPECT_FALSE(QFileInfo::exists(cfgPath()));
}

TEST_F(WKCfgTest, ReadingRules)
{
    struct Case
    {
        const char *file;
        std::function<bool(const TPXWKCfg &)> check;
        const char *what;
    };
    // StZT1 falls back to ZT when missing or set to 36000001, but 0 is kept. The stage settings
    // are forced to 1 and UseFinish reads false. Fee names are cut to 24 characters, amounts
    // accept comma or dot, and an unreadable amount resets only itself. Section and key names
    // match in any letter case, and FinishType 257 keeps its low byte, 1.
    const std::vector<Case> cases = {
        {"[Event]\r\nZT=360000\r\n", [](auto &c) { return c.StZT[1] == 360000 && c.ZT == 360000; }, "StZT1 from ZT"},
        {"[Event]\r\nZT=360000\r\nStZT1=0\r\n", [](auto &c) { return c.StZT[1] == 0; }, "StZT1 0 stays"},
        {"[Event]\r\nZT=360000\r\nStZT1=36000001\r\n", [](auto &c) { return c.StZT[1] == 360000; }, "StZT1 no time"},
        {"[Event]\r\nStZT2=5\r\n", [](auto &c) { return c.StZT[1] == WKZeitNone && c.StZT[2] == 5; }, "no ZT at all"},
        {"[Event]\r\nCurStage=3\r\nNumStages=4\r\n", [](auto &c) { return c.CurStage == 1 && c.NumStages == 1; },
         "one stage"},
        {"[SPORTident]\r\nUseFinish=1\r\n", [](auto &c) { return !c.UseFinish; }, "UseFinish false"},
        {"[Event]\r\nEFName1=Erwachsene\r\n",
         [](auto &c) { return c.EFName[1] == "Erwachsene" && c.EFName[2] == "Gebühr Nr.2"; }, "missing EFName2"},
        {"[Event]\r\nEFName1=123456789012345678901234567890\r\n",
         [](auto &c) { return c.EFName[1] == "123456789012345678901234"; }, "fee name cut to 24"},
        {"[Event]\r\nEFAmount1=12,5\r\nEFAmount2=7.25\r\n",
         [](auto &c) { return c.EFAmount[1] == 12.5 && c.EFAmount[2] == 7.25; }, "both separators"},
        {"[Event]\r\nEFAmount1=zwoelf\r\nRentSIPrice=2,5\r\nDefVakant=15\r\nStartNo1=100\r\n",
         [](auto &c) {
             return c.EFAmount[1] == 0 && c.RentSIPrice == 2.5 && c.DefVakant == 15 && c.StartNo1 == 100;
         },
         "unreadable amount takes its default, the read goes on"},
        {"[Event]\r\nZTDate=46000.5\r\nStZTDate1=46001,25\r\nStZTDate2=x\r\n",
         [](auto &c) { return c.ZTDate == 46000.5 && c.StZTDate[1] == 46001.25 && c.StZTDate[2] == 0; }, "dates"},
        {"[event]\r\nname=Stadtlauf\r\n[sportident]\r\nsioptionsok=1\r\n[EXTERNAL SYSTEMS]\r\nchipsystem=1\r\n",
         [](auto &c) { return c.Name == "Stadtlauf" && c.SIOptionsOK && c.ChipSystem == 1; }, "letter case"},
        {"[SPORTident]\r\nFinishType=257\r\nRelayMode=0\r\n",
         [](auto &c) { return c.FinishType == 1 && !c.RelayMode; }, "byte and boolean"},
        {"[External systems]\r\nTimeTaking=2\r\nSIReadSplitTimes=0\r\nSIReadFinishTime=1\r\n",
         [](auto &c) { return c.TimeTaking == 2 && !c.SIReadSplitTimes && c.SIReadFinishTime; }, "external"},
    };
    for (const auto &c : cases) {
        // Assign from a fresh configuration clears the previous case's values before each load.
        TPXWKCfg fresh;
        cfg.Assign(fresh);
        EXPECT_TRUE(c.check(loadFrom(c.file))) << c.what;
    }
}

TEST_F(WKCfgTest, AnExistingFileIsReadOverTheCurrentValues)
{
    cfg.DefVakant = 55;
    cfg.Name = "Alt";
    // Keys missing from an existing file take the read defaults and overwrite earlier values such
    // as DefVakant 55 and Name "Alt".
    loadFrom("[Event]\r\nDBVersion=V100A\r\n");
    EXPECT_EQ(cfg.DefVakant, 10);
    EXPECT_EQ(cfg.Name, "Neuer Wettkampf");
    EXPECT_EQ(cfg.DBVersion, "V100A");
    EXPECT_EQ(cfg.EFName[3], "Gebühr Nr.3"); // read default, not the new-competition one
}

TEST_F(WKCfgTest, WriteBackForcesOneStageAndKeepsOtherKeys)
{
    // Save rewrites the stage settings as 1 and UseFinish as 0, keeps the unknown Future key and
    // the AltClasses section, writes amounts with a decimal comma, and writes ZT, absent from the
    // file, as 36000001.
    loadFrom("[Event]\r\nName=Nachtlauf\r\nCurStage=3\r\nNumStages=4\r\nFuture=yes\r\n"
             "[SPORTident]\r\nUseFinish=1\r\n"
             "[AltClasses]\r\n10=1\r\n20=-1\r\n");
    cfg.EFAmount[1] = 12.5;
    cfg.Save();
    const QByteArray bytes = readFileBytes(cfgPath());
    for (const char *line : {"\r\nCurStage=1\r\n", "\r\nNumStages=1\r\n", "\r\nUseFinish=0\r\n", "\r\nFuture=yes\r\n",
                             "[AltClasses]\r\n10=1\r\n20=-1\r\n", "\r\nEFAmount1=12,5\r\n", "\r\nZT=36000001\r\n",
                             "[External systems]\r\nChipSystem=0\r\n", "[Event]\r\nName=Nachtlauf\r\n"})
        EXPECT_TRUE(bytes.contains(line)) << line;
}

TEST_F(WKCfgTest, SaveAndLoadRoundTrip)
{
    cfg.SetFileFolder(home.path());
    cfg.Name = QStringLiteral("Sch\u00f6nbuch-OL");
    cfg.ZTDate = 46000;
    cfg.StZT[1] = 360000;
    cfg.EFName[2] = "Jugend";
    cfg.EFAmount[2] = 8.5;
    cfg.RentSIPrice = 1.5;
    cfg.ChipSystem = 1;
    cfg.TimeTaking = 3;
    cfg.SIOptionsOK = true;
    cfg.InsertCodeList = "A;B";
    cfg.Save();

    TPXWKCfg other;
    other.SetFileFolder(home.path());
    other.Load();
    EXPECT_EQ(other.Name, QStringLiteral("Sch\u00f6nbuch-OL"));
    EXPECT_EQ(other.ZTDate, 46000);
    // ZeroTime returns 360000 here, the StZT[1] value set before saving.
    EXPECT_EQ(other.ZeroTime(), 360000);
    EXPECT_EQ(other.EFName[2], "Jugend");
    EXPECT_EQ(other.EFAmount[2], 8.5);
    EXPECT_EQ(other.RentSIPrice, 1.5);
    EXPECT_EQ(other.ChipSystem, 1);
    EXPECT_EQ(other.TimeTaking, 3);
    EXPECT_TRUE(other.SIOptionsOK);
    EXPECT_EQ(other.InsertCodeList, "A;B");
    // A fee name left untouched is saved in its new-configuration form and read back unchanged.
    EXPECT_EQ(other.EFName[1], "Gebühr Nr. 1");
}

TEST_F(WKCfgTest, AssignCopiesSettingsButNotTheFile)
{
    TPXWKCfg source;
    source.WKNr = 7;
    source.FileName = "/elsewhere/WK.CFG";
    source.Name = "Quelle";
    source.EFAmount[5] = 3;
    source.StName[6] = "Finale";
    source.SIReadStartTime = true;
    cfg.SetFileFolder(home.path());
    // WKNr and the settings are copied, but FileName stays the one bound by SetFileFolder.
    cfg.Assign(source);
    EXPECT_EQ(cfg.WKNr, 7);
    EXPECT_EQ(cfg.FileName, cfgPath());
    EXPECT_EQ(cfg.Name, "Quelle");
    EXPECT_EQ(cfg.EFAmount[5], 3);
    EXPECT_EQ(cfg.StName[6], "Finale");
    EXPECT_TRUE(cfg.SIReadStartTime);
}

// A file that cannot be written stores nothing: the refusal names the file,
// and memory is again what the folder holds (here: no file, the defaults).
TEST_F(WKCfgTest, SaveIntoAMissingFolderThrowsAndKeepsWhatTheFolderHolds)
{
    // PXWK0099 is never created inside the temporary home, so writing the file fails.
    cfg.SetFileFolder(home.file("PXWK0099"));
    cfg.Name = "Stadtlauf";
    try {
        cfg.Save();
        ADD_FAILURE() << "stored";
    } catch (const WKCfgNotStored &e) {
        EXPECT_TRUE(e.text().startsWith("Ihre Änderung der Einstellungen wurde nicht gespeichert: die Datei "))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("PXWK0099")) << e.text().toStdString();
    }
    EXPECT_EQ(cfg.Name, "Neuer Wettkampf");
}
