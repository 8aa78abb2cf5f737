#pragma once

#include "core/SIControlCard.h"

#include <QByteArray>
#include <QDate>

// Bytes, frames, sums and value helpers of the SportIdent serial link.
// Positions in the comments are 1-based, as the station's records count them.

namespace SI {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ACK = 0x06;
constexpr char DLE = 0x10;
constexpr char NAK = 0x15;
} // namespace SI

// The command bytes of the station's base protocol: the first byte of every
// message, in a command the driver sends as in the station's answer to it.
enum class SICommand : quint8 {
    CardEvent = 'F',        // 'F' 'I' a card 5 inserted, 'F' 'O' a card taken out
    Card6Inserted = 'f',    // with the card number
    Hello = 'H',
    ReadCard5 = '1',        // answered with the card 5 image
    ShortPunch = '3',       // an online punch with a sum
    Punch = 'S',            // an online punch with a CRC
    PunchUnchecked = 'T',   // an online punch without check
    ReadCard6Block = 'a',   // answered with one block, or three for block 8
    SetMode = 'p',          // direct 'M' or master 'S'
    Probe = 'q',
    SystemData = 's',
    Memory = 't',           // the backup memory at an address
    MemoryAnswer = 0xC4,    // the other form of a memory answer
    SwitchOff = 'x',
};

constexpr char CommandByte(SICommand command)
{
    return char(quint8(command));
}

// The message (an answer, or a message the station sends by itself) carries the command.
inline bool IsCommand(const QByteArray &message, SICommand command)
{
    return !message.isEmpty() && quint8(message.at(0)) == quint8(command);
}

// A command before framing: STX, the command byte, the parameters, ETX.
QByteArray SICommandBytes(SICommand command, const QByteArray &parameters = QByteArray());


// The command given as STX, command byte, parameters, ETX becomes the bytes on
// the wire: parameters below 0x20 get a DLE in front, and the frame starts with
// a second STX. A one-byte command (ACK, NAK) goes out unframed.
QByteArray BuildFrame(const QByteArray &command);

// The 8-bit sum of bytes 2 to n-1 equals byte n (the command byte is not summed).
bool CheckSum(const QByteArray &message);
// The byte that makes CheckSum true for command byte + data.
quint8 SumOf(const QByteArray &data);

// The 16-bit CRC of online punch records: the last two bytes hold the CRC of
// the bytes before them.
bool CheckCRC(const QByteArray &message);

// Big-endian values of exactly 4, 3 or 2 bytes; any other length gives 0.
qint32 BytesToInt32(const QByteArray &bytes);
qint32 BytesToInt24(const QByteArray &bytes);
quint16 BytesToWord(const QByteArray &bytes);

// Year, month, day (year byte: 2000 + y up to 90, else 1900 + y).
TSIDateTime BytesToDateYMD(const QByteArray &bytes);
// Day, month, century, year in century.
TSIDateTime BytesToDate4(const QByteArray &bytes);
// Eight digits YYYYMMDD.
TSIDateTime TextToDate(const QByteArray &text);

// The date, or 1 January 1900 for an impossible one.
TSIDateTime SafeEncodeDate(int year, int month, int day);
// The time of day as a fraction of a day, or 0 for an impossible one.
TSIDateTime SafeEncodeTime(int hours, int minutes, int seconds, int milliseconds);

TSIDateTime DateToSIDateTime(const QDate &date);
QDate SIDateTimeToDate(TSIDateTime value);
