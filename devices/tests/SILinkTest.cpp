// Frames, sums and value helpers of the SportIdent link, byte for byte.
#include "devices/SILink.h"
#include "devices/tests/SIBytes.h"
#include "tools/sisim/SIStationSimulator.h"

#include <gtest/gtest.h>

namespace {
// One row of the frame table: the command handed to BuildFrame and the exact bytes expected on the
// line.
struct FrameCase
{
    const char *name;
    QByteArray command;
    QByteArray wire;
};

TEST(SILink, BuildFrameGivesTheWireBytes)
{
    // In every framed case the wire gains a second 0x02 ahead of the frame, and a parameter byte
    // of 0x00, 0x05, 0x06 or 0x08 after the command letter is preceded by 0x10, while a printable
    // byte such as 'M' is not. A lone ACK or NAK passes unchanged.
    const std::vector<FrameCase> cases = {
        {"read card 5", bytes({0x02, '1', 0x03}), bytes({0x02, 0x02, 0x31, 0x03})},
        {"probe", bytes({0x02, 'q', 0x03}), bytes({0x02, 0x02, 'q', 0x03})},
        {"card 6 block 0", bytes({0x02, 'a', 0x00, 0x03}), bytes({0x02, 0x02, 'a', 0x10, 0x00, 0x03})},
        {"card 6 block 6", bytes({0x02, 'a', 0x06, 0x03}), bytes({0x02, 0x02, 'a', 0x10, 0x06, 0x03})},
        {"card 6 triple", bytes({0x02, 'a', 0x08, 0x03}), bytes({0x02, 0x02, 'a', 0x10, 0x08, 0x03})},
        {"parameter 0x05 in third place", bytes({0x02, 'x', 0x05, 0x41, 0x03}),
         bytes({0x02, 0x02, 'x', 0x10, 0x05, 0x41, 0x03})},
        {"mode M stays literal", bytes({0x02, 'p', 'M', 0x03}), bytes({0x02, 0x02, 'p', 'M', 0x03})},
        {"ACK alone", bytes({0x06}), bytes({0x06})},
        {"NAK alone", bytes({0x15}), bytes({0x15})},
    };
    for (const FrameCase &c : cases)
        EXPECT_EQ(BuildFrame(c.command).toHex(' '), c.wire.toHex(' ')) << c.name;
}

TEST(SILink, CheckSumCoversBytesAfterTheCommand)
{
    struct Case
    {
        const char *name;
        QByteArray message;
        bool valid;
    };
    // The last byte must equal the low eight bits of the sum of the bytes between the first and
    // the last. In "wraps at 256", 0xF0 + 0x20 = 0x110, which keeps 0x10. With two bytes nothing
    // is summed, so the last byte must be 0. A lone byte passes only when it is 0.
    const std::vector<Case> cases = {
        {"sum of data", bytes({'3', 0x10, 0x20, 0x30}), true},     // 0x10 + 0x20 = 0x30
        {"command byte not summed", bytes({0xFF, 0x01, 0x01}), true},
        {"wrong sum", bytes({'3', 0x10, 0x20, 0x31}), false},
        {"wraps at 256", bytes({'1', 0xF0, 0x20, 0x10}), true},
        {"two bytes: last must be 0", bytes({'x', 0x00}), true},
        {"two bytes, last not 0", bytes({'x', 0x01}), false},
        {"one byte 0", bytes({0x00}), true},
        {"one byte", bytes({0x06}), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckSum(c.message), c.valid) << c.name;
}

TEST(SILink, CheckCrcOfOnlinePunchRecords)
{
    // An 'S' record: code 31 on Tuesday afternoon, card 123456, 1:00:05 pm.
    const QByteArray record = bytes({'S', 0x05, 31, 0x01, 0xE2, 0x40, 0x00, 0x0E, 0x11, 0x80});
    // The simulator's CRC is appended high byte first, the order CheckCRC reads it back.
    const quint16 crc = SIStationSimulator::crc(record);
    QByteArray message = record;
    message.append(char(crc >> 8));
    message.append(char(crc & 0xFF));
    EXPECT_TRUE(CheckCRC(message));

    // Every single changed bit of the record is caught.
    for (int i = 0; i < message.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray spoilt = message;
            // The flips cover all 12 bytes, including the two CRC bytes, which makes 96 single-bit
            // changes in all.
            spoilt[i] = char(spoilt.at(i) ^ (1 << bit));
            EXPECT_FALSE(CheckCRC(spoilt)) << "byte " << i << " bit " << bit;
        }
    }
}

TEST(SILink, CheckCrcKnownValues)
{
    // Four bytes: the seed and only the zero word. Rounds 1 to 15 shift 0x0001
    // up to 0x8000; round 16 shifts it out and XORs 0x8005.
    EXPECT_TRUE(CheckCRC(bytes({0x00, 0x01, 0x80, 0x05})));
    // Flipping only the lowest bit of the expected word must fail.
    EXPECT_FALSE(CheckCRC(bytes({0x00, 0x01, 0x80, 0x04})));

    // The reference record of the station maker's published protocol, checked
    // by the driver and by the simulator alike.
    const QByteArray reference = bytes({0xE8, 0x06, 0x00, 0x01, 0x0F, 0x7B, 0x08, 0x5D});
    // The simulator and the driver must agree on this value, or the reader tests that rely on the
    // simulator's CRC would disagree with the driver.
    EXPECT_EQ(SIStationSimulator::crc(reference), 0x7FDE);
    EXPECT_TRUE(CheckCRC(reference + bytes({0x7F, 0xDE})));
    EXPECT_FALSE(CheckCRC(reference + bytes({0x7F, 0xDF})));
}

TEST(SILink, ValueHelpers)
{
    // The values are read big-endian: 0x000F4240 is 1000000. Input one byte short of the width
    // gives 0 rather than a partial value.
    EXPECT_EQ(BytesToInt32(bytes({0x00, 0x0F, 0x42, 0x40})), 1000000);
    EXPECT_EQ(BytesToInt32(bytes({0x0F, 0x42, 0x40})), 0);
    // 0x01E240 is 123456, the card number used in the 'S' record above.
    EXPECT_EQ(BytesToInt24(bytes({0x01, 0xE2, 0x40})), 123456);
    EXPECT_EQ(BytesToInt24(bytes({0x01, 0xE2})), 0);
    // 0x3039 is 12345.
    EXPECT_EQ(BytesToWord(bytes({0x30, 0x39})), 12345);
    EXPECT_EQ(BytesToWord(bytes({0x30})), 0);

    struct DateCase
    {
        const char *name;
        TSIDateTime value;
        // A null expected date means the helper must return exactly 0.0, not merely some date.
        QDate expected;   // null: date 0
    };
    // As the cases show, two-digit years 8 and 90 fall in the 2000s but 99 falls in 1999. An
    // impossible month or day gives 1900-01-01, while all-zero or short input gives 0. Date4 bytes
    // are day, month, century and year, and text must be exactly eight digits in the order
    // YYYYMMDD.
    const std::vector<DateCase> dates = {
        {"YMD 2008", BytesToDateYMD(bytes({8, 3, 1})), QDate(2008, 3, 1)},
        {"YMD 90 is 2090", BytesToDateYMD(bytes({90, 1, 2})), QDate(2090, 1, 2)},
        {"YMD 99 is 1999", BytesToDateYMD(bytes({99, 12, 31})), QDate(1999, 12, 31)},
        {"YMD all zero", BytesToDateYMD(bytes({0, 0, 0})), QDate()},
        {"YMD impossible", BytesToDateYMD(bytes({8, 13, 1})), QDate(1900, 1, 1)},
        {"YMD short", BytesToDateYMD(bytes({8, 3})), QDate()},
        {"Date4", BytesToDate4(bytes({1, 3, 20, 8})), QDate(2008, 3, 1)},
        {"Date4 zero", BytesToDate4(bytes({0, 0, 0, 0})), QDate()},
        {"Date4 31 February", BytesToDate4(bytes({31, 2, 20, 9})), QDate(1900, 1, 1)},
        {"text", TextToDate("19800215"), QDate(1980, 2, 15)},
        {"text not a number", TextToDate("1980-2-1"), QDate()},
        {"text zero bytes", TextToDate(QByteArray(8, '\0')), QDate()},
        {"text too short", TextToDate("198002"), QDate()},
    };
    for (const DateCase &c : dates) {
        // A zero value is compared raw, because converting it would yield a real date (1899-12-30)
        // that QDate() cannot express.
        if (c.expected.isNull())
            EXPECT_EQ(c.value, 0.0) << c.name;
        else
            EXPECT_EQ(SIDateTimeToDate(c.value), c.expected) << c.name;
    }
    // A leap day must round-trip through encode and decode.
    EXPECT_EQ(SIDateTimeToDate(SafeEncodeDate(2024, 2, 29)), QDate(2024, 2, 29));
    // Times are fractions of a day, so noon is 0.5. A time of 24:00 gives 0.0 rather than 1.0.
    EXPECT_DOUBLE_EQ(SafeEncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(SafeEncodeTime(24, 0, 0, 0), 0.0);
}
} // namespace
