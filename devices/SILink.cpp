/*
 * Builds outgoing frames and checks and converts the fields of station answers. Sums and the CRC
 * validate received records. The byte readers take big-endian fields and give 0 for a wrong
 * length. Dates become day counts from kDelphiEpoch, and times of day become fractions of a day,
 * so a date plus a time is one double.
 */
#include "devices/SILink.h"

namespace {
const QDate kDelphiEpoch(1899, 12, 30);

quint8 at(const QByteArray &bytes, int index)
{
    return static_cast<quint8>(bytes.at(index));
}

bool allZero(const QByteArray &bytes)
{
    for (char c : bytes)
        if (c != 0)
            return false;
    return true;
}
} // namespace

QByteArray SICommandBytes(SICommand command, const QByteArray &parameters)
{
    return QByteArray(1, SI::STX) + CommandByte(command) + parameters + SI::ETX;
}

QByteArray BuildFrame(const QByteArray &command)
{
    // Empty and one-byte commands, such as ACK or NAK, go out unchanged.
    if (command.size() <= 1)
        return command;
    QByteArray frame;
    frame.reserve(command.size() * 2 + 1);
    frame.append(SI::STX);
    for (int i = 0; i < command.size(); ++i) {
        // Index 0 (STX), the command byte at index 1 and the final ETX are never escaped. For
        // example, STX 's' 0x00 ETX goes out as STX STX 's' DLE 0x00 ETX.
        const bool inner = i >= 2 && i < command.size() - 1;
        if (inner && at(command, i) < 0x20)
            frame.append(SI::DLE);
        frame.append(command.at(i));
    }
    return frame;
}

quint8 SumOf(const QByteArray &data)
{
    quint8 sum = 0;
    for (char c : data)
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    return sum;
}

bool CheckSum(const QByteArray &message)
{
    const int n = message.size();
    if (n == 0)
        return false;
    // With one or two bytes nothing lies between the first and last byte, so the expected sum is
    // 0.
    if (n <= 2)
        return at(message, n - 1) == 0;
    return SumOf(message.mid(1, n - 2)) == at(message, n - 1);
}

bool CheckCRC(const QByteArray &message)
{
    const int n = message.size();
    if (n < 2)
        return false;
    const quint16 expected = static_cast<quint16>(at(message, n - 2) << 8 | at(message, n - 1));
    // The register is seeded with the first two bytes. Each following pair is shifted in bit by
    // bit with polynomial 0x8005, and the last round feeds a zero word. For a 12-byte 'S' record,
    // words is 5: the pairs at indices 2 to 9 are fed, then the zero word, and indices 10 and 11
    // hold the CRC.
    quint16 reg = static_cast<quint16>(at(message, 0) << 8 | at(message, 1));
    const int words = (n - 2) / 2;
    for (int w = 1; w <= words; ++w) {
        quint16 word = 0;
        if (w < words) {
            const int hi = 2 * w;   // 0-based: bytes 3-4, 5-6, ...
            word = static_cast<quint16>(at(message, hi) << 8 | at(message, hi + 1));
        }
        for (int round = 0; round < 16; ++round) {
            const bool top = reg & 0x8000;
            reg = static_cast<quint16>(reg << 1);
            if (word & 0x8000)
                reg = static_cast<quint16>(reg + 1);
            if (top)
                reg ^= 0x8005;
            word = static_cast<quint16>(word << 1);
        }
    }
    return reg == expected;
}

qint32 BytesToInt32(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return 0;
    return static_cast<qint32>(quint32(at(bytes, 0)) << 24 | quint32(at(bytes, 1)) << 16
                               | quint32(at(bytes, 2)) << 8 | at(bytes, 3));
}

qint32 BytesToInt24(const QByteArray &bytes)
{
    if (bytes.size() != 3)
        return 0;
    // Three bytes fit below bit 24, so the result is never negative.
    return at(bytes, 0) << 16 | at(bytes, 1) << 8 | at(bytes, 2);
}

quint16 BytesToWord(const QByteArray &bytes)
{
    if (bytes.size() != 2)
        return 0;
    return static_cast<quint16>(at(bytes, 0) << 8 | at(bytes, 1));
}

TSIDateTime BytesToDateYMD(const QByteArray &bytes)
{
    // All-zero bytes mean no date and give 0.
    if (bytes.size() != 3 || allZero(bytes))
        return 0;
    const int y = at(bytes, 0);
    // A year byte of 5 gives 2005, and one of 95 gives 1995.
    return SafeEncodeDate(y <= 90 ? 2000 + y : 1900 + y, at(bytes, 1), at(bytes, 2));
}

TSIDateTime BytesToDate4(const QByteArray &bytes)
{
    if (bytes.size() != 4 || allZero(bytes))
        return 0;
    return SafeEncodeDate(at(bytes, 2) * 100 + at(bytes, 3), at(bytes, 1), at(bytes, 0));
}

TSIDateTime TextToDate(const QByteArray &text)
{
    if (text.size() != 8 || allZero(text))
        return 0;
    // Every one of the eight characters must be a digit; anything else gives 0.
    for (char c : text)
        if (c < '0' || c > '9')
            return 0;
    return SafeEncodeDate(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
}

TSIDateTime SafeEncodeDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return DateToSIDateTime(QDate(1900, 1, 1));
    return DateToSIDateTime(date);
}

TSIDateTime SafeEncodeTime(int hours, int minutes, int seconds, int milliseconds)
{
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59
        || milliseconds < 0 || milliseconds > 999)
        return 0;
    // For example, 12:00:00.000 is 43200000 ms of 86400000, which is 0.5.
    return ((hours * 60 + minutes) * 60 * 1000.0 + seconds * 1000.0 + milliseconds) / 86400000.0;
}

TSIDateTime DateToSIDateTime(const QDate &date)
{
    return date.isValid() ? static_cast<double>(kDelphiEpoch.daysTo(date)) : 0.0;
}

QDate SIDateTimeToDate(TSIDateTime value)
{
    // The cast drops the fraction, that is the time of day.
    return kDelphiEpoch.addDays(static_cast<qint64>(value));
}
