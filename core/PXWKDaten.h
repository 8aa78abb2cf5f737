#pragma once

#include "core/OLWKDaten.h"
#include "core/WKZeit.h"

// The competition data object of this program: the competition table list and
// the defaults of participants, categories, courses and times. One instance
// lives from start-up until the main window goes.
class TPXWKDaten : public TOLWKDaten
{
public:
    // Constructs and runs the start-up sequence of the object. A session that
    // cannot start has shown its error and aborts silently.
    static std::unique_ptr<TPXWKDaten> Create(TPXAppCfg &appCfg, TPXWKCfg &wkCfg);

    void InitTableList() override;
    void AddWKRecord(int number, const QString &cfgFile, Table &table) override;
    void AfterDataUpgrade() override;
    void AfterUpgrade() override;

    // Compares the stored times with the cards after the SportIdent settings changed.
    virtual void CheckSITimes(int stage);
    // Recomputes start, finish and run time of every participant of the open
    // competition from its punches; the number of participants changed.
    int RecalcTimes(int stage);
    // Recomputes the times and stores the places of every category.
    int CalcPlacings(Table &kat, Table &teiln, int stages);
    TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat);

    void InitKatRecord(Table &table) override;
    void InitTeilnRecord(Table &table) override;
    virtual void InitTeilnZeitRecord(Table &table);
    virtual void InitBahnenRecord(Table &table);
    virtual void InitBahnTeilRecord(Table &table);
    virtual void InitBahnPostenRecord(Table &table);
    void InitFinishLogRecord(Table &table);

    // Appends a reserve participant (category 11000) and returns its IdNr.
    virtual int AddReserveTeiln(Table &teiln);

protected:
    using TOLWKDaten::TOLWKDaten;
};

// The live competition data object. Start-up installs it; when none is
// installed (a test), one is made on AppCfg() and WKCfg() on first use.
TPXWKDaten &WKDaten();
bool HasWKDaten();
void SetWKDaten(std::unique_ptr<TPXWKDaten> data);
void FreeWKDaten();
