// The byte stream of a SportIdent station as the reader driver receives it
// from the serial port, cut into pieces of any size: DLE escapes, STX/ETX
// frames cut by length, lone ACK and NAK, card and punch records. Nothing the
// station sends may crash the driver, wait for ever or grow without bound.
#include "fuzz/FuzzSupport.h"

#include "devices/SIV3ReadDriv.h"

#include <QCoreApplication>

namespace {

// The real driver without a station behind its port: an inserted card is
// only counted, as no station would answer the read.
class UnansweredReader : public TSIV3LeseTreiber
{
public:
    UnansweredReader() : TSIV3LeseTreiber(nullptr) {}
    // Nothing is open: the port stays closed, whatever a message asks.
    bool OpenPort() override { return false; }
    void ReadCard() override { ++readRequests; }
    int readRequests = 0;
};

UnansweredReader *reader = nullptr;

void reset(UnansweredReader &r)
{
    r.ClearBuffers();
    r.CardList.Clear();
    r.PunchList.Clear();
    r.CardPresent = false;
    r.CardNumber = -1;
    r.CardType = 0;
    r.ReadingCard6 = false;
    r.LastError = 0;
    r.readRequests = 0;
    fuzz::DrainEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    reader = new UnansweredReader;
    // A wait for a station's answer ends at once: nobody answers here.
    reader->Timeouts = {0, 0, 0, 0};
    reader->OwnerHandlesErrors = true;
    reader->SuppressErrors = true;
    return 0;
}

// Bytes: the piece size and mode, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    UnansweredReader &r = *reader;
    reset(r);
    const int piece = 1 + (data[0] & 0x1F);
    r.BlockSet = (data[0] & 0x20) ? QStringLiteral("06") : QStringLiteral("8");
    r.BufferLimit = (data[0] & 0x40) ? 256 : (1 << 20);
    r.CRCCheckEnabled = !(data[0] & 0x80);
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    for (qsizetype at = 0; at < stream.size(); at += piece) {
        r.ComPortReceiveData(stream.mid(at, piece));
        if (at % (4 * piece) == 0)
            QCoreApplication::sendPostedEvents();
    }
    fuzz::DrainEvents();

    // Every message and record comes from at least one byte of its own.
    const qsizetype n = stream.size();
    FUZZ_CHECK(r.CardList.Count() <= n / 8 + 1, QString::number(r.CardList.Count()));
    FUZZ_CHECK(r.PunchList.Count() <= n / 5 + 1, QString::number(r.PunchList.Count()));
    FUZZ_CHECK(r.readRequests <= n / 2 + 1, QString::number(r.readRequests));
    for (int i = 0; i < r.CardList.Count(); ++i) {
        const TControlCard &card = r.CardList.Items(i);
        FUZZ_CHECK(card.CardType == 5 || card.CardType == 6, QString::number(card.CardType));
        FUZZ_CHECK(card.CardType != 6 || card.PunchCount <= 64, QString::number(card.PunchCount));
    }
    return 0;
}
