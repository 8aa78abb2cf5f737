#pragma once

#include "core/ReservePlaces.h"
#include "core/UrWKDaten.h"


// The archive part of the competition data object: archive table list, data
// migrations of an upgrade, defaults of clubs, addresses and lost cards, the
// copy of a club from the archive and the reserve category.
class TOLWKDaten : public TUrWKDaten
{
public:
    // Category number of the reserve places for cards without owner.
    static constexpr int ReserveKatNr = ReservePlace::KatNr;

    void InitCatTypeNames() override;
    void InitArchiveTableList() override;
    void UpgradeTableData(Table &table) override;
    void UpgradeArchiveTableData(Table &table, TWarteBox *box) override;

    virtual void UpgradeSITeilnData(Table &table);
    virtual void UpgradeSIPunchData(Table &table);
    // A pre-V100 time value moved into the range above the no-time value.
    static void UpgradeTimeField(Table &table, const QString &fieldName);
    void SplitArchiveNames(Table &table);

    // --- new-record defaults (the record is in insert or edit state) ---
    virtual void InitClubRecord(Table &table);
    virtual void InitAdressRecord(Table &table);
    virtual void InitKatRecord(Table &table);
    virtual void InitTeilnRecord(Table &table);
    virtual void InitControlDescRecord(Table &table);
    virtual void InitControlRecord(Table &table);
    virtual void InitSILostRecord(Table &table);
    virtual void InitSIStationRecord(Table &table);
    virtual void InitSIPunchRecord(Table &table);

    // --- archive services ---
    // The competition club number for an archive club, copying club and
    // addresses when the competition lacks it; -10 when the archive has no
    // such club or the copy failed.
    virtual int AddClubFromArchive(int archiveClubNr, Table &club, Table &arAdress, Table &arClub, Table &adress);
    // Appends the archive club arClub stands on, with its addresses.
    void CopyClubFromArchive(Table &club, Table &adress, Table &arAdress, Table &arClub);
    virtual void EnsureReserveCategory(Table &kat);

protected:
    using TUrWKDaten::TUrWKDaten;
};

// The translated name of a SportIdent station mode.
QString SIStationModeText(int mode);
QString SIModeText(bool training);
// Asks for the first start number: the number on OK, -1 on cancel.
int AskFirstStartNo(int initial);
