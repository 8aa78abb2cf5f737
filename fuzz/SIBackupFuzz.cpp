// Records of a station's backup memory, as the readout collects them (one
// byte, then the 128-byte image), through the decoding into cards: no record
// yields more than one card, a card 6 takes its number from the byte its
// block starts at, and every count stays within the card's slots. The first
// two bytes are a backup pointer as the station reports it.
#include "fuzz/FuzzSupport.h"

#include "devices/SIV3ReadDriv.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const quint16 pointer = quint16(data[0] << 8 | data[1]);
    quint16 end = 0;
    const int count = TSIV3LeseTreiber::BackupCardCount(pointer, end);
    FUZZ_CHECK(count >= 0 && count <= (0xFFFF - 256) / 128 + 1, QString::number(count));
    FUZZ_CHECK(end >= 256 && end <= qMax<int>(pointer, 256), QString::number(end));
    FUZZ_CHECK((end - 256) % 128 == 0, QString::number(end));

    // The records, newest first; the last one may be cut short.
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    QList<QByteArray> records;
    for (qsizetype at = 0; at < bytes.size(); at += 129)
        records << bytes.mid(at, 129);

    TSIV3LeseTreiber driver;
    driver.DecodeBackupCards(records);
    FUZZ_CHECK(driver.CardList.Count() <= records.size(), QString::number(driver.CardList.Count()));
    for (int i = 0; i < driver.CardList.Count(); ++i) {
        const TControlCard &card = driver.CardList.Items(i);
        FUZZ_CHECK(card.CardType == 5 || card.CardType == 6, QString::number(card.CardType));
        if (card.CardType == 6) {
            FUZZ_CHECK(card.PunchCount <= 64, QString::number(card.PunchCount));
            FUZZ_CHECK(card.Card6Number == card.CardNumber,
                       QStringLiteral("%1 / %2").arg(card.Card6Number).arg(card.CardNumber));
        }
    }
    return 0;
}
