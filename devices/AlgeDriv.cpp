#include "devices/AlgeDriv.h"

#include "devices/TimeRecordText.h"
#include "platform/AppDir.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"

#include <algorithm>

using TimeRecordText::Number;

namespace ALGE {

int RecordLength(int deviceType)
{
    switch (deviceType) {
    case 1: return 22;
    case 2: return 20;
    default: return 27;
    }
}

bool IsTimeStart(int deviceType, char byte)
{
    if (deviceType == 1 || deviceType == 2)
        return byte == ' ';
    return byte == ' ' || byte == '?' || byte == 'm';
}

namespace {
// A field of exactly two digits at the position; none for anything else, a
// leading blank too: a line that lost a byte shifts a blank or a separator
// into the field, and " 0" must not read as hour 0.
std::optional<int> twoDigits(const QByteArray &text, int at)
{
    const char high = text.at(at);
    const char low = text.at(at + 1);
    if (high < '0' || high > '9' || low < '0' || low > '9')
        return std::nullopt;
    return (high - '0') * 10 + (low - '0');
}

// The time text of a record without a time: blanks wherever a digit stands.
bool isBlankTime(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (i != 2 && i != 5 && i != 8 && text.at(i) != ' ')
            return false;
    return true;
}

// Bytes of the record that are blanks in every line of the device.
bool blanksAt(const QByteArray &record, int first, int last)
{
    for (int i = first; i <= last; ++i)
        if (record.at(i) != ' ')
            return false;
    return true;
}

// The time of a record's time text: a time of day, or none for the blank
// text; anything else comes from a damaged line and is a read error, never a
// time without a time.
TTimeParse takeTime(const QByteArray &text, TTimeOnlineStempel &time)
{
    if (isBlankTime(text)) {
        time.Time = WKZeitNone;
        return TTimeParse::Time;
    }
    time.Time = TimeToTenths(text);
    return time.Time == WKZeitNone ? TTimeParse::ReadError : TTimeParse::Time;
}
} // namespace

qint32 TimeToTenths(const QByteArray &text)
{
    if (text.size() < 11 || text.size() > 13)
        return WKZeitNone;
    const char tenth = text.at(9);
    return TimeRecordText::TimeOfDay(twoDigits(text, 0), twoDigits(text, 3), twoDigits(text, 6),
                                     tenth >= '0' && tenth <= '9' ? tenth - '0' : 0);
}

QByteArray FormatTime(qint32 time, int deviceType)
{
    const int fraction = deviceType == 1 ? 3 : deviceType == 2 ? 2 : 4;
    if (time < 0 || time >= WKZeitDay)
        return "  :  :  ." + QByteArray(fraction, ' ');
    const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    return two(time / 36000) + ':' + two(time / 600 % 60) + ':' + two(time / 10 % 60) + '.'
           + QByteArray::number(time % 10 * 1000).rightJustified(4, '0').left(fraction);
}

QByteArray BuildRecord(int deviceType, quint8 kind, qint32 bib, qint32 time)
{
    QByteArray record;
    switch (deviceType) {
    case 1:
        record = "     K0";
        record += kind == 1 ? '0' : '1';
        record += ' ';
        break;
    case 2:
        record = QByteArray(8, ' ');
        break;
    default:
        record = " " + TimeRecordText::Digits(bib, 4) + (kind == 1 ? " C0  " : " C1  ");
        break;
    }
    record += FormatTime(time, deviceType);
    if (deviceType != 1 && deviceType != 2)
        record += " GR";
    record += CR;
    return record;
}

namespace {
// The channel digit: 0 is the start channel, any other (or no digit) a finish.
quint8 kindOf(char channel)
{
    return channel == '0' ? 1 : 2;
}
} // namespace

TTimeParse ParseTimeRecord(int deviceType, const QByteArray &record, TTimeOnlineStempel &time)
{
    time.Bib = -1;
    time.Channel = -1;
    // Besides its length, a line must have its blanks and marks where the
    // device puts them: a line that gained or lost a byte and was cut at
    // its CR has them shifted.
    switch (deviceType) {
    case 1:
        if (record.size() != 22 || !blanksAt(record, 0, 4) || record.at(5) != 'K' || record.at(8) != ' ')
            return TTimeParse::ReadError;
        time.Kind = kindOf(record.at(7));
        return takeTime(record.mid(9, 12), time);
    case 2:
        if (record.size() != 20 || !blanksAt(record, 0, 7))
            return TTimeParse::ReadError;
        time.Kind = 2;
        return takeTime(record.mid(8, 11), time);
    default:
        if (record.size() != 27 || !IsTimeStart(0, record.at(0)) || record.at(5) != ' ' || record.at(6) != 'C'
            || !blanksAt(record, 8, 9) || record.mid(23, 3) != " GR")
            return TTimeParse::ReadError;
        if (record.at(0) != '?' && record.at(0) != 'm') {
            // Four digits, or no start number at all. Digits mixed with
            // blanks come from a line that lost a digit and was joined to
            // the one before: the number would be another runner's.
            const QByteArray field = record.mid(1, 4);
            const qsizetype digits = std::count_if(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (digits > 0 && digits < 4)
                return TTimeParse::ReadError;
            const std::optional<int> bib = Number(field);
            time.Bib = bib && *bib > 0 ? *bib : -1;
        }
        time.Kind = kindOf(record.at(7));
        return takeTime(record.mid(10, 13), time);
    }
}

} // namespace ALGE

TAlgeTreiber::TAlgeTreiber(QObject *owner)
    : TTimeTreiber(owner)
{
    TraceCaption = QStringLiteral("Debug Fenster ALGE");
    LEDHint = QStringLiteral("Status von ALGE-Timing");
    LoadDeviceSettings();
}

QString TAlgeTreiber::iniName() const
{
    return ComPort->IniName.isEmpty() ? AppFile(ProgramBaseName() + QStringLiteral(".ini")) : ComPort->IniName;
}

void TAlgeTreiber::LoadDeviceSettings()
{
    const IniFile ini(iniName());
    DeviceType = quint8(ini.ReadInteger(DeviceName, QStringLiteral("Type"), 0));
}

void TAlgeTreiber::SaveDeviceSettings()
{
    IniFile ini(iniName());
    ini.WriteInteger(DeviceName, QStringLiteral("Type"), DeviceType);
    ini.UpdateFile();
}

bool TAlgeTreiber::IsRecordStart(quint8)
{
    return true;
}

int TAlgeTreiber::FixedRecordLength(quint8 byte)
{
    if (DeviceType == 1 || DeviceType == 2)
        return ALGE::RecordLength(DeviceType);
    return ALGE::IsTimeStart(0, char(byte)) ? ALGE::RecordLength(0) : 0;
}

bool TAlgeTreiber::IsVariableLength(quint8 byte)
{
    return byte == 'P';
}

int TAlgeTreiber::VariableRecordLength(quint8, int position)
{
    const qsizetype cr = LineBuffer().indexOf(ALGE::CR, position);
    return cr < 0 ? int(LineBuffer().size() - position) + 1 : int(cr - position) + 1;
}

bool TAlgeTreiber::ExtractRecord(int &position, QByteArray &record)
{
    // Every line ends with CR, so the CR is where a line resynchronises: a
    // stray byte or a damaged line costs that line only, never the ones
    // behind it.
    const QByteArray &buffer = LineBuffer();
    if (position >= buffer.size())
        return false;
    const qsizetype cr = buffer.indexOf(ALGE::CR, position);
    if (cr < 0)
        return false;
    const int lineLength = int(cr - position) + 1;
    const int length = ALGE::RecordLength(DeviceType);
    const int tail = int(cr) + 1 - length;
    TTimeOnlineStempel probe;
    if (lineLength <= length || !ALGE::IsTimeStart(DeviceType, buffer.at(tail))
        || ALGE::ParseTimeRecord(DeviceType, buffer.mid(tail, length), probe) != TTimeParse::Time) {
        // A time line, a printer line ('P' up to its CR) or a broken line.
        record = buffer.mid(position, lineLength);
        position = int(cr) + 1;
        return true;
    }
    // Noise in front of a time line on the same line: the time line is
    // taken; noise with anything visible in it is reported as a read error
    // of its own first.
    const QByteArray noise = buffer.mid(position, tail - position);
    position = tail;
    for (char c : noise) {
        if (quint8(c) > 0x20) {
            record = noise;
            return true;
        }
    }
    record = buffer.mid(tail, length);
    position = int(cr) + 1;
    return true;
}

bool TAlgeTreiber::IsValidRecord(const QByteArray &record)
{
    return record.endsWith(ALGE::CR);
}

void TAlgeTreiber::ParseRecord(const QByteArray &record)
{
    TTimeOnlineStempel time;
    if (record.isEmpty() || !ALGE::IsTimeStart(0, record.at(0))
        || ALGE::ParseTimeRecord(DeviceType, record, time) != TTimeParse::Time) {
        ReportError(ErrRead, record);
        return;
    }
    TimePunchList.Add(time.Kind, time.Bib, time.Channel, time.Time);
}

void TAlgeTreiber::InjectRecord(quint8 kind, qint32 bib, qint32 time)
{
    FeedRecord(ALGE::BuildRecord(DeviceType, kind, bib, time));
}
