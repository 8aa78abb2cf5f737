#pragma once

#include "devices/TimeDriv.h"

// The MicroGate REI2 time records: 52 bytes from DLE to CR LF. Positions in the
// comments are 1-based, as the device's manual counts them.
namespace REI {
constexpr char DLE = 0x10;
constexpr char DC2 = 0x12;
constexpr int TimeRecordLength = 52;
constexpr int StatusRecordLength = 20;

// Tenths of the day from the ten time characters (positions 31-40): hours,
// minutes, seconds and tenths must be numbers and a time of day; otherwise
// WKZeitNone.
qint32 TimeToTenths(const QByteArray &text);
// The ten time characters of a time; ten blanks for no time, so that a
// record without a time reads back without one.
QByteArray FormatTime(qint32 time);
// A time record as the program builds it for a hand-entered time: 'X' at
// position 2; kind 1 start, any other finish on the channel (-1: none).
QByteArray BuildTimeRecord(quint8 kind, qint32 bib, qint32 time, qint32 channel);
// A 52-byte time record: its time, or Ignored when position 30 is not '0'.
TTimeParse ParseTimeRecord(const QByteArray &record, TTimeOnlineStempel &time);
} // namespace REI

// The driver of the MicroGate REI2: DLE time records and DC2 status records,
// which are cut but not understood.
class TREITreiber : public TTimeTreiber
{
    Q_OBJECT
public:
    explicit TREITreiber(QObject *owner = nullptr);

    void InjectRecord(quint8 kind, qint32 bib, qint32 time) override;

protected:
    bool ExtractRecord(int &position, QByteArray &record) override;
    bool IsRecordStart(quint8 byte) override;
    int FixedRecordLength(quint8 byte) override;
    bool IsValidRecord(const QByteArray &record) override;
    void ParseRecord(const QByteArray &record) override;
};
