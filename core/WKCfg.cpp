#include "core/WKCfg.h"

#include "core/CfgKeys.h"
#include "core/MLTranslator.h"
#include "core/ProgramVersion.h"
#include "core/TableHelpers.h"
#include "core/WKFiles.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/LockWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace {

const QString Event = QStringLiteral("Event");
const QString SPORTident = QStringLiteral("SPORTident");
const QString External = QStringLiteral("External systems");

QString newName() { return MLTranslate(QStringLiteral("Neuer Wettkampf")); }
QString feeName() { return MLTranslate(QStringLiteral("Gebühr Nr.")); }
QString stageName() { return MLTranslate(QStringLiteral("Etappe")); }

std::unique_ptr<TPXWKCfg> &liveWKCfg()
{
    static std::unique_ptr<TPXWKCfg> cfg;
    return cfg;
}

} // namespace

TUrWKCfg::~TUrWKCfg() = default;

namespace {
// The keys of every competition file, in the order they are written.
const std::vector<TCfgKey<TUrWKCfg>> &urKeys()
{
    using C = TUrWKCfg;
    static const std::vector<TCfgKey<C>> keys = {
        CfgKey(Event, "Name", &C::Name, newName),
        CfgKey(Event, "DBVersion", &C::DBVersion, CurrentDBVersion),
        CfgKey(Event, "ZTDate", &C::ZTDate, 0),
        CfgKey(Event, "ZT", &C::ZT, WKZeitNone),
        CfgKey(SPORTident, "UseStart", &C::UseStart, false),
        CfgKey(SPORTident, "SC6UseWeekday", &C::SC6UseWeekday, false),
        CfgKey(SPORTident, "SC5Use12H", &C::SC5Use12H, false),
        CfgKey(SPORTident, "UseStno", &C::UseStno, false),
        // This program never takes the finish punch of a card: whatever a
        // file holds reads as false, and the key is written as stored.
        [] {
            TCfgKey<C> k = CfgKey(SPORTident, "UseFinish", &C::UseFinish, false);
            k.read = [](C &c, const IniFile &) { c.UseFinish = false; };
            return k;
        }(),
        CfgKey(SPORTident, "FinishType", &C::FinishType, 0),
        CfgKey(SPORTident, "RelayMode", &C::RelayMode, true),
        CfgKey(SPORTident, "SIOptionsOK", &C::SIOptionsOK, false),
    };
    return keys;
}
} // namespace

TUrWKCfg::TUrWKCfg() { CfgSetDefaults(urKeys(), *this); }

void TUrWKCfg::SetDefaults() { CfgSetDefaults(urKeys(), *this); }

void TUrWKCfg::Assign(const TUrWKCfg &other)
{
    WKNr = other.WKNr;
    CfgCopy(urKeys(), *this, other);
}

void TUrWKCfg::ReadCfg(const IniFile &ini) { CfgRead(urKeys(), *this, ini); }

void TUrWKCfg::WriteCfg(IniFile &ini) { CfgWrite(urKeys(), *this, ini); }

QString WKCfgFileName() { return QStringLiteral("WK.CFG"); }

WKCfgNotStored::WKCfgNotStored(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}

WKCfgNotStored WKCfgNotStored::Because(const QString &why)
{
    return WKCfgNotStored(MLTranslate(QStringLiteral("Ihre Änderung der Einstellungen wurde nicht gespeichert"))
                          + QStringLiteral(": ") + why + QLatin1Char('.'));
}

QString WKCfgNotStored::ReasonOf(const std::exception &error)
{
    if (const auto *file = dynamic_cast<const IniWriteError *>(&error))
        return MLTranslate(QStringLiteral("die Datei %1 kann nicht geschrieben werden – Schreibrecht und Platz "
                                          "auf dem Datenträger prüfen"))
            .arg(QDir::toNativeSeparators(file->fileName));
    // Another session's hold comes free by itself, but nothing tries again
    // for the user.
    if (IsLockFailure(error))
        return MLTranslate(QStringLiteral("die Einstellungen werden gerade an einem anderen Arbeitsplatz "
                                          "gespeichert – bitte nochmals versuchen"));
    return WriteFailureReason(error);
}

WKCfgNotYetSafe::WKCfgNotYetSafe(const QString &fileName)
    : WKCfgNotStored(MLTranslate(QStringLiteral("Ihre Änderung der Einstellungen steht in der Datei %1 und gilt, "
                                                "ist aber noch nicht sicher auf dem Datenträger: ein Stromausfall "
                                                "jetzt kann die vorigen Einstellungen zurückbringen. Datenträger "
                                                "prüfen und nochmals speichern."))
                         .arg(QDir::toNativeSeparators(fileName)))
{
}

WKCfgChangedMeanwhile::WKCfgChangedMeanwhile() : WKCfgNotStored(text()) {}

WKCfgNotKnownWhetherStored::WKCfgNotKnownWhetherStored() : WKCfgNotStored(text()) {}

QString WKCfgNotKnownWhetherStored::text()
{
    return MLTranslate(QStringLiteral("Ob Ihre Änderung der Einstellungen gespeichert wurde, ist nicht bekannt: "
                                      "der Server hat nach dem Speichern nicht mehr geantwortet. Die Einstellungen "
                                      "werden neu gelesen, sobald der Server wieder antwortet."));
}

QString WKCfgChangedMeanwhile::text()
{
    return MLTranslate(QStringLiteral("Die Einstellungen dieses Wettkampfes wurden inzwischen an einem anderen "
                                      "Arbeitsplatz geändert. Ihre Änderung wurde nicht gespeichert; die "
                                      "Einstellungen werden jetzt neu gelesen."));
}

void TUrWKCfg::SetFileFolder(const QString &folder)
{
    FileName = folder + QLatin1Char('/') + WKCfgFileName();
    m_fromServerText = false;
    m_copyFailure.clear();
}

namespace {
struct ServerCopy
{
    qint64 version = 0;
    QByteArray text;
};

// The server's settings file of the database with its change counter;
// nothing when it keeps none.
std::optional<ServerCopy> readServerSettings(const QString &database)
{
    Database &db = Database::open(database);
    Database::StoredFiles stored;
    {
        // Read in a transaction: only there does a server session wait no
        // longer for a hold on the settings than the patience allows.
        const LockWaitLimit patience(TUrWKCfg::LockWaitMs);
        Transaction read(db);
        stored = db.storedFiles();
        read.commit();
    }
    const auto it = stored.files.constFind(WKCfgFileName());
    if (it == stored.files.cend())
        return std::nullopt;
    return ServerCopy{stored.version, *it};
}
} // namespace

void TUrWKCfg::Load()
{
    if (!FileName.isEmpty() && !ServerDatabase.isEmpty() && loadFromServer())
        return;
    ReadFile();
}

bool TUrWKCfg::loadFromServer()
{
    const std::optional<ServerCopy> stored = readServerSettings(ServerDatabase);
    if (!stored)
        return false;
    // Memory first: whatever becomes of the workstation's copy, this
    // workstation works with the settings every other one has.
    ReadCfg(IniFile(FileName, stored->text));
    ServerVersion = stored->version;
    m_serverText = stored->text;
    m_fromServerText = true;
    m_unknownText.clear();
    writeCopy(stored->text);
    return true;
}

void TUrWKCfg::readKept()
{
    if (m_fromServerText)
        ReadCfg(IniFile(FileName, m_serverText));
    else
        ReadFile();
}

void TUrWKCfg::writeCopy(const QByteArray &bytes)
{
    if (WriteFileCopy(FileName, bytes)) {
        m_copyFailure.clear();
        return;
    }
    if (m_copyFailure.isEmpty())
        qWarning("Settings file %s could not be written; the server's settings are used", qPrintable(FileName));
    m_copyFailure = MLTranslate(QStringLiteral("Es gelten die Einstellungen des Servers, aber die Datei %1 dieses "
                                               "Arbeitsplatzes kann nicht geschrieben werden – Schreibrecht und Platz "
                                               "auf dem Datenträger prüfen"))
                        .arg(QDir::toNativeSeparators(FileName));
}

void TUrWKCfg::ReadFile()
{
    m_fromServerText = false;
    if (FileName.isEmpty()) {
        SetDefaults();
        ReadCfg(IniFile(QString()));
        return;
    }
    if (!QFileInfo(FileName).isFile()) {
        m_fileSeen.clear();
        SetDefaults();
        return;
    }
    const IniFile ini(FileName);
    m_fileSeen = ini.Text();
    ReadCfg(ini);
}

bool TUrWKCfg::FetchFromServer()
{
    if (FileName.isEmpty() || ServerDatabase.isEmpty())
        return false;
    const std::optional<ServerCopy> stored = readServerSettings(ServerDatabase);
    if (!stored)
        return false;
    if (!WriteFileCopy(FileName, stored->text))
        throw IniWriteError(FileName);
    return true;
}

bool TUrWKCfg::ChangedOnServer() const
{
    if (FileName.isEmpty())
        return false;
    if (ServerDatabase.isEmpty())
        return QFileInfo(FileName).isFile() && IniFile(FileName).Text() != m_fileSeen;
    return Database::open(ServerDatabase).storedFilesVersion() != ServerVersion;
}

void TUrWKCfg::takeBack(bool fetch) noexcept
{
    try {
        if (fetch)
            Load();
        else
            readKept();
    } catch (const std::exception &) {
        try {
            readKept();
        } catch (const std::exception &) {
            // Read at the next look.
        }
    }
}

void TUrWKCfg::storeOnServer(const QByteArray &bytes)
{
    Database &db = Database::open(ServerDatabase);
    qint64 version = 0;
    bool stored = false;
    bool committing = false;
    try {
        // The store's own transaction is held here, so that a failure of
        // its COMMIT is told from one before it.
        Transaction tr(db);
        stored = db.storeFiles({{WKCfgFileName(), bytes}}, ServerVersion, &version);
        committing = true;
        tr.commit();
    } catch (const std::exception &e) {
        if (committing && stored && (IsNotKnown(e) || IsDataAway(e))) {
            // The COMMIT went out and no answer came (given up or lost): the
            // server may hold it or not. Memory stays as the server had it before, and no
            // store goes out against a counter that may be gone.
            m_unknownFrom = ServerVersion;
            m_unknownText = bytes;
            ServerVersion = -1;
            takeBack(false);
            throw WKCfgNotKnownWhetherStored();
        }
        // Whoever holds the settings stores them: read again when the server
        // answers at once. An absent server is not asked a second time.
        takeBack(IsLockFailure(e));
        throw WKCfgNotStored::Because(WKCfgNotStored::ReasonOf(e));
    }
    if (!stored) {
        takeBack(true);
        throw WKCfgChangedMeanwhile();
    }
    ServerVersion = version;
    m_serverText = bytes;
    m_fromServerText = true;
    // The server took it; a copy that cannot be written is written again
    // at the next read from the server.
    writeCopy(bytes);
}

void TUrWKCfg::settleUnknownStore()
{
    std::optional<ServerCopy> now;
    try {
        now = readServerSettings(ServerDatabase);
    } catch (const std::exception &e) {
        takeBack(false);
        throw WKCfgNotStored::Because(WKCfgNotStored::ReasonOf(e));
    }
    if (now && (now->version == m_unknownFrom || now->text == m_unknownText)) {
        // Nothing stored since, or the lost store itself: the change in
        // memory goes out against what the server holds now.
        ServerVersion = now->version;
        m_serverText = now->text;
        m_fromServerText = true;
        m_unknownText.clear();
        return;
    }
    // Another workstation stored meanwhile.
    takeBack(true);
    throw WKCfgChangedMeanwhile();
}

void TUrWKCfg::Save()
{
    if (FileName.isEmpty())
        return;
    if (ServerDatabase.isEmpty()) {
        IniFile ini(FileName);
        WriteCfg(ini);
        // Settings stored as they were may still wait for the sync of their
        // folder (an earlier store's failed): said stored only once it is done.
        const bool unchanged = !ini.Modified();
        PlaceResult placed = ini.UpdateFile();
        if (unchanged)
            placed.synced = SyncFolder(QFileInfo(FileName).absolutePath());
        if (!placed) {
            ini.DiscardChanges();
            takeBack(false);
            if (placed.notYetSafe())
                throw WKCfgNotYetSafe(FileName);
            throw WKCfgNotStored::Because(WKCfgNotStored::ReasonOf(IniWriteError(FileName)));
        }
        m_fileSeen = ini.Text();
        return;
    }
    const LockWaitLimit patience(LockWaitMs);
    if (ServerVersion < 0)
        settleUnknownStore();
    // The server first: until it took the change, the workstation's copy
    // keeps what the server has. The keys go into the text memory was read
    // from: the server's, also when the workstation's copy is older.
    IniFile text(FileName, m_fromServerText ? m_serverText : IniFile(FileName).Text());
    WriteCfg(text);
    const QByteArray bytes = text.Text();
    text.DiscardChanges();
    storeOnServer(bytes);
}

void TUrWKCfg::StoreFile()
{
    if (FileName.isEmpty() || ServerDatabase.isEmpty())
        return;
    // A copy older than the counter would carry old settings over newer ones.
    if (!m_copyFailure.isEmpty())
        throw WKCfgNotStored::Because(WKCfgNotStored::ReasonOf(IniWriteError(FileName)));
    QFile written(FileName);
    if (!written.open(QIODevice::ReadOnly))
        throw IniWriteError(FileName);
    const QByteArray bytes = written.readAll();
    const LockWaitLimit patience(LockWaitMs);
    if (ServerVersion < 0)
        settleUnknownStore();
    storeOnServer(bytes);
}

namespace {
const std::vector<TCfgKey<TOLWKCfg>> &olKeys()
{
    using C = TOLWKCfg;
    // A file without a fee name gives the name without the blank a new competition has.
    static const std::vector<TCfgKey<C>> keys = {
        [] {
            TCfgKey<C> k = CfgKeyRow(Event, "EFName", 5, &C::EFName, [](int i) { return feeName() + QLatin1Char(' ') + QString::number(i); },
                                     [](int i) { return feeName() + QString::number(i); });
            k.read = [read = k.read](C &c, const IniFile &ini) {
                read(c, ini);
                for (int i = 1; i <= 5; ++i)
                    c.EFName[size_t(i)] = c.EFName[size_t(i)].left(C::FeeNameLength);
            };
            return k;
        }(),
        // Amounts written on a computer with another decimal separator still
        // read: both "." and "," are taken, and a value that still cannot be
        // read takes its default instead of ending the read with the keys after it unread.
        CfgKeyRow(Event, "EFAmount", 5, &C::EFAmount, 0.0),
        CfgKey(Event, "RentSIPrice", &C::RentSIPrice, 0),
        CfgKey(Event, "DefVakant", &C::DefVakant, 10),
        CfgKey(Event, "StartNo1", &C::StartNo1, 0),
        CfgKey(Event, "DrawVacant", &C::DrawVacant, 0),
        CfgKey(Event, "StartNoCat", &C::StartNoCat, true),
        CfgKey(Event, "LastInsertCode", &C::LastInsertCode, -1),
        CfgKey(Event, "InsertCodeList", &C::InsertCodeList, QString()),
    };
    return keys;
}
} // namespace

TOLWKCfg::TOLWKCfg() { CfgSetDefaults(olKeys(), *this); }

void TOLWKCfg::SetDefaults()
{
    TUrWKCfg::SetDefaults();
    CfgSetDefaults(olKeys(), *this);
}

void TOLWKCfg::Assign(const TUrWKCfg &other)
{
    TUrWKCfg::Assign(other);
    if (const auto *o = dynamic_cast<const TOLWKCfg *>(&other))
        CfgCopy(olKeys(), *this, *o);
}

void TOLWKCfg::ReadCfg(const IniFile &ini)
{
    TUrWKCfg::ReadCfg(ini);
    CfgRead(olKeys(), *this, ini);
}

void TOLWKCfg::WriteCfg(IniFile &ini)
{
    TUrWKCfg::WriteCfg(ini);
    CfgWrite(olKeys(), *this, ini);
}

namespace {
const std::vector<TCfgKey<TPXWKCfg>> &pxKeys()
{
    using C = TPXWKCfg;
    const auto writtenOnly = [](TCfgKey<C> k) {
        k.read = nullptr;
        return k;
    };
    static const std::vector<TCfgKey<C>> keys = {
        CfgKey(Event, "DefStartint", &C::DefStartint, 300),
        CfgKey(Event, "DefStartboxes", &C::DefStartboxes, 6),
        CfgKey(Event, "DefStartType", &C::DefStartType, 0),
        CfgKeyRow(Event, "StZTDate", C::MaxStages, &C::StZTDate, 0.0),
        CfgKeyRow(Event, "StZT", C::MaxStages, &C::StZT, WKZeitNone),
        CfgKeyRow(Event, "StName", C::MaxStages, &C::StName,
                  [](int i) { return stageName() + QLatin1Char(' ') + QString::number(i); },
                  [](int i) { return stageName() + QString::number(i); }),
        // One stage only: whatever a file written by a multi-stage product says.
        writtenOnly(CfgKey(Event, "CurStage", &C::CurStage, 1)),
        writtenOnly(CfgKey(Event, "NumStages", &C::NumStages, 1)),
        CfgKey(External, "ChipSystem", &C::ChipSystem, 0),
        CfgKey(External, "TimeTaking", &C::TimeTaking, 0),
        CfgKey(External, "SIReadStartTime", &C::SIReadStartTime, false),
        CfgKey(External, "SIReadSplitTimes", &C::SIReadSplitTimes, true),
        CfgKey(External, "SIReadFinishTime", &C::SIReadFinishTime, false),
    };
    return keys;
}
} // namespace

TPXWKCfg::TPXWKCfg() { CfgSetDefaults(pxKeys(), *this); }

void TPXWKCfg::SetDefaults()
{
    TOLWKCfg::SetDefaults();
    CfgSetDefaults(pxKeys(), *this);
}

void TPXWKCfg::Assign(const TUrWKCfg &other)
{
    TOLWKCfg::Assign(other);
    if (const auto *o = dynamic_cast<const TPXWKCfg *>(&other))
        CfgCopy(pxKeys(), *this, *o);
}

void TPXWKCfg::ReadCfg(const IniFile &ini)
{
    TOLWKCfg::ReadCfg(ini);
    CfgRead(pxKeys(), *this, ini);
    CurStage = 1;
    NumStages = 1;
    // Files of older versions keep the zero time only in ZT.
    if (StZT[1] == WKZeitNone)
        StZT[1] = ZT;
}

void TPXWKCfg::WriteCfg(IniFile &ini)
{
    TOLWKCfg::WriteCfg(ini);
    CfgWrite(pxKeys(), *this, ini);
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
