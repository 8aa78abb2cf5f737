#pragma once

#include "core/WKZeit.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>

class IniFile;

// The name of the settings file in a competition folder.
QString WKCfgFileName();   // "WK.CFG"

// Save failed: nothing was stored, and the settings in memory and in the
// workstation's copy of the file are again those of the server (or of the
// file, without one). text() says so and why, in the user's words.
class WKCfgNotStored : public std::runtime_error
{
public:
    explicit WKCfgNotStored(const QString &text);
    // "Ihre Änderung ... wurde nicht gespeichert: " and why (one line).
    static WKCfgNotStored Because(const QString &why);
    // Why a store or the writing of the file failed.
    static QString ReasonOf(const std::exception &error);
    // What the user is told.
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Save wrote the file, which holds the change and is read from now on, but
// its folder could not be synced: a power cut may still bring the settings
// before back. Said as such, not as "nicht gespeichert"; what a window does
// after a failed store (keep what was typed to store again) still fits.
class WKCfgNotYetSafe : public WKCfgNotStored
{
public:
    explicit WKCfgNotYetSafe(const QString &fileName);
};

// Save refused: another workstation stored the settings since they were read.
class WKCfgChangedMeanwhile : public WKCfgNotStored
{
public:
    WKCfgChangedMeanwhile();
    // What the user is told.
    static QString text();
};

// Save's store went out to the server but its answer was lost: whether the
// server took it is not known. The settings in memory and in the
// workstation's copy are again those last read from the server, and they are
// read again as soon as the server answers.
class WKCfgNotKnownWhetherStored : public WKCfgNotStored
{
public:
    WKCfgNotKnownWhetherStored();
    // What the user is told.
    static QString text();
};

// The settings of the open competition, kept in WK.CFG in its folder
// (sections Event, SPORTident, External systems; AltClasses belongs to the
// competition data object). One instance lives from start-up to the end of
// the main window; every subsystem reads its fields through WKCfg().
//
// Two sets of defaults: SetDefaults for a competition without a file, and
// the read defaults that a key missing from an existing file takes. Both
// live once, in the key tables of WKCfg.cpp; each class's constructor fills
// its own stored settings from its table. Writing changes only the keys
// written.
class TUrWKCfg
{
public:
    TUrWKCfg();
    virtual ~TUrWKCfg();

    TUrWKCfg(const TUrWKCfg &) = delete;
    TUrWKCfg &operator=(const TUrWKCfg &) = delete;

    virtual void SetDefaults();
    // Copies WKNr and every stored setting, not FileName.
    virtual void Assign(const TUrWKCfg &other);
    virtual void ReadCfg(const IniFile &ini);
    virtual void WriteCfg(IniFile &ini);

    // FileName := folder + "/WK.CFG"; does not read the file.
    void SetFileFolder(const QString &folder);
    // No file: the defaults. No file name: the read defaults. Otherwise the
    // file is read over the current values (each missing key takes its read default).
    // With a server database its settings are read into memory, with
    // their change counter, and then copied to FileName; a copy that cannot
    // be written leaves memory the server's (CopyFailure says so).
    void Load();
    // Stores every key; nothing without a file name. With a server database
    // the server takes the new file first, in one transaction, and only then
    // is it written to FileName: the change is done when the server took it.
    // Without one, FileName is written. When another workstation stored its
    // settings since these were read: WKCfgChangedMeanwhile, and the
    // settings are read again. The server's answer lost after the store
    // went out: WKCfgNotKnownWhetherStored; until the settings are read
    // again, the next Save first asks the server what it holds. Any other
    // failure (the server away, its settings table held longer than
    // LockWaitMs, the file not writable): WKCfgNotStored, and memory is
    // again as the server had it (read again from the server after a lock,
    // when it answers at once).
    void Save();
    // How long a store or a read waits for another session's hold on the
    // server's settings: another workstation's store takes a moment, and the
    // window that stores or reads may not freeze behind a longer hold.
    static constexpr int LockWaitMs = 1000;
    // With a server database: FileName stored there as it is, in one
    // transaction (WKCfgChangedMeanwhile as Save). Nothing without one.
    void StoreFile();
    // Reads FileName alone, as Load does without a server database.
    void ReadFile();
    // With a server database: its copy of the file written to FileName (when
    // it differs; IniWriteError when it cannot be). Memory and ServerVersion
    // stay as they are: Load reads them. False when the server keeps no
    // settings for it.
    bool FetchFromServer();
    // Whether another workstation stored the settings since they were last
    // read or stored here. With a server database: its change counter (one
    // small statement). Without one: the file (a network folder's copy is
    // written by the workstation that sets the competition up).
    bool ChangedOnServer() const;

    // Run-time values.
    std::int16_t WKNr = 0; // 0 = no competition open
    QString FileName;      // empty = no competition bound
    // Client/server mode: the server database that keeps the file beside the
    // competition's tables, so every workstation reads and writes the same
    // settings; FileName is this workstation's copy. Empty: the file alone.
    QString ServerDatabase;
    qint64 ServerVersion = 0;   // the server's change counter as last read or stored; -1 not known
    // Why the workstation's copy (FileName) is older than the settings in
    // memory, which are the server's; empty while it is as the server has it.
    QString CopyFailure() const { return m_copyFailure; }

    // [Event]
    QString Name;
    QString DBVersion;
    double ZTDate; // days since 30 December 1899
    TWKZeit ZT;
    // [SPORTident]
    bool UseStart;
    bool SC6UseWeekday;
    bool SC5Use12H;
    bool UseStno;
    bool UseFinish;
    std::uint8_t FinishType;
    bool RelayMode;
    bool SIOptionsOK;

private:
    // Memory again as the server had it when last read or stored here (the
    // workstation's copy without a server), after a failed store; after a
    // lock the server's copy is fetched first when it answers.
    void takeBack(bool fetch) noexcept;
    // The server's settings into memory with their counter, then into the
    // workstation's copy. False when the server keeps none.
    bool loadFromServer();
    // The server's settings as last read or stored here into memory.
    void readKept();
    // The workstation's copy made the server's text; says once when it cannot be.
    void writeCopy(const QByteArray &bytes);
    // After a store whose answer was lost: what the server holds now decides
    // whether it was that store or none (Save goes on from there) or another
    // workstation's (read into memory, WKCfgChangedMeanwhile).
    void settleUnknownStore();
    // Stores the text against ServerVersion, the failures as Save says them.
    void storeOnServer(const QByteArray &bytes);
    // The file's text as last read or written here (without a server database).
    QByteArray m_fileSeen;
    // With a server database: its text at ServerVersion, which a store
    // writes its keys into while memory was read from it (not from the file).
    QByteArray m_serverText;
    bool m_fromServerText = false;
    QString m_copyFailure;
    // The store whose answer was lost: the counter it was made against and
    // the text it sent.
    qint64 m_unknownFrom = 0;
    QByteArray m_unknownText;
};

// Entry fees, vacancies, start numbers.
class TOLWKCfg : public TUrWKCfg
{
public:
    TOLWKCfg();
    void SetDefaults() override;
    void Assign(const TUrWKCfg &other) override;
    void ReadCfg(const IniFile &ini) override;
    void WriteCfg(IniFile &ini) override;

    static constexpr int FeeNameLength = 24;

    std::array<QString, 6> EFName;  // index 1..5
    std::array<double, 6> EFAmount{}; // index 1..5
    double RentSIPrice;
    int DefVakant;
    int StartNo1;
    std::uint8_t DrawVacant;
    bool StartNoCat;
    int LastInsertCode;
    QString InsertCodeList;
};

// Start defaults, stages, external systems. This program has exactly one
// stage: CurStage and NumStages are 1 whatever a file holds.
class TPXWKCfg : public TOLWKCfg
{
public:
    // With its defaults and no file.
    TPXWKCfg();

    void SetDefaults() override;
    void Assign(const TUrWKCfg &other) override;
    void ReadCfg(const IniFile &ini) override;
    void WriteCfg(IniFile &ini) override;

    // Zero time of the competition for all time arithmetic: stage 1.
    TWKZeit ZeroTime() const { return StZT[1]; }


    static constexpr int MaxStages = 6;

    int DefStartint;
    int DefStartboxes;
    int DefStartType;
    std::array<double, 7> StZTDate{};  // index 1..6
    std::array<TWKZeit, 7> StZT{};     // index 1..6
    std::array<QString, 7> StName;     // index 1..6
    int CurStage;
    int NumStages;
    // [External systems]
    int ChipSystem; // 0 none, 1 SportIdent
    int TimeTaking; // 0 none, 1 SportIdent, 2 ALGE, 3 MicroGate
    bool SIReadStartTime;
    bool SIReadSplitTimes;
    bool SIReadFinishTime;
};

// The live competition settings. Start-up installs them; when none is
// installed (a test), one with its defaults is made on first use.
TPXWKCfg &WKCfg();
void SetWKCfg(std::unique_ptr<TPXWKCfg> cfg);
void FreeWKCfg();
