#pragma once

#include "devices/SIV3ReadDriv.h"

#include <QString>

#include <array>

// What a station tells about itself: identity and hardware from system-data
// block 0, one setting entry per block 5 to 14 (entry n from block 14 - n;
// entry 1 is the current one). The caller owns it and starts from a zeroed one.
struct TPostenDaten
{
    struct Entry
    {
        bool Training = false;
        quint8 Mode = 0;
        quint8 CodeNumber = 0;
        bool AutoSend = false;
    };

    quint32 SerialNumber = 0;
    quint32 CPUNumber = 0;
    QString SoftwareText;
    TSIDateTime ProductionDate = 0;
    bool HardwareInfo = false;
    bool HasExtTimer = false;
    bool HasRFModule = false;
    bool HasRTClock = false;
    quint8 BoardVersion = 0;
    quint8 MemoryKB = 0;
    quint8 StationFunction = 0;
    std::array<Entry, 10> Entries{};
};
Q_DECLARE_METATYPE(TPostenDaten)

// The reader driver that also reads the station's system data and switches
// the station off. Results come as signals; the record read into is handed
// back filled.
class TSIV3Treiber : public TSIV3LeseTreiber
{
    Q_OBJECT
public:
    explicit TSIV3Treiber(QObject *parent = nullptr);

    static TSICommandLengths StationCommandLengths();

    // Block 0: identity and hardware.
    void ReadStationInfo(const TPostenDaten &record);
    // Entry n from block 14 - n; the windows ask for entry 1.
    void ReadSystemBlock(int n, const TPostenDaten &record);
    void ReadSystemData(int block, const TPostenDaten &record);
    void SwitchOffStation();

    // Decodes d1 to d14 of a block into the record; block 0 also sets SoftwareVersion.
    void DecodeSystemBlock(int block, const QByteArray &data, TPostenDaten &record);
    static QString StationFunctionText(int function, char communicationMode);

    static constexpr int kBlockTries = 3;

signals:
    void SystemDataRead(bool ok, int block, const TPostenDaten &record);
    void StationSwitchedOff(bool ok);
};

// Reads one system-data block with up to three tries.
class TSISystemDataRead : public TSIExchange
{
    Q_OBJECT
public:
    TSISystemDataRead(TSIV3Treiber &driver, int block);
    bool Offer(const QByteArray &message) override;
    // d1 to d14 of the block, once it succeeded.
    const QByteArray &Data() const { return m_data; }
    bool Exhausted() const { return m_exhausted; }

protected:
    void Begin() override;
    void TimedOut() override;

private:
    void Ask();
    void Retry();

    TSIV3Treiber &m_station;
    int m_block;
    int m_tries = 0;
    bool m_exhausted = false;
    QByteArray m_data;
};
