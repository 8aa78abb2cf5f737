/*
 * Reads and writes MicroGate REI2 time records and cuts the driver's line buffer into them.
 * ExtractRecord finds each DLE or DC2 record and cuts it by its fixed length, IsValidRecord
 * requires the closing CR LF, and ParseRecord turns a time record into a punch in TimePunchList.
 * InjectRecord builds a record for a hand-entered time with BuildTimeRecord and feeds it in, so
 * the time comes back through REI::ParseTimeRecord with 100 added to its kind.
 */
#include "devices/ReiDriv.h"

#include "devices/TimeRecordText.h"

using TimeRecordText::Digits;
using TimeRecordText::Number;

namespace REI {

qint32 TimeToTenths(const QByteArray &text)
{
    // Fewer than ten characters cannot hold the time; the seventh character is the tenth, and the
    // last three are not read.
    if (text.size() < 10)
        return WKZeitNone;
    return TimeRecordText::TimeOfDay(Number(text.mid(0, 2)), Number(text.mid(2, 2)), Number(text.mid(4, 2)),
                                     Number(text.mid(6, 1)));
}

QByteArray FormatTime(qint32 time)
{
    if (time < 0 || time >= WKZeitDay)
        return QByteArray(10, ' ');
    const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    // Tenths 452967 give 12, 34, 56 and 7000, so "1234567000": the fraction is written as four
    // digits, of which only the first is read back.
    return two(time / 36000) + two(time / 600 % 60) + two(time / 10 % 60)
           + QByteArray::number(time % 10 * 1000).rightJustified(4, '0');
}

QByteArray BuildTimeRecord(quint8 kind, qint32 bib, qint32 time, qint32 channel)
{
    QByteArray record;
    record.reserve(TimeRecordLength);
    // The 0-based layout: DLE, then 11 fixed bytes, the bib at 12-16, six fixed bytes, the channel
    // field at 23-28, '0' at 29, the time at 30-39, and finally twelve closing bytes ending in CR
    // LF.
    record += DLE;
    record += "X  OO000001";
    record += Digits(bib, 5);
    record += "000001";
    if (kind == 1) {
        // A start writes 000 where ParseTimeRecord reads the channel, so it reads back as kind 1;
        // a finish whose channel is not in 1-999 writes 255.
        record += "000000";
    } else {
        record += "015";
        record += channel > 0 && channel <= 999 ? Digits(channel, 3) : QByteArray("255");
    }
    record += '0';
    record += FormatTime(time);
    record += "00000000XX\r\n";
    return record;
}

TTimeParse ParseTimeRecord(const QByteArray &record, TTimeOnlineStempel &time)
{
    if (record.size() != TimeRecordLength)
        return TTimeParse::ReadError;
    if (record.at(29) != '0')
        return TTimeParse::Ignored;
    const std::optional<int> bib = Number(record.mid(12, 5));
    // A bib that is not a number, or is 0, becomes -1.
    time.Bib = bib && *bib > 0 ? *bib : -1;
    time.Time = TimeToTenths(record.mid(30, 10));
    const QByteArray channel = record.mid(26, 3);
    if (channel == "000") {
        time.Kind = 1;
        time.Channel = -1;
    } else {
        time.Kind = 2;
        const std::optional<int> number = Number(channel);
        // Any channel outside 1 to 10 is stored as 255, so a hand-entered finish written as 255
        // keeps that value.
        time.Channel = number && *number > 0 && *number <= 10 ? *number : 255;
    }
    // The 'X' that BuildTimeRecord puts at index 1 marks a hand-entered time, so a start comes
    // back as kind 101 and a finish as 102.
    if (record.at(1) == 'X')
        time.Kind += 100;
    return TTimeParse::Time;
}

} // namespace REI

TREITreiber::TREITreiber(QObject *owner)
    : TTimeTreiber(owner, QStringLiteral("MicroGate-REI2"))
{
    TraceCaption = QStringLiteral("Debug Fenster REI");
    LEDHint = QStringLiteral("Status von MicroGate-REI2");
}

bool TREITreiber::IsRecordStart(quint8 byte)
{
    // Only the two record kinds start a record: any other byte between
    // records (a stray CR or LF, noise) is skipped instead of being taken as
    // the start of a record of unknown length that would swallow the rest.
    return byte == quint8(REI::DLE) || byte == quint8(REI::DC2);
}

int TREITreiber::FixedRecordLength(quint8 byte)
{
    switch (byte) {
    case REI::DLE: return REI::TimeRecordLength;
    case REI::DC2: return REI::StatusRecordLength;
    default: return 0;
    }
}

bool TREITreiber::ExtractRecord(int &position, QByteArray &record)
{
    const QByteArray &line = LineBuffer();
    const int size = int(line.size());
    while (position < size && !IsRecordStart(quint8(line.at(position))))
        ++position;
    if (position >= size)
        return false;
    // Every start byte has a length here, because IsRecordStart admits only DLE and DC2.
    const int length = FixedRecordLength(quint8(line.at(position)));
    // A record that lost bytes ends where the next one starts: it is cut
    // short there (and reported), and the next record stays whole.
    const int end = qMin(size, position + length);
    for (int i = position + 1; i < end; ++i) {
        if (IsRecordStart(quint8(line.at(i)))) {
            record = line.mid(position, i - position);
            position = i;
            return true;
        }
    }
    // There is no start byte inside, but too few bytes yet: position stays on this record's start
    // byte, so a later call finds the same start again.
    if (size - position < length)
        return false;
    record = line.mid(position, length);
    position += length;
    return true;
}

bool TREITreiber::IsValidRecord(const QByteArray &record)
{
    return record.endsWith("\r\n");
}

void TREITreiber::ParseRecord(const QByteArray &record)
{
    if (record.isEmpty() || record.at(0) != REI::DLE) {
        ReportError(ErrRead, record);
        return;
    }
    TTimeOnlineStempel time;
    switch (REI::ParseTimeRecord(record, time)) {
    case TTimeParse::Time: TimePunchList.Add(time.Kind, time.Bib, time.Channel, time.Time); break;
    case TTimeParse::Ignored: break;
    case TTimeParse::ReadError: ReportError(ErrRead, record); break;
    }
}

void TREITreiber::InjectRecord(quint8 kind, qint32 bib, qint32 time)
{
    // Channel -1 makes a finish record carry 255.
    FeedRecord(REI::BuildTimeRecord(kind, bib, time, -1));
}
