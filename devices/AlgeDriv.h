#pragma once

#include "devices/TimeDriv.h"

// The ALGE timers' time lines, by device type: 0 "ALGE Tdc8000, Timy" (27
// bytes with start number and channel), 1 "ALGE S4" (22 bytes, channel), 2
// "ALGE S3" (20 bytes, time only). Each line ends with CR; any other type
// value is read as type 0.
namespace ALGE {
constexpr char CR = '\r';

// The length of a time line of the type, CR included.
int RecordLength(int deviceType);
// A byte that starts a time line of the type.
bool IsTimeStart(int deviceType, char byte);

// Tenths of the day from a time text of 11 to 13 characters (hours 1-2,
// minutes 4-5, seconds 7-8, each two digits; tenths at 10, a non-digit
// tenth counting as 0); WKZeitNone when it is not a time of day.
qint32 TimeToTenths(const QByteArray &text);
// hh:mm:ss.ffff with the fraction cut to its first three digits for type 1
// and two for type 2; blanks in every digit place for no time, so that a
// line without a time reads back without one.
QByteArray FormatTime(qint32 time, int deviceType);
// A time line of the type for a hand-entered time (kind 1 start, else finish).
QByteArray BuildRecord(int deviceType, quint8 kind, qint32 bib, qint32 time);
// A time line of the type (starting with ' ', '?' or 'm'). A line whose
// blanks and marks are not in their places, or whose time text is neither a
// time of day nor blank, is a read error.
TTimeParse ParseTimeRecord(int deviceType, const QByteArray &record, TTimeOnlineStempel &time);
} // namespace ALGE

// The driver of ALGE timers. Its device name is the base's "Time taking
// driver", so its port settings and its device type live in that INI section.
class TAlgeTreiber : public TTimeTreiber
{
    Q_OBJECT
public:
    explicit TAlgeTreiber(QObject *owner = nullptr);

    quint8 DeviceType = 0;

    void InjectRecord(quint8 kind, qint32 bib, qint32 time) override;
    void LoadDeviceSettings() override;
    void SaveDeviceSettings() override;

protected:
    bool ExtractRecord(int &position, QByteArray &record) override;
    bool IsRecordStart(quint8 byte) override;
    int FixedRecordLength(quint8 byte) override;
    bool IsVariableLength(quint8 byte) override;
    int VariableRecordLength(quint8 byte, int position) override;
    bool IsValidRecord(const QByteArray &record) override;
    void ParseRecord(const QByteArray &record) override;

private:
    QString iniName() const;
};
