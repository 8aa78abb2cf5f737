#pragma once

#include "devices/SIV3Driv.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

// Reads a readout station's identity, its current setting and the cards in
// its backup memory through the station driver, one exchange after the
// other as the driver's signals arrive (no call waits). The cards wait in
// the driver, oldest first, for the window to take them (TakeCards). The
// station can also be switched off.
class TStationMemoryRead : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Read, ModeNotAllowed, Failed };

    TStationMemoryRead(TSIV3Treiber &driver, QSet<int> allowedModes, QObject *parent = nullptr);

    // Sets the station's communication mode ('M' direct, 'S' master), reads
    // block 0 and the current setting and, when the station's mode is
    // allowed, the backup memory. Ignored while a read or a switch-off runs.
    void Start(char communicationMode);
    // Sets the communication mode and switches the station off.
    void SwitchOff(char communicationMode);
    bool Busy() const { return m_step != Step::Idle; }

    // The station as read by the last Start (zero-filled before it).
    const TPostenDaten &Station() const { return m_station; }
    // The record count the backup pointer gives.
    int MaxRecords() const { return m_max; }
    int RecordsRead() const { return int(m_records.size()); }

signals:
    // Block 0 and the current setting (entry 1) are known.
    void StationRead(const TPostenDaten &station);
    void MaxRecordsRead(int max);
    // After each record of the memory.
    void RecordRead(int count);
    // The read ended; with Read the cards wait in the driver.
    void Finished(TStationMemoryRead::Outcome outcome);
    void SwitchedOff(bool ok);

private:
    enum class Step { Idle, Mode, Info, Setting, Count, Records, OffMode, Off };

    void modeSet(bool ok);
    void systemDataRead(bool ok, int block, const TPostenDaten &record);
    void countRead(bool ok, int count);
    void recordRead(bool ok, bool finished, quint16 address, const QByteArray &record);
    void finish(Outcome outcome);

    TSIV3Treiber &m_driver;
    QSet<int> m_allowed;
    Step m_step = Step::Idle;
    TPostenDaten m_station;
    int m_max = 0;
    QList<QByteArray> m_records;
};
