/*
 * Keeps the live competition data object in one function-local owner and implements that object's
 * table list, record defaults and time operations. If nothing was installed, the owner makes an
 * object from AppCfg() and WKCfg() on first use. Create builds the object and runs initialize()
 * before handing it out. The time methods use the database name under client/server and the
 * competition folder otherwise, and pass that with the stage to the free functions for times,
 * placings and the card check. Most Init…Record methods hand a lambda of field defaults to
 * ApplyDefaults or ApplyFixedDefaults.
 */
#include "core/PXWKDaten.h"

#include "core/SIKarten.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/WKCfg.h"
#include "core/MsgBox.h"
#include "core/PXWKZeiten.h"
#include "core/Placings.h"
#include "core/SITimeCheck.h"
#include "core/RecordDefaults_p.h"
#include "core/RecordInit.h"
#include "core/ReservePlaces.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/Table.h"

#include <QDate>

namespace {

std::unique_ptr<TPXWKDaten> &liveWKDaten()
{
    // One owner, shared by WKDaten, HasWKDaten, SetWKDaten and FreeWKDaten, starts empty on the
    // first call.
    static std::unique_ptr<TPXWKDaten> data;
    return data;
}

constexpr int kStages = 6;

} // namespace

using namespace RecordDefaults;

TPXWKDaten &WKDaten()
{
    auto &data = liveWKDaten();
    // Only WKDaten creates on demand; HasWKDaten stays false until something installs or creates
    // an object.
    if (!data)
        data = TPXWKDaten::Create(AppCfg(), WKCfg());
    return *data;
}

bool HasWKDaten() { return liveWKDaten() != nullptr; }

// Installing a new object destroys the one installed before, so references taken from WKDaten()
// must not outlive this call.
void SetWKDaten(std::unique_ptr<TPXWKDaten> data) { liveWKDaten() = std::move(data); }

void FreeWKDaten() { liveWKDaten().reset(); }

std::unique_ptr<TPXWKDaten> TPXWKDaten::Create(TPXAppCfg &appCfg, TPXWKCfg &wkCfg)
{
    // The constructor is protected, so std::make_unique cannot reach it; new is called from inside
    // the class instead.
    std::unique_ptr<TPXWKDaten> data(new TPXWKDaten(appCfg, wkCfg));
    data->initialize();
    return data;
}

void TPXWKDaten::InitTableList()
{
    TOLWKDaten::InitTableList();
    // The base class's tables come first and these are appended after them.
    WKTableNames << "Teiln" << "TeilnZeit" << "Adress" << "Club" << "Kat" << "Bahnen" << "BahnTeil"
                 << "BahnPosten" << "FinishLog" << "SpKat" << "SITeiln" << "SITeilnSC6" << "SIStation"
                 << "SIPunch";
}

void TPXWKDaten::AddWKRecord(int number, const QString &cfgFile, Table &table)
{
    // A new competition record takes its zero time and date from the stage 1 fields.
    AddWKRecordFrom(number, cfgFile, table, QStringLiteral("StZT1"), QStringLiteral("StZTDate1"));
}

void TPXWKDaten::AfterDataUpgrade() {}

void TPXWKDaten::AfterUpgrade()
{
    CheckSITimes(1);
}

void TPXWKDaten::CheckSITimes(int stage)
{
    // A stage of 0, or one above TPXWKCfg::MaxStages, checks stage 1 instead.
    if (stage < 1 || stage > TPXWKCfg::MaxStages)
        stage = 1;
    TSICheckSettings settings;
    settings.clockTime = m_appCfg.StZAbs;
    settings.zeroTime = m_wkCfg.StZT[stage];
    // The stored date is a day count from 1899-12-30, so 1 gives 1899-12-31.
    settings.zeroDate = QDate(1899, 12, 30).addDays(qint64(m_wkCfg.StZTDate[stage]));
    settings.readStartTime = m_wkCfg.SIReadStartTime;
    settings.readSplitTimes = m_wkCfg.SIReadSplitTimes;
    settings.readFinishTime = m_wkCfg.SIReadFinishTime;
    settings.card = SICardSettingsOf(m_wkCfg);
    ::CheckSITimes(IsClientServer() ? WKDatabaseName : WKFolder, stage, settings);
}

int TPXWKDaten::RecalcTimes(int stage)
{
    const QString database = IsClientServer() ? WKDatabaseName : WKFolder;
    // With no database name there is nothing to open; the answer is 0 and no times are touched.
    return database.isEmpty() ? 0 : ::RecalcTimes(database, stage);
}

int TPXWKDaten::CalcPlacings(Table &kat, Table &teiln, int stages) { return ::CalcPlacings(kat, teiln, stages); }

TWKZeit TPXWKDaten::GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat)
{
    // A stage below 1 means the configured current stage.
    return ::GetStartTime(teiln, bahnen, mass, stage < 1 ? m_wkCfg.CurStage : stage, kat);
}

// ---------------------------------------------------------------- defaults

void TPXWKDaten::InitTeilnRecord(Table &table) { InitTeilnDefaults(table); }

void TPXWKDaten::InitTeilnZeitRecord(Table &table)
{
    ApplyFixedDefaults(table, [&] {
        Set(table, QStringLiteral("AKKen"), false);
        Set(table, QStringLiteral("NCKen"), 0);
        SetEach(table, {"Start", "Ziel", "Zeit"}, WKZeitNone);
        Set(table, QStringLiteral("Pl"), -1);
        // Each numbered punch slot, 50 of them, starts with no code (-1) and no time.
        SetNumbered(table, QStringLiteral("CodeNr"), 50, -1);
        SetNumbered(table, QStringLiteral("Zeit"), 50, WKZeitNone);
    });
}

void TPXWKDaten::InitKatRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"KatKurz", "KatLang", "KatTx"}, QString());
        SetEach(table, {"Startgeld", "StartgeldEt", "Startgeld2"}, 0.0);
        Set(table, QStringLiteral("AlterVon"), -1);
        Set(table, QStringLiteral("Maennlich"), true);
        SetEach(table, {"StartNr1", "Vakant", "ArchivIdNr"}, -1);
        SetEach(table, {"KatTyp1", "KatTyp2"}, 0);
        SetEach(table, {"Num1", "Num2", "Num3"}, -1);
        SetNumbered(table, QStringLiteral("ErgDr"), 10, -1);
        SetNumbered(table, QStringLiteral("ErgDrOW"), 10, -1);
        // Each of the six stages gets its own set of fields, named with the stage's digit: stage 1
        // gives "StartZ11", "BahnNr1" and "EtOK1".
        for (int s = 1; s <= kStages; ++s) {
            const QString d = QString::number(s);
            Set(table, "StartZ1" + d, WKZeitNone);
            Set(table, "StartInt" + d, WKZeitNone);
            Set(table, "Startbox" + d, -1);
            Set(table, "BahnNr" + d, -1);
            Set(table, "EtOK" + d, true);
            Set(table, "StartPlatz" + d, -1);
            Set(table, "StartTyp" + d, 0);
        }
    });
}

void TPXWKDaten::InitBahnenRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        Set(table, QStringLiteral("Bez"), QString());
        SetEach(table, {"StartNr1", "Vakant"}, -1);
        for (int s = 1; s <= kStages; ++s) {
            const QString d = QString::number(s);
            Set(table, "StartZ1" + d, WKZeitNone);
            Set(table, "StartInt" + d, WKZeitNone);
            Set(table, "Startbox" + d, -1);
            Set(table, "StartTyp" + d, 0);
        }
    });
}

void TPXWKDaten::InitBahnTeilRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"BahnNr", "TbNr"}, -1);
        Set(table, QStringLiteral("Bez"), QString());
        Set(table, QStringLiteral("BahnKm"), 0.0);
        Set(table, QStringLiteral("BahnHm"), -1);
    });
}

void TPXWKDaten::InitBahnPostenRecord(Table &table)
{
    ApplyDefaults(table, [&] {
        SetEach(table, {"BahnNr", "TbNr", "PNr", "CodeNr"}, -1);
        Set(table, QStringLiteral("Bez"), QString());
    });
}

void TPXWKDaten::InitFinishLogRecord(Table &table) { InitFinishLogDefaults(table); }

// ---------------------------------------------------------------- reserve places

int TPXWKDaten::AddReserveTeiln(Table &teiln) { return ::AddReserveTeiln(teiln); }
