#include "core/WKCfg.h"

#include "core/MLTranslator.h"
#include "core/ProgramVersion.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QFileInfo>

namespace {

const QString Event = QStringLiteral("Event");
const QString SPORTident = QStringLiteral("SPORTident");
const QString External = QStringLiteral("External systems");

QString indexed(const char *key, int i) { return QLatin1String(key) + QString::number(i); }

std::unique_ptr<TPXWKCfg> &liveWKCfg()
{
    static std::unique_ptr<TPXWKCfg> cfg;
    return cfg;
}

} // namespace

TUrWKCfg::TUrWKCfg() { TUrWKCfg::SetDefaults(); }

TUrWKCfg::~TUrWKCfg() = default;

void TUrWKCfg::SetDefaults()
{
    Name = MLTranslate(QStringLiteral("Neuer Wettkampf"));
    DBVersion = CurrentDBVersion();
    ZTDate = 0;
    ZT = WKZeitNone;
    UseStart = false;
    SC6UseWeekday = false;
    SC5Use12H = false;
    UseStno = false;
    UseFinish = true;
    FinishType = 0;
    RelayMode = true;
    SIOptionsOK = false;
}

void TUrWKCfg::Assign(const TUrWKCfg &other)
{
    WKNr = other.WKNr;
    Name = other.Name;
    DBVersion = other.DBVersion;
    ZTDate = other.ZTDate;
    ZT = other.ZT;
    UseStart = other.UseStart;
    SC6UseWeekday = other.SC6UseWeekday;
    SC5Use12H = other.SC5Use12H;
    UseStno = other.UseStno;
    UseFinish = other.UseFinish;
    FinishType = other.FinishType;
    RelayMode = other.RelayMode;
    SIOptionsOK = other.SIOptionsOK;
}

void TUrWKCfg::ReadCfg(const IniFile &ini)
{
    Name = ini.ReadString(Event, QStringLiteral("Name"), MLTranslate(QStringLiteral("Neuer Wettkampf")));
    DBVersion = ini.ReadString(Event, QStringLiteral("DBVersion"), CurrentDBVersion());
    ZTDate = ini.ReadFloat(Event, QStringLiteral("ZTDate"), 0);
    ZT = ini.ReadInteger(Event, QStringLiteral("ZT"), WKZeitNone);
    UseStart = ini.ReadBool(SPORTident, QStringLiteral("UseStart"), false);
    SC6UseWeekday = ini.ReadBool(SPORTident, QStringLiteral("SC6UseWeekday"), false);
    SC5Use12H = ini.ReadBool(SPORTident, QStringLiteral("SC5Use12H"), false);
    UseStno = ini.ReadBool(SPORTident, QStringLiteral("UseStno"), false);
    UseFinish = ini.ReadBool(SPORTident, QStringLiteral("UseFinish"), false);
    FinishType = static_cast<std::uint8_t>(ini.ReadInteger(SPORTident, QStringLiteral("FinishType"), 0));
    RelayMode = ini.ReadBool(SPORTident, QStringLiteral("RelayMode"), true);
    SIOptionsOK = ini.ReadBool(SPORTident, QStringLiteral("SIOptionsOK"), false);
}

void TUrWKCfg::WriteCfg(IniFile &ini)
{
    ini.WriteString(Event, QStringLiteral("Name"), Name);
    ini.WriteString(Event, QStringLiteral("DBVersion"), DBVersion);
    ini.WriteFloat(Event, QStringLiteral("ZTDate"), ZTDate);
    ini.WriteInteger(Event, QStringLiteral("ZT"), ZT);
    ini.WriteBool(SPORTident, QStringLiteral("UseStart"), UseStart);
    ini.WriteBool(SPORTident, QStringLiteral("SC6UseWeekday"), SC6UseWeekday);
    ini.WriteBool(SPORTident, QStringLiteral("SC5Use12H"), SC5Use12H);
    ini.WriteBool(SPORTident, QStringLiteral("UseStno"), UseStno);
    ini.WriteBool(SPORTident, QStringLiteral("UseFinish"), UseFinish);
    ini.WriteInteger(SPORTident, QStringLiteral("FinishType"), FinishType);
    ini.WriteBool(SPORTident, QStringLiteral("RelayMode"), RelayMode);
    ini.WriteBool(SPORTident, QStringLiteral("SIOptionsOK"), SIOptionsOK);
}

void TUrWKCfg::SetFileFolder(const QString &folder) { FileName = folder + QStringLiteral("/WK.CFG"); }

void TUrWKCfg::Load()
{
    if (FileName.isEmpty()) {
        SetDefaults();
        ReadCfg(IniFile(QString()));
        return;
    }
    if (!QFileInfo(FileName).isFile()) {
        SetDefaults();
        return;
    }
    ReadCfg(IniFile(FileName));
}

void TUrWKCfg::Save()
{
    if (FileName.isEmpty())
        return;
    IniFile ini(FileName);
    WriteCfg(ini);
    if (!ini.UpdateFile())
        throw IniWriteError(FileName);
}

void TOLWKCfg::SetDefaults()
{
    TUrWKCfg::SetDefaults();
    for (int i = 1; i <= 5; ++i) {
        EFName[i] = MLTranslate(QStringLiteral("Gebühr Nr.")) + QLatin1Char(' ') + QString::number(i);
        EFAmount[i] = 0;
    }
    RentSIPrice = 0;
    DefVakant = 10;
    StartNo1 = 0;
    DrawVacant = 0;
    StartNoCat = true;
    LastInsertCode = -1;
    InsertCodeList.clear();
}

void TOLWKCfg::Assign(const TUrWKCfg &other)
{
    TUrWKCfg::Assign(other);
    const auto *o = dynamic_cast<const TOLWKCfg *>(&other);
    if (!o)
        return;
    EFName = o->EFName;
    EFAmount = o->EFAmount;
    RentSIPrice = o->RentSIPrice;
    DefVakant = o->DefVakant;
    StartNo1 = o->StartNo1;
    DrawVacant = o->DrawVacant;
    StartNoCat = o->StartNoCat;
    LastInsertCode = o->LastInsertCode;
    InsertCodeList = o->InsertCodeList;
}

// Amounts written on a computer with another decimal separator still read:
// both "." and "," are taken, and a value that still cannot be read takes
// its default instead of ending the read with the keys after it unread.
void TOLWKCfg::ReadCfg(const IniFile &ini)
{
    TUrWKCfg::ReadCfg(ini);
    for (int i = 1; i <= 5; ++i)
        EFName[i] = ini.ReadString(Event, indexed("EFName", i), MLTranslate(QStringLiteral("Gebühr Nr.")) + QString::number(i))
                        .left(FeeNameLength);
    for (int i = 1; i <= 5; ++i)
        EFAmount[i] = ini.ReadFloat(Event, indexed("EFAmount", i), 0);
    RentSIPrice = ini.ReadFloat(Event, QStringLiteral("RentSIPrice"), 0);
    DefVakant = ini.ReadInteger(Event, QStringLiteral("DefVakant"), 10);
    StartNo1 = ini.ReadInteger(Event, QStringLiteral("StartNo1"), 0);
    DrawVacant = static_cast<std::uint8_t>(ini.ReadInteger(Event, QStringLiteral("DrawVacant"), 0));
    StartNoCat = ini.ReadBool(Event, QStringLiteral("StartNoCat"), true);
    LastInsertCode = ini.ReadInteger(Event, QStringLiteral("LastInsertCode"), -1);
    InsertCodeList = ini.ReadString(Event, QStringLiteral("InsertCodeList"), QString());
}

void TOLWKCfg::WriteCfg(IniFile &ini)
{
    TUrWKCfg::WriteCfg(ini);
    for (int i = 1; i <= 5; ++i)
        ini.WriteString(Event, indexed("EFName", i), EFName[i]);
    for (int i = 1; i <= 5; ++i)
        ini.WriteFloat(Event, indexed("EFAmount", i), EFAmount[i]);
    ini.WriteFloat(Event, QStringLiteral("RentSIPrice"), RentSIPrice);
    ini.WriteInteger(Event, QStringLiteral("DefVakant"), DefVakant);
    ini.WriteInteger(Event, QStringLiteral("StartNo1"), StartNo1);
    ini.WriteInteger(Event, QStringLiteral("DrawVacant"), DrawVacant);
    ini.WriteBool(Event, QStringLiteral("StartNoCat"), StartNoCat);
    ini.WriteInteger(Event, QStringLiteral("LastInsertCode"), LastInsertCode);
    ini.WriteString(Event, QStringLiteral("InsertCodeList"), InsertCodeList);
}

TPXWKCfg::TPXWKCfg() { TPXWKCfg::SetDefaults(); }

void TPXWKCfg::SetDefaults()
{
    TOLWKCfg::SetDefaults();
    DefStartint = 300;
    DefStartboxes = 6;
    DefStartType = 0;
    for (int i = 1; i <= MaxStages; ++i) {
        StZTDate[i] = 0;
        StZT[i] = WKZeitNone;
        StName[i] = MLTranslate(QStringLiteral("Etappe")) + QLatin1Char(' ') + QString::number(i);
    }
    CurStage = 1;
    NumStages = 1;
    ChipSystem = 0;
    TimeTaking = 0;
    SIReadStartTime = false;
    SIReadSplitTimes = true;
    SIReadFinishTime = false;
    UseFinish = false;
}

void TPXWKCfg::Assign(const TUrWKCfg &other)
{
    TOLWKCfg::Assign(other);
    const auto *o = dynamic_cast<const TPXWKCfg *>(&other);
    if (!o)
        return;
    DefStartint = o->DefStartint;
    DefStartboxes = o->DefStartboxes;
    DefStartType = o->DefStartType;
    StZTDate = o->StZTDate;
    StZT = o->StZT;
    StName = o->StName;
    CurStage = o->CurStage;
    NumStages = o->NumStages;
    ChipSystem = o->ChipSystem;
    TimeTaking = o->TimeTaking;
    SIReadStartTime = o->SIReadStartTime;
    SIReadSplitTimes = o->SIReadSplitTimes;
    SIReadFinishTime = o->SIReadFinishTime;
}

void TPXWKCfg::ReadCfg(const IniFile &ini)
{
    TOLWKCfg::ReadCfg(ini);
    DefStartint = ini.ReadInteger(Event, QStringLiteral("DefStartint"), 300);
    DefStartboxes = ini.ReadInteger(Event, QStringLiteral("DefStartboxes"), 6);
    DefStartType = ini.ReadInteger(Event, QStringLiteral("DefStartType"), 0);
    for (int i = 1; i <= MaxStages; ++i)
        StZTDate[i] = ini.ReadFloat(Event, indexed("StZTDate", i), 0);
    for (int i = 1; i <= MaxStages; ++i)
        StZT[i] = ini.ReadInteger(Event, indexed("StZT", i), WKZeitNone);
    for (int i = 1; i <= MaxStages; ++i)
        StName[i] = ini.ReadString(Event, indexed("StName", i), MLTranslate(QStringLiteral("Etappe")) + QString::number(i));
    ChipSystem = ini.ReadInteger(External, QStringLiteral("ChipSystem"), 0);
    TimeTaking = ini.ReadInteger(External, QStringLiteral("TimeTaking"), 0);
    SIReadStartTime = ini.ReadBool(External, QStringLiteral("SIReadStartTime"), false);
    SIReadSplitTimes = ini.ReadBool(External, QStringLiteral("SIReadSplitTimes"), true);
    SIReadFinishTime = ini.ReadBool(External, QStringLiteral("SIReadFinishTime"), false);

    UseFinish = false;
    // One stage only: whatever a file written by a multi-stage product says.
    CurStage = 1;
    NumStages = 1;
    // Files of older versions keep the zero time only in ZT.
    if (StZT[1] == WKZeitNone)
        StZT[1] = ini.ReadInteger(Event, QStringLiteral("ZT"), WKZeitNone);
}

void TPXWKCfg::WriteCfg(IniFile &ini)
{
    TOLWKCfg::WriteCfg(ini);
    ini.WriteInteger(Event, QStringLiteral("DefStartint"), DefStartint);
    ini.WriteInteger(Event, QStringLiteral("DefStartboxes"), DefStartboxes);
    ini.WriteInteger(Event, QStringLiteral("DefStartType"), DefStartType);
    for (int i = 1; i <= MaxStages; ++i)
        ini.WriteFloat(Event, indexed("StZTDate", i), StZTDate[i]);
    for (int i = 1; i <= MaxStages; ++i)
        ini.WriteInteger(Event, indexed("StZT", i), StZT[i]);
    for (int i = 1; i <= MaxStages; ++i)
        ini.WriteString(Event, indexed("StName", i), StName[i]);
    ini.WriteInteger(Event, QStringLiteral("CurStage"), CurStage);
    ini.WriteInteger(Event, QStringLiteral("NumStages"), NumStages);
    ini.WriteInteger(External, QStringLiteral("ChipSystem"), ChipSystem);
    ini.WriteInteger(External, QStringLiteral("TimeTaking"), TimeTaking);
    ini.WriteBool(External, QStringLiteral("SIReadStartTime"), SIReadStartTime);
    ini.WriteBool(External, QStringLiteral("SIReadSplitTimes"), SIReadSplitTimes);
    ini.WriteBool(External, QStringLiteral("SIReadFinishTime"), SIReadFinishTime);
}

void TPXWKCfg::FillChipSystemCombo(QComboBox *combo) const
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("cs_None")));
    combo->addItem(MLTranslate(QStringLiteral("cs_SPORTIdent")));
    combo->setCurrentIndex(ChipSystem);
}

void TPXWKCfg::FillTimeTakingCombo(QComboBox *combo) const
{
    combo->clear();
    combo->addItem(MLTranslate(QStringLiteral("zs_None")));
    combo->addItem(MLTranslate(QStringLiteral("zs_SPORTIdent")));
    combo->addItem(MLTranslate(QStringLiteral("zs_AlgeTiming")));
    combo->addItem(MLTranslate(QStringLiteral("zs_MicroGate")));
    combo->setCurrentIndex(TimeTaking);
}

TPXWKCfg &WKCfg()
{
    auto &cfg = liveWKCfg();
    if (!cfg)
        cfg = std::make_unique<TPXWKCfg>();
    return *cfg;
}

void SetWKCfg(std::unique_ptr<TPXWKCfg> cfg) { liveWKCfg() = std::move(cfg); }

void FreeWKCfg() { liveWKCfg().reset(); }
