// Card 5 images, card 6 blocks and online punch records decoded from exact bytes.
#include "devices/SIDecode.h"
#include "devices/tests/SIBytes.h"

#include <gtest/gtest.h>

namespace {
// Overwrites bytes in place, so the image must already reach offset plus the number of values.
void put(QByteArray &image, int offset, std::initializer_list<int> values)
{
    for (int v : values)
        image[offset++] = char(v);
}

// A card 5 answer: one leading byte, then the image.
QByteArray card5Answer(const QByteArray &image)
{
    // Decoding expects the image to begin one byte into the answer.
    return QByteArray(1, char(0x00)) + image;
}

// Card 12345, start number 123, start 1:00:00, finish 2:00:00, check 0:45:00,
// three punches: 31 at 1:01:40, 32 at 1:03:20, 33 at 1:05:00.
QByteArray sampleCard5()
{
    QByteArray img(128, '\0');
    put(img, 1, {0x11, 0x22, 0x33});
    // 0x3039 is 12345, and byte 6 holds the card series, 1 here.
    put(img, 4, {0x30, 0x39, 0x01});
    // Start number 0x007B is 123; start 0x0E10 is 3600 s and finish 0x1C20 is 7200 s, which the
    // decoder turns into tenths: 36000 and 72000.
    put(img, 17, {0x00, 0x7B, 0x0E, 0x10, 0x1C, 0x20});
    // Byte 23 is the punch counter, 4 here, which gives three punches; check time 0x0A8C is 2700
    // s, or 27000 tenths.
    put(img, 23, {0x04, 'V', 0x0A, 0x8C, 0x20});
    // Punches are three bytes each, code then time high and low; for example 0x0E74 is 3700 s, or
    // 37000 tenths.
    put(img, 33, {31, 0x0E, 0x74, 32, 0x0E, 0xD8, 33, 0x0F, 0x3C});
    return img;
}

TEST(SIDecode, Card5ImageGivesNumberStartFinishCheckAndPunches)
{
    auto card = DecodeCard5Image(card5Answer(sampleCard5()));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->CardType, 5);
    EXPECT_EQ(card->Card5Byte1, 0x11);
    EXPECT_EQ(card->Card5Word2, 0x2233);
    EXPECT_EQ(card->CardSeries, 1);
    EXPECT_EQ(card->CardNumber, 12345);
    EXPECT_EQ(card->StartNumber, 123);
    EXPECT_EQ(card->StartPunch.Time, 36000);
    EXPECT_EQ(card->FinishPunch.Time, 72000);
    EXPECT_EQ(card->CheckPunch.Time, 27000);
    EXPECT_EQ(card->StartPunch.Code, 0);
    // PunchCount holds the raw counter, which is one more than the punches decoded.
    EXPECT_EQ(card->PunchCount, 4);
    EXPECT_TRUE(card->Valid);
    EXPECT_TRUE(CardReadOK(*card));
    const int codes[] = {31, 32, 33};
    const int times[] = {37000, 38000, 39000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(card->Punches[i].Code, codes[i]) << i;
        EXPECT_EQ(card->Punches[i].Time, times[i]) << i;
        EXPECT_EQ(card->Punches[i].Weekday, 0) << i;
    }
    EXPECT_EQ(card->Punches[3].Code, 0);
    EXPECT_EQ(card->Punches[3].Time, 0);
}

TEST(SIDecode, Card5NumberWithSeries)
{
    struct Case
    {
        int series;
        qint32 number;
    };
    // Series 0 and 1 leave the number unchanged; a higher series adds series × 100000, so 2 gives
    // 212345.
    for (const Case &c : std::vector<Case>{{0, 12345}, {1, 12345}, {2, 212345}, {4, 412345}}) {
        QByteArray img = sampleCard5();
        img[6] = char(c.series);
        auto card = DecodeCard5Image(card5Answer(img));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->CardNumber, c.number) << "series " << c.series;
        EXPECT_EQ(card->CardSeries, c.series);
    }
}

TEST(SIDecode, Card5SpecialTimesAndTheirNoneMark)
{
    struct Case
    {
        const char *name;
        int hi, lo;     // start value
        int byte27;
        qint32 start;
    };
    // 0xEEEE is no time under either marking, and 0 is a time only with the byte 23 marking.
    // 0xA8C0 is 43200 s, exactly 12 h, which gives 432000 tenths; one second more gives
    // SITimeNone.
    const std::vector<Case> cases = {
        {"0xEEEE with new marking", 0xEE, 0xEE, 23, SITimeNone},
        {"0xEEEE with old marking exceeds 12 h", 0xEE, 0xEE, 22, SITimeNone},
        {"0 with old marking", 0x00, 0x00, 0x16, SITimeNone},
        {"0 with new marking", 0x00, 0x00, 0x17, 0},
        {"exactly 12 h", 0xA8, 0xC0, 0x20, 432000},
        {"beyond 12 h", 0xA8, 0xC1, 0x20, SITimeNone},
    };
    for (const Case &c : cases) {
        QByteArray img = sampleCard5();
        put(img, 19, {c.hi, c.lo});
        img[27] = char(c.byte27);
        auto card = DecodeCard5Image(card5Answer(img));
        ASSERT_TRUE(card);
        EXPECT_EQ(card->StartPunch.Time, c.start) << c.name;
    }
}

TEST(SIDecode, Card5RecordCounter)
{
    struct Case
    {
        int counter;
        int decoded;   // punches with a code
    };
    // A counter of 0 or 1 decodes no punch; from 1 up the counter decodes one punch fewer than its
    // value.
    for (const Case &c : std::vector<Case>{{0, 0}, {1, 0}, {2, 1}, {4, 3}}) {
        QByteArray img = sampleCard5();
        img[23] = char(c.counter);
        auto card = DecodeCard5Image(card5Answer(img));
        ASSERT_TRUE(card);
        int withCode = 0;
        for (const TSIPunch &p : card->Punches)
            withCode += p.Code != 0;
        EXPECT_EQ(withCode, c.decoded) << "counter " << c.counter;
        EXPECT_EQ(card->PunchCount, c.counter);
    }
}

TEST(SIDecode, Card5CounterFortyGivesThirtySixPunches)
{
    QByteArray img = sampleCard5();
    img[23] = 40;
    // Punches 1 to 30 lie five per block in blocks 2 to 7 at 16*b + 3*j - 2; for example k = 30
    // gives b = 7 and j = 5, so bytes 125 to 127.
    for (int k = 1; k <= 30; ++k) {
        const int b = (k - 1) / 5 + 2;
        const int j = k % 5 == 0 ? 5 : k % 5;
        put(img, 16 * b + 3 * j - 2, {30 + k, 0x00, k});
    }
    // Punches 31 to 36 hold only a code, in the first byte of blocks 2 to 7; for example k = 31
    // gives byte 32.
    for (int k = 31; k <= 36; ++k)
        img[16 * (k - 29)] = char(30 + k);
    auto card = DecodeCard5Image(card5Answer(img));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->PunchCount, 40);
    // Punch 30 lies at the end of block 7; punch 36's code at byte 112.
    EXPECT_EQ(card->Punches[29].Code, 60);
    // Time bytes 0x00 and 30 give 30 s, or 300 tenths.
    EXPECT_EQ(card->Punches[29].Time, 300);
    for (int k = 31; k <= 36; ++k) {
        EXPECT_EQ(card->Punches[k - 1].Code, 30 + k) << k;
        // A punch stored as code only decodes with SITimeEmptyPunch as its time.
        EXPECT_EQ(card->Punches[k - 1].Time, SITimeEmptyPunch) << k;
    }
    EXPECT_EQ(card->Punches[36].Code, 0);
    EXPECT_EQ(card->Punches[36].Time, 0);
}

TEST(SIDecode, Card5WithoutValidMarkReadsOneByteLower)
{
    QByteArray img(128, '\0');
    // The card number is 0x0064, which is 100. Byte 27 is left at zero, so the card has no valid
    // mark.
    put(img, 4, {0x00, 0x64, 0x01});
    img[23] = 32;   // 31 punches
    // Punch 1 is placed at byte 32, one below the 33 used in sampleCard5; time 0x000A is 10 s, or
    // 100 tenths.
    put(img, 32, {41, 0x00, 0x0A});         // punch 1
    img[47] = 71;                            // punch 31's code at the end of block 2
    auto card = DecodeCard5Image(card5Answer(img));
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->Valid);
    EXPECT_EQ(card->CardNumber, 100);
    EXPECT_EQ(card->Punches[0].Code, 41);
    EXPECT_EQ(card->Punches[0].Time, 100);
    EXPECT_EQ(card->Punches[30].Code, 71);
}

TEST(SIDecode, Card5NumberOfATestCardCarriesNoPunches)
{
    QByteArray img = sampleCard5();
    // Series byte 0 leaves 0xFFE9 as the card number; this number decodes no punches even though
    // the counter is still 4.
    put(img, 4, {0xFF, 0xE9, 0x00});   // 65513
    auto card = DecodeCard5Image(card5Answer(img));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->CardNumber, 65513);
    EXPECT_EQ(card->Punches[0].Code, 0);
}

TEST(SIDecode, CardNumbers)
{
    struct Case
    {
        const char *name;
        int b3, b2, b1, b0, type;
        qint32 number;
    };
    // Type 0 derives the kind from b2. Above 4 it reads three bytes as card 6, so 0x07A121 gives
    // 500001. For 2 to 4 it uses series × 100000 plus the word, so 4 and 12345 give 412345.
    const std::vector<Case> cases = {
        {"card 5", 0, 1, 0x30, 0x39, 5, 12345},
        {"card 5 series 0", 0, 0, 0x30, 0x39, 5, 12345},
        {"card 5 series 3", 0, 3, 0x30, 0x39, 5, 312345},
        {"card 6", 0x00, 0x0F, 0x42, 0x40, 6, 1000000},
        {"derived 6 above 4", 0x00, 0x07, 0xA1, 0x21, 0, 500001},
        {"derived 5 for 2..4", 0x00, 0x04, 0x30, 0x39, 0, 412345},
        {"other types count as 5", 0x00, 0x07, 0x30, 0x39, 9, 712345},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DecodeSICardNo(c.b3, c.b2, c.b1, c.b0, c.type), c.number) << c.name;
}

TEST(SIDecode, CodesAndTimes)
{
    // The top two bits of the first byte supply code bits 8 and 9: 0x40 with 0x2C gives 256 + 44 =
    // 300, and 0xC0 with 0xE8 gives 768 + 232 = 1000. The bits of 0x05 do not reach the code.
    EXPECT_EQ(DecodeSICodeNo(0x00, 31), 31);
    EXPECT_EQ(DecodeSICodeNo(0x05, 31), 31);
    EXPECT_EQ(DecodeSICodeNo(0x40, 0x2C), 300);
    EXPECT_EQ(DecodeSICodeNo(0xC0, 0xE8), 1000);

    struct Case
    {
        const char *name;
        int td, th, tl;
        qint32 weekday, time;
    };
    // Bit 0 of the first byte adds 12 h and the next three bits give the weekday, with 7 (0x0E) as
    // none. A time high byte of 0xFF marks an empty punch and 0xF5 station error 5, while 0xF0 is
    // still read as 0xF000 seconds.
    const std::vector<Case> cases = {
        {"morning Sunday", 0x00, 0x0E, 0x10, 0, 36000},
        {"afternoon adds 12 h", 0x01, 0x0E, 0x10, 0, 468000},
        {"Tuesday", 0x04, 0x00, 0x01, 2, 10},
        {"Saturday afternoon", 0x0D, 0x00, 0x00, 6, 432000},
        {"no weekday", 0x0E, 0x00, 0x01, -1, 10},
        {"TH 0xFF: empty punch", 0x00, 0xFF, 0xFF, 0, SITimeEmptyPunch},
        {"TH 0xF5: station error 5", 0x01, 0xF5, 0x00, 0, SITimeEmptyPunch + 5},
        {"TH 0xF0 still a time", 0x00, 0xF0, 0x00, 0, 0xF000 * 10},
    };
    for (const Case &c : cases) {
        const SIDecodedTime t = DecodeSITime(c.td, c.th, c.tl);
        EXPECT_EQ(t.Weekday, c.weekday) << c.name;
        EXPECT_EQ(t.Time, c.time) << c.name;
    }
    EXPECT_EQ(SITimeErrorText(SITimeEmptyPunch), "0.00");
    // The error number is shown as a hexadecimal digit, so 14 gives "ErrE".
    EXPECT_EQ(SITimeErrorText(SITimeEmptyPunch + 5), "Err5");
    EXPECT_EQ(SITimeErrorText(SITimeEmptyPunch + 14), "ErrE");
    EXPECT_EQ(SITimeErrorText(SITimeNone), "");
    EXPECT_EQ(SIWeekdayText(3, true), "3");
    EXPECT_EQ(SIWeekdayText(0, true), "");
    EXPECT_EQ(SIWeekdayText(-1, false), "");
    EXPECT_EQ(SIWeekdayText(8, false), SIWeekdayText(1, false));
}

TEST(SIDecode, Card6PunchRecords)
{
    struct Case
    {
        const char *name;
        QByteArray record;
        int code, weekday;
        qint32 time;
    };
    // A record is the first byte, the code, then time high and low. Code 0 or 1000, or time
    // 0xEEEE, gives code 999, weekday -1 and SITimeInvalidRecord. 0x0100 is 256 s, or 2560 tenths.
    const std::vector<Case> cases = {
        {"code 1000 is no code", bytes({0xC0, 0xE8, 0x01, 0x00}), 999, -1, SITimeInvalidRecord},
        {"code 0 is no code", bytes({0x00, 0x00, 0x01, 0x00}), 999, -1, SITimeInvalidRecord},
        {"empty record", bytes({0xEE, 0xEE, 0xEE, 0xEE}), 999, -1, SITimeInvalidRecord},
        {"time EE EE", bytes({0x00, 33, 0xEE, 0xEE}), 999, -1, SITimeInvalidRecord},
        {"no weekday", bytes({0x0E, 31, 0x01, 0x00}), 31, -1, 2560},
        {"Monday, station error 5", bytes({0x02, 32, 0xF5, 0x00}), 32, 1, SITimeEmptyPunch + 5},
        {"code 300 afternoon", bytes({0x41, 0x2C, 0x00, 0x0A}), 300, 0, 432100},
        {"empty punch mark", bytes({0x00, 34, 0xFF, 0x00}), 34, 0, SITimeEmptyPunch},
    };
    for (const Case &c : cases) {
        const TSIPunch p = DecodeCard6Punch(c.record.constData());
        EXPECT_EQ(p.Code, c.code) << c.name;
        EXPECT_EQ(p.Weekday, c.weekday) << c.name;
        EXPECT_EQ(p.Time, c.time) << c.name;
    }
}

// Block answers carry two leading bytes.
QByteArray blockAnswer(const QByteArray &block)
{
    // Each block answer has two bytes before the block data.
    return bytes({0x00, 0x00}) + block;
}

TEST(SIDecode, Card6BlocksWithPersonalData)
{
    QByteArray b0(128, char(0xEE));
    // Bytes 10 to 13 hold 0x0F4240, which is 1000000; byte 18 is the punch count.
    put(b0, 10, {0x00, 0x0F, 0x42, 0x40});
    b0[18] = 34;
    // 0x05 sets the afternoon bit and Tuesday, so 0x0E10 gives 36000 + 432000 = 468000 tenths.
    put(b0, 20, {0x05, 0x02, 0x0E, 0x10});          // finish: Tuesday 13:00:00, code 2
    put(b0, 36, {0x04, 0x1F, 0x0E, 0x00});          // last punch: code 31
    put(b0, 40, {0x00, 0x00, 0x00, 0x00});          // no start number
    // The text fields are padded with blanks and decoded as code page 850; leading and trailing
    // blanks are trimmed, as "  Hans" gives "Hans".
    b0.replace(48, 20, QByteArray("M\x81ller").leftJustified(20, ' '));
    b0.replace(68, 20, QByteArray("  Hans").leftJustified(20, ' '));
    b0.replace(88, 4, QByteArray("SUI "));
    b0.replace(92, 36, QByteArray("OLG K\x94niz").leftJustified(36, ' '));

    QByteArray b1(128, ' ');
    b1.replace(32, 14, QByteArray("hans@example.ch"));
    b1.replace(88, 4, QByteArray("Bern"));
    b1.replace(104, 4, QByteArray("3000"));
    b1.replace(112, 4, QByteArray("M\0\0 ", 4));
    b1.replace(116, 8, QByteArray("19800215"));
    put(b1, 124, {1, 3, 20, 8});

    QByteArray b6(128, char(0xEE));
    // Block 6 holds 32 four-byte punches; 0x04 gives weekday 2 and time k s gives k × 10 tenths.
    for (int k = 0; k < 32; ++k)
        put(b6, 4 * k, {0x04, 31 + k, 0x00, k + 1});
    QByteArray b7(128, char(0xEE));
    // Code 0xC8 is 200, and time 0x0100 gives 2560 tenths.
    put(b7, 0, {0x04, 0xC8, 0x01, 0x00});           // punch 33
    put(b7, 4, {0xC0, 0xE8, 0x01, 0x00});           // punch 34: code 1000

    TControlCard card;
    // Each call fills only the fields of its block. The start punch left at 0xEE in block 0
    // decodes as code 999 with SITimeInvalidRecord.
    DecodeCard6Block(blockAnswer(b0), 0, card, 1000000);
    DecodeCard6Block(blockAnswer(b1), 1, card, 1000000);
    DecodeCard6Block(blockAnswer(b6), 6, card, 1000000);
    DecodeCard6Block(blockAnswer(b7), 7, card, 1000000);

    EXPECT_EQ(card.CardType, 6);
    EXPECT_EQ(card.CardNumber, 1000000);
    EXPECT_EQ(card.Card6Number, 1000000);
    EXPECT_EQ(card.StartNumber, -1);
    EXPECT_EQ(card.PunchCount, 34);
    EXPECT_TRUE(card.Valid);
    EXPECT_EQ(card.FinishPunch.Code, 2);
    EXPECT_EQ(card.FinishPunch.Weekday, 2);
    EXPECT_EQ(card.FinishPunch.Time, 468000);
    EXPECT_EQ(card.StartPunch.Code, 999);
    EXPECT_EQ(card.StartPunch.Time, SITimeInvalidRecord);
    EXPECT_EQ(card.LastPunch.Code, 31);
    EXPECT_EQ(card.Surname, QString::fromUtf8("Müller"));
    EXPECT_EQ(card.FirstName, "Hans");
    EXPECT_EQ(card.Country, "SUI");
    EXPECT_EQ(card.Club, QString::fromUtf8("OLG Köniz"));
    EXPECT_EQ(card.EMail, "hans@example.ch");
    EXPECT_EQ(card.City, "Bern");
    EXPECT_EQ(card.PostCode, "3000");
    EXPECT_EQ(card.Sex, QString::fromLatin1("M\0\0", 3));   // zero bytes stay
    EXPECT_EQ(SIDateTimeToDate(card.BirthDate), QDate(1980, 2, 15));
    EXPECT_EQ(SIDateTimeToDate(card.ProdDate), QDate(2008, 3, 1));
    for (int k = 1; k <= 32; ++k) {
        EXPECT_EQ(card.Punches[k - 1].Code, 30 + k) << k;
        EXPECT_EQ(card.Punches[k - 1].Weekday, 2) << k;
        EXPECT_EQ(card.Punches[k - 1].Time, k * 10) << k;
    }
    EXPECT_EQ(card.Punches[32].Code, 200);
    EXPECT_EQ(card.Punches[32].Time, 2560);
    EXPECT_EQ(card.Punches[33].Code, 999);
    EXPECT_EQ(card.Punches[33].Time, SITimeInvalidRecord);
    // Beyond PunchCount nothing is decoded.
    EXPECT_EQ(card.Punches[34].Code, 0);
}

TEST(SIDecode, Card6PunchCountIsLimitedTo64)
{
    QByteArray b0(128, '\0');
    // A count of 200 is capped at 64, and the card number comes from the last argument, not from
    // the zeroed block.
    b0[18] = char(200);
    TControlCard card;
    DecodeCard6Block(blockAnswer(b0), 0, card, 7);
    EXPECT_EQ(card.PunchCount, 64);
    EXPECT_EQ(card.CardNumber, 7);
}

TEST(SIDecode, OnlinePunchRecords)
{
    struct Case
    {
        const char *name;
        QByteArray record;
        quint8 tRecord;
        int code;
        qint32 cardNumber, weekday, time;
    };
    // 'S' TD CN b2 b1 b0 - TH TL subsecond CRC CRC (the CRC is not decoded here).
    const std::vector<Case> cases = {
        {"card 6, afternoon", bytes({'S', 0x05, 31, 0x07, 0xA1, 0x21, 0, 0x0E, 0x11, 0x00, 0, 0}), 0, 31,
         500001, 2, 468010},
        {"half a second is 5 tenths", bytes({'S', 0x05, 31, 0x07, 0xA1, 0x21, 0, 0x0E, 0x11, 0x80, 0, 0}), 0, 31,
         500001, 2, 468015},
        {"sub-second 0xFF", bytes({'S', 0x00, 31, 0x00, 0x30, 0x39, 0, 0x00, 0x01, 0xFF, 0, 0}), 0, 31,
         12345, 0, 19},
        {"sub-second 26/256", bytes({'S', 0x00, 31, 0x00, 0x30, 0x39, 0, 0x00, 0x01, 0x1A, 0, 0}), 0, 31,
         12345, 0, 11},
        {"card 5 series 2", bytes({'T', 0x00, 45, 0x02, 0x30, 0x39, 0, 0x00, 0x0A, 0x00, 0, 0}), 0xFF, 45,
         212345, 0, 100},
        {"code bits from PTD", bytes({'S', 0x40, 0x2C, 0x00, 0x30, 0x39, 0, 0x00, 0x0A, 0x00, 0, 0}), 0, 300,
         12345, 0, 100},
        {"error mark keeps its value", bytes({'S', 0x00, 31, 0x00, 0x30, 0x39, 0, 0xF3, 0x00, 0x80, 0, 0}), 0,
         31, 12345, 0, SITimeEmptyPunch + 3},
        {"ten bytes are enough", bytes({'S', 0x00, 31, 0x00, 0x30, 0x39, 0, 0x00, 0x0A, 0x00}), 0, 31, 12345, 0,
         100},
    };
    for (const Case &c : cases) {
        TOnlineStempelList list;
        DecodeOnlinePunch(c.record, list);
        ASSERT_EQ(list.Count(), 1) << c.name;
        const TOnlineStempel &p = list.Items(0);
        EXPECT_EQ(p.TRecord, c.tRecord) << c.name;
        EXPECT_EQ(p.Code, c.code) << c.name;
        EXPECT_EQ(p.CardNumber, c.cardNumber) << c.name;
        EXPECT_EQ(p.Weekday, c.weekday) << c.name;
        EXPECT_EQ(p.Time, c.time) << c.name;
    }
    TOnlineStempelList list;
    // Nine bytes are too short, so no punch is added.
    DecodeOnlinePunch(bytes({'S', 0x00, 31, 0x00, 0x30, 0x39, 0, 0x00, 0x0A}), list);
    EXPECT_TRUE(list.isEmpty());
}

TEST(SIDecode, ShortOnlinePunchRecords)
{
    TOnlineStempelList list;
    // The bytes are code, card high and low, then time high and low; 0x0E10 gives 36000 with no
    // weekday, and 0xF2 marks station error 2.
    DecodeShortOnlinePunch(bytes({'3', 45, 0x30, 0x39, 0x0E, 0x10, 0x00}), list);
    DecodeShortOnlinePunch(bytes({'3', 46, 0x00, 0x64, 0xF2, 0x00, 0x00}), list);
    DecodeShortOnlinePunch(bytes({'3', 47, 0x00, 0x64, 0x00}), list);   // too short
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).Code, 45);
    EXPECT_EQ(list.Items(0).CardNumber, 12345);
    EXPECT_EQ(list.Items(0).Time, 36000);
    EXPECT_EQ(list.Items(0).Weekday, -1);
    EXPECT_EQ(list.Items(0).TRecord, 0);
    EXPECT_EQ(list.Items(1).Time, SITimeEmptyPunch + 2);
    // Arrival order.
    EXPECT_EQ(list.TakeFirst()->Code, 45);
    EXPECT_EQ(list.Count(), 1);
}
} // namespace
