#pragma once

#include "core/SICardPunches.h"
#include "core/WKZeit.h"
#include "devices/SIV3Driv.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

class TControlCardList;

// One column of a line of the station dialog's card list: the text is drawn
// right-aligned between left and right.
struct TStationLineColumn
{
    int left = 0;
    int right = 0;
    QString text;
};

// The columns of a list line in an item width: u = width / 29, the columns
// run from u to 6u, 7u to 15u, 16u to 18u and 19u to 28u. The fields before
// the first three tabs fill the first columns in order; what follows the last
// of them, trimmed, goes to the fourth. A card line "n, start number, card
// number" thus puts the card number into the wide fourth column.
std::array<TStationLineColumn, 4> StationLineColumns(int itemWidth, const QString &line);

// How the cards of a station turn into card records (the competition's zero
// time and date, its time format, the card settings).
struct TStationCardSettings
{
    TWKZeit zeroTime = 0;
    QDate zeroDate;
    int timeFormat = 0;
    bool clockTime = false;
    TSICardSettings card;
};

// The list of a station's cards: one line per valid card, "n<tab>start
// number<tab>card number" (numbers empty when 0 or below), the faulty cards
// only counted, and the punches of each card for the trace. A card that
// cannot be made into a record is left out.
struct TStationCardLines
{
    QStringList lines;
    int faulty = 0;
    QStringList trace;
};
TStationCardLines StationCardLines(const TControlCardList &cards, const TStationCardSettings &settings);

// Reads a readout station's identity, its current setting and the cards in
// its backup memory through the station driver, one exchange after the
// other as the driver's signals arrive (no call waits). The cards end up in
// the driver's CardList, oldest first. The station can also be switched off.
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
    // The read ended; with Read the cards are in the driver's CardList.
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
