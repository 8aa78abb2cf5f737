// The time records of the MicroGate REI2 and the ALGE timers: what a device's
// line parses to, and the records the program builds for hand-entered times.
#include "devices/AlgeDriv.h"
#include "devices/ReiDriv.h"

#include <gtest/gtest.h>

namespace {
// The parsers' value for a record that carries no time. Every case below that must not turn into
// midnight expects it.
constexpr qint32 kNone = WKZeitNone;
// 12:34:56.7
constexpr qint32 kTime = 12 * 36000 + 34 * 600 + 56 * 10 + 7;
// Counted in tenths of a second, the same unit as kTime: 23*36000 + 59*600 + 59*10 + 9 = 863999,
// the last tenth before midnight.
constexpr qint32 kLast = 23 * 36000 + 59 * 600 + 59 * 10 + 9;

// A REI2 time record from its fields: position 2, start number (13-17),
// channel (27-29), position 30 and the ten time characters (31-40).
QByteArray reiLine(char mark, const QByteArray &bib, const QByteArray &channel, char flag, const QByteArray &time)
{
    // Counting from position 1, the record holds DLE, the mark, ten fixed bytes (3-12), five of
    // start number (13-17), nine fixed (18-26), three of channel, the position-30 flag, ten of
    // time, ten fixed bytes and CR LF. Well-formed fields give 52 bytes; the four-byte bib in
    // ShortRecordIsAReadError gives 51.
    return QByteArray(1, REI::DLE) + mark + "0100000017" + bib + "123456789" + channel + flag + time + "0000012345\r\n";
}

// One parse case: the bytes fed to the parser, the outcome it must return and, only when that
// outcome is Time, the record it must fill.
struct ParseCase
{
    const char *name;
    QByteArray record;
    TTimeParse result;
    // Kind, start number, channel and time in that order; -1 marks a missing start number or
    // channel, and kNone a missing time.
    TTimeOnlineStempel time;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

// Puts the case's own name into the generated test name, so a failure names the case.
std::string caseName(const ::testing::TestParamInfo<ParseCase> &info)
{
    return info.param.name;
}

class REIParse : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(REIParse, GivesKindBibChannelAndTime)
{
    const ParseCase &c = GetParam();
    // Checks the table itself: a case of the full 52 bytes must end in CR LF. Shorter records are
    // let through so they reach the read-error path.
    ASSERT_TRUE(c.record.size() != 52 || c.record.endsWith("\r\n"));
    TTimeOnlineStempel time;
    ASSERT_EQ(REI::ParseTimeRecord(c.record, time), c.result);
    // Ignored and ReadError fill nothing the test relies on, so the record is compared only for
    // Time.
    if (c.result == TTimeParse::Time) {
        EXPECT_EQ(time, c.time) << int(time.Kind) << ' ' << time.Bib << ' ' << time.Channel << ' ' << time.Time;
    }
}

// The ten time characters are hours, minutes, seconds and the tenth, then three digits the time
// does not depend on: 1234567123 and 1234567000 both give kTime. Channel 000 is a start with
// channel -1, 003 and 010 come through, and 011 or a non-number become 255. The mark X turns kinds
// 1 and 2 into 101 and 102, and a hand finish on 015 gets channel 255.
INSTANTIATE_TEST_SUITE_P(
    Records, REIParse,
    ::testing::Values(
        ParseCase{"FinishOnChannel3", reiLine(' ', "00042", "003", '0', "1234567123"), TTimeParse::Time, {2, 42, 3, kTime}},
        ParseCase{"ChannelZeroIsTheStart", reiLine(' ', "00042", "000", '0', "1234567123"), TTimeParse::Time, {1, 42, -1, kTime}},
        ParseCase{"Channel10", reiLine(' ', "00042", "010", '0', "1234567123"), TTimeParse::Time, {2, 42, 10, kTime}},
        ParseCase{"Channel11Becomes255", reiLine(' ', "00042", "011", '0', "1234567123"), TTimeParse::Time, {2, 42, 255, kTime}},
        ParseCase{"ChannelNotANumberBecomes255", reiLine(' ', "00042", "0A1", '0', "1234567123"), TTimeParse::Time, {2, 42, 255, kTime}},
        ParseCase{"HandStart", reiLine('X', "00042", "000", '0', "1234567000"), TTimeParse::Time, {101, 42, -1, kTime}},
        ParseCase{"HandFinish", reiLine('X', "00042", "015", '0', "1234567000"), TTimeParse::Time, {102, 42, 255, kTime}},
        ParseCase{"LastTenthOfTheDay", reiLine(' ', "00001", "001", '0', "2359599000"), TTimeParse::Time, {2, 1, 1, kLast}},
        ParseCase{"Midnight", reiLine(' ', "00001", "001", '0', "0000000000"), TTimeParse::Time, {2, 1, 1, 0}},
        ParseCase{"Hour24IsNoTime", reiLine(' ', "00001", "001", '0', "2400000000"), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"Minute60IsNoTime", reiLine(' ', "00001", "001", '0', "1260000000"), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"Second60IsNoTime", reiLine(' ', "00001", "001", '0', "1200600000"), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"BlankTimeIsNoTimeNotMidnight", reiLine(' ', "00001", "001", '0', "          "), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"TenthNotADigitIsNoTime", reiLine(' ', "00001", "001", '0', "123456-000"), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"SignedHourIsNoTime", reiLine(' ', "00001", "001", '0', "-134567000"), TTimeParse::Time, {2, 1, 1, kNone}},
        ParseCase{"BibZeroIsNone", reiLine(' ', "00000", "001", '0', "1234567000"), TTimeParse::Time, {2, -1, 1, kTime}},
        ParseCase{"BibNotANumberIsNone", reiLine(' ', "0004A", "001", '0', "1234567000"), TTimeParse::Time, {2, -1, 1, kTime}},
        ParseCase{"BibWithLeadingBlanks", reiLine(' ', "   42", "001", '0', "1234567000"), TTimeParse::Time, {2, 42, 1, kTime}},
        ParseCase{"Position30NotZeroIsIgnored", reiLine(' ', "00042", "001", '1', "1234567000"), TTimeParse::Ignored, {}},
        ParseCase{"ShortRecordIsAReadError", reiLine(' ', "0042", "001", '0', "1234567000"), TTimeParse::ReadError, {}}),
    caseName);

using ALGECase = std::pair<int, ParseCase>;

// Prints an ALGE case by the name of its ParseCase; the layout type is not shown.
void PrintTo(const ALGECase &c, std::ostream *os)
{
    *os << c.second.name;
}

class ALGEParse : public ::testing::TestWithParam<ALGECase>
{
};

TEST_P(ALGEParse, GivesKindBibAndTime)
{
    // type selects the ALGE line layout the parser expects: 0 and 3 have a start number, 1 a K
    // channel, and 2 only a time.
    const auto &[type, c] = GetParam();
    TTimeOnlineStempel time;
    ASSERT_EQ(ALGE::ParseTimeRecord(type, c.record, time), c.result);
    if (c.result == TTimeParse::Time) {
        EXPECT_EQ(time, c.time) << int(time.Kind) << ' ' << time.Bib << ' ' << time.Channel << ' ' << time.Time;
    }
}

// Type 0 starts with a prefix byte (? or m drops the start number), then four bib digits, C and a
// channel digit where 0 is a start and anything else a finish. The time follows with four
// decimals, of which only the first counts. Channel is -1 throughout. Unlike REI, an hour of 24 or
// a letter in the time makes the whole line a read error, while an all-blank time gives no time.
INSTANTIATE_TEST_SUITE_P(
    Records, ALGEParse,
    ::testing::Values(
        std::pair{0, ParseCase{"Type0Finish", " 0042 C1  12:34:56.7891 GR\r", TTimeParse::Time, {2, 42, -1, kTime}}},
        std::pair{0, ParseCase{"Type0Start", " 0042 C0  12:34:56.7891 GR\r", TTimeParse::Time, {1, 42, -1, kTime}}},
        std::pair{0, ParseCase{"Type0OtherChannelIsAFinish", " 0042 C4  12:34:56.7891 GR\r", TTimeParse::Time, {2, 42, -1, kTime}}},
        std::pair{0, ParseCase{"Type0ChannelNotADigitIsAFinish", " 0042 Cx  12:34:56.7891 GR\r", TTimeParse::Time, {2, 42, -1, kTime}}},
        std::pair{0, ParseCase{"Type0QuestionMarkHasNoBib", "?0042 C1  12:34:56.7891 GR\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{0, ParseCase{"Type0MHasNoBib", "m0042 C1  12:34:56.7891 GR\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{0, ParseCase{"Type0BlankBibIsNone", "      C1  12:34:56.7891 GR\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{0, ParseCase{"Type0BibWithABlankIsAReadError", "  482 C1  12:34:56.7891 GR\r", TTimeParse::ReadError, {}}},
        std::pair{0, ParseCase{"Type0BibZeroIsNone", " 0000 C1  12:34:56.7891 GR\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{0, ParseCase{"Type0LastTenth", " 0042 C1  23:59:59.9999 GR\r", TTimeParse::Time, {2, 42, -1, kLast}}},
        std::pair{0, ParseCase{"Type0Hour24IsAReadError", " 0042 C1  24:00:00.0000 GR\r", TTimeParse::ReadError, {}}},
        std::pair{0, ParseCase{"Type0LettersInTheTimeAreAReadError", " 0042 C1  1X:34:56.7891 GR\r", TTimeParse::ReadError, {}}},
        std::pair{0, ParseCase{"Type0ShiftedLineIsAReadError", " 0042 C1 12:34:56.7891 GR \r", TTimeParse::ReadError, {}}},
        std::pair{0, ParseCase{"Type0BlankTimeIsNoTimeNotMidnight", " 0042 C1    :  :  .     GR\r", TTimeParse::Time, {2, 42, -1, kNone}}},
        std::pair{0, ParseCase{"Type0TenthNotADigitCountsZero", " 0042 C1  12:34:56.x891 GR\r", TTimeParse::Time, {2, 42, -1, kTime - 7}}},
        std::pair{0, ParseCase{"Type0SeparatorsAreNotChecked", " 0042 C1  12-34-56,7891 GR\r", TTimeParse::Time, {2, 42, -1, kTime}}},
        std::pair{0, ParseCase{"Type0WithoutCIsAReadError", " 0042 K1  12:34:56.7891 GR\r", TTimeParse::ReadError, {}}},
        std::pair{0, ParseCase{"Type0ShortIsAReadError", " 0042 C1  12:34:56.789 GR\r", TTimeParse::ReadError, {}}},
        std::pair{3, ParseCase{"Type3IsReadAsType0", "?0042 C0  12:34:56.7891 GR\r", TTimeParse::Time, {1, -1, -1, kTime}}},
        std::pair{1, ParseCase{"Type1Finish", "     K01 12:34:56.789\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{1, ParseCase{"Type1Start", "     K00 12:34:56.789\r", TTimeParse::Time, {1, -1, -1, kTime}}},
        std::pair{1, ParseCase{"Type1Hour24IsAReadError", "     K01 24:34:56.789\r", TTimeParse::ReadError, {}}},
        std::pair{1, ParseCase{"Type1HourWithALeadingBlankIsAReadError", "     K01  2:34:56.789\r", TTimeParse::ReadError, {}}},
        std::pair{1, ParseCase{"Type1BlankTimeIsNoTime", "     K01   :  :  .   \r", TTimeParse::Time, {2, -1, -1, kNone}}},
        std::pair{1, ParseCase{"Type1WithoutKIsAReadError", "     C01 12:34:56.789\r", TTimeParse::ReadError, {}}},
        std::pair{1, ParseCase{"Type1LongIsAReadError", "     K01 12:34:56.7891\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2IsAFinish", "        12:34:56.78\r", TTimeParse::Time, {2, -1, -1, kTime}}},
        std::pair{2, ParseCase{"Type2Hour24IsAReadError", "        24:00:00.00\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2Minute60IsAReadError", "        12:60:00.00\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2HourWithALeadingBlankIsAReadError", "         0:28:16.87\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2LettersInTheTimeAreAReadError", "        1\x9a:34:56.78\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2DigitWhereABlankBelongsIsAReadError", "       102:34:56.78\r", TTimeParse::ReadError, {}}},
        std::pair{2, ParseCase{"Type2BlankTimeIsNoTime", "          :  :  .  \r", TTimeParse::Time, {2, -1, -1, kNone}}},
        std::pair{2, ParseCase{"Type2ShortIsAReadError", "       12:34:56.78\r", TTimeParse::ReadError, {}}}),
    [](const ::testing::TestParamInfo<ALGECase> &info) { return std::string(info.param.second.name); });

// Hand records follow the REI layout: head is DLE, X and ten fixed bytes, 12 in all, so the start
// number sits at offset 12 (positions 13-17), where the parser reads it.
TEST(REIBuild, HandRecordsHaveTheDevicesLayout)
{
    const QByteArray head = QByteArray(1, REI::DLE) + "X  OO000001";
    // The second three-digit field lands at positions 27-29, the channel the parser reads. A start
    // writes 000 there, a finish with channel -1 writes 255, and a given channel 3 writes 003.
    EXPECT_EQ(REI::BuildTimeRecord(1, 42, kTime, -1), head + "00042" + "000001" + "000" + "000" + "0" + "1234567000" + "00000000XX\r\n");
    EXPECT_EQ(REI::BuildTimeRecord(2, 42, kTime, -1), head + "00042" + "000001" + "015" + "255" + "0" + "1234567000" + "00000000XX\r\n");
    EXPECT_EQ(REI::BuildTimeRecord(2, 7, kTime, 3), head + "00007" + "000001" + "015" + "003" + "0" + "1234567000" + "00000000XX\r\n");
    // Start number 0 is written as 00000, which reads back as no start number.
    EXPECT_EQ(REI::BuildTimeRecord(2, 0, 0, 0).mid(12, 5), "00000");
    // Five places: a start number that does not fit is left out rather than
    // making a record of the wrong length that would be lost as a read error.
    EXPECT_EQ(REI::BuildTimeRecord(2, 123456, kTime, -1).size(), 52);
    // The bib field stays five bytes wide even when the number overflows, so every later field
    // keeps its position.
    EXPECT_EQ(REI::BuildTimeRecord(2, 123456, kTime, -1).mid(12, 5), "00000");
    // The tenth is padded with three zeros, giving the ten characters the parser reads back.
    EXPECT_EQ(REI::FormatTime(kLast), "2359599000");
}

TEST(ALGEBuild, HandRecordsHaveTheDevicesLayout)
{
    // Type 0 writes C0 for a start and C1 for a finish, and the time's last three decimals as 000.
    EXPECT_EQ(ALGE::BuildRecord(0, 1, 42, kTime), " 0042 C0  12:34:56.7000 GR\r");
    EXPECT_EQ(ALGE::BuildRecord(0, 2, 42, kTime), " 0042 C1  12:34:56.7000 GR\r");
    EXPECT_EQ(ALGE::BuildRecord(0, 2, 0, kTime), " 0000 C1  12:34:56.7000 GR\r");
    // 12345 needs five places and type 0 has four, so it is written as 0000, which reads back as
    // no start number.
    EXPECT_EQ(ALGE::BuildRecord(0, 2, 12345, kTime), " 0000 C1  12:34:56.7000 GR\r");
    // Type 3 is built exactly like type 0, matching the parser reading it as type 0.
    EXPECT_EQ(ALGE::BuildRecord(3, 2, 42, kTime), " 0042 C1  12:34:56.7000 GR\r");
    // Type 1 carries the kind as K00 or K01 and no start number; type 2 carries only the time to
    // hundredths, so its kind is lost.
    EXPECT_EQ(ALGE::BuildRecord(1, 1, 42, kTime), "     K00 12:34:56.700\r");
    EXPECT_EQ(ALGE::BuildRecord(1, 2, 42, kTime), "     K01 12:34:56.700\r");
    EXPECT_EQ(ALGE::BuildRecord(2, 1, 42, kTime), "        12:34:56.70\r");
}

// What the program builds for a hand-entered time reads back as that time on
// every device; a hand record without a time reads back without one, never
// as midnight.
TEST(TimeRecords, HandRecordsReadBack)
{
    // Times inside the day, the no-time value and values outside the day on both sides; -5 and
    // WKZeitDay itself must come back as kNone.
    for (qint32 t : {0, kTime, kLast, kNone, -5, WKZeitDay}) {
        const qint32 expected = t >= 0 && t < WKZeitDay ? t : kNone;
        for (quint8 kind : {1, 2}) {
            TTimeOnlineStempel rei;
            ASSERT_EQ(REI::ParseTimeRecord(REI::BuildTimeRecord(kind, 42, t, -1), rei), TTimeParse::Time);
            // REI hand kinds read back plus 100: a start with channel -1 from its 000, and a
            // finish with 255.
            EXPECT_EQ(rei, (TTimeOnlineStempel{quint8(kind + 100), 42, kind == 1 ? -1 : 255, expected})) << t;
            for (int type : {0, 1, 2, 3}) {
                const QByteArray record = ALGE::BuildRecord(type, kind, 42, t);
                // Each built ALGE record must have exactly the length its type's parser requires,
                // or it would be lost as a read error.
                EXPECT_EQ(record.size(), ALGE::RecordLength(type)) << type << ' ' << t;
                TTimeOnlineStempel alge;
                ASSERT_EQ(ALGE::ParseTimeRecord(type, record, alge), TTimeParse::Time) << type << ' ' << t;
                // Type 2 carries no kind: a hand start arrives as a finish.
                const quint8 expectedKind = type == 2 ? 2 : kind;
                // Types 1 and 2 have no start-number field.
                const qint32 bib = type == 1 || type == 2 ? -1 : 42;
                EXPECT_EQ(alge, (TTimeOnlineStempel{expectedKind, bib, -1, expected})) << type << ' ' << t;
            }
        }
    }
}
} // namespace
