// The byte stream of an ALGE timer or a MicroGate REI2 as the timing driver
// receives it from the serial port, cut into pieces of any size, and the
// records the program builds for hand-entered times. Nothing a device sends
// may crash the driver or grow without bound; every time it gives is a time
// of day or none; how the bytes are cut into receive events changes nothing.
#include "fuzz/FuzzSupport.h"

#include "devices/AlgeDriv.h"
#include "devices/ReiDriv.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

namespace {

struct Outcome
{
    std::vector<TTimeOnlineStempel> times;
    int errors = 0;
};

QString describe(const TTimeOnlineStempel &t)
{
    return QStringLiteral("kind %1 bib %2 channel %3 time %4").arg(t.Kind).arg(t.Bib).arg(t.Channel).arg(t.Time);
}

// Feeds the stream in pieces of the size (0: all at once) to a fresh driver.
Outcome run(int device, const QByteArray &stream, int piece)
{
    std::unique_ptr<TTimeTreiber> driver;
    if (device == 4) {
        driver = std::make_unique<TREITreiber>();
    } else {
        auto alge = std::make_unique<TAlgeTreiber>();
        alge->DeviceType = quint8(device);
        driver = std::move(alge);
    }
    Outcome out;
    driver->OwnerHandlesErrors = true;
    QObject::connect(driver.get(), &TTimeTreiber::WM_TIMEERROR, [&] { ++out.errors; });
    const int step = piece > 0 ? piece : int(qMax<qsizetype>(1, stream.size()));
    for (qsizetype at = 0; at < stream.size(); at += step) {
        driver->ComPortReceiveData(stream.mid(at, step));
        QCoreApplication::sendPostedEvents();
        FUZZ_CHECK(driver->LineBuffer().size() <= TTimeTreiber::BufferSize, QString::number(driver->LineBuffer().size()));
    }
    QCoreApplication::sendPostedEvents();
    while (auto t = driver->TimePunchList.TakeFirst())
        out.times.push_back(*t);
    return out;
}

void checkTime(int device, const TTimeOnlineStempel &t)
{
    FUZZ_CHECK(t.Time == WKZeitNone || (t.Time >= 0 && t.Time < WKZeitDay), describe(t));
    if (device == 4) {
        FUZZ_CHECK(t.Kind == 1 || t.Kind == 2 || t.Kind == 101 || t.Kind == 102, describe(t));
        FUZZ_CHECK(t.Channel == -1 || (t.Channel >= 1 && t.Channel <= 10) || t.Channel == 255, describe(t));
        FUZZ_CHECK(t.Bib == -1 || (t.Bib >= 1 && t.Bib <= 99999), describe(t));
    } else {
        FUZZ_CHECK(t.Kind == 1 || t.Kind == 2, describe(t));
        FUZZ_CHECK(t.Channel == -1, describe(t));
        FUZZ_CHECK(t.Bib == -1 || (t.Bib >= 1 && t.Bib <= 9999), describe(t));
    }
}

// A hand time reads back from the record built for it.
void checkHandRecord(int device, const std::uint8_t *data)
{
    const quint8 kind = (data[0] & 1) ? 2 : 1;
    const qint32 bib = qint32(data[1] | (data[2] << 8)) - 100;
    const qint32 time = qint32((data[3] | (data[4] << 8) | (data[5] << 16)) % 1000000) - 20000;
    const qint32 expectedTime = time >= 0 && time < WKZeitDay ? time : WKZeitNone;
    TTimeOnlineStempel t;
    if (device == 4) {
        FUZZ_CHECK(REI::ParseTimeRecord(REI::BuildTimeRecord(kind, bib, time, -1), t) == TTimeParse::Time, QString());
        FUZZ_CHECK(t.Kind == kind + 100 && t.Time == expectedTime, describe(t));
        FUZZ_CHECK(t.Bib == (bib > 0 && bib <= 99999 ? bib : -1), describe(t));
    } else {
        const QByteArray record = ALGE::BuildRecord(device, kind, bib, time);
        FUZZ_CHECK(record.size() == ALGE::RecordLength(device), QString::fromLatin1(record));
        FUZZ_CHECK(ALGE::ParseTimeRecord(device, record, t) == TTimeParse::Time, QString::fromLatin1(record));
        FUZZ_CHECK(t.Time == expectedTime, describe(t));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    return 0;
}

// Bytes: the device (ALGE types 0-3, REI2) and piece size, five bytes of a
// hand time, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 6)
        return 0;
    const int device = data[0] % 5;
    const int piece = 1 + (data[0] >> 3);
    checkHandRecord(device, data);
    const QByteArray stream(reinterpret_cast<const char *>(data + 6), qsizetype(size - 6));

    const Outcome pieces = run(device, stream, piece);
    for (const TTimeOnlineStempel &t : pieces.times)
        checkTime(device, t);
    // Every time comes from a line of its own.
    FUZZ_CHECK(qsizetype(pieces.times.size()) <= stream.size() / 20, QString::number(pieces.times.size()));
    if (stream.size() < TTimeTreiber::BufferSize) {
        const Outcome whole = run(device, stream, 0);
        FUZZ_CHECK(whole.times == pieces.times, QStringLiteral("%1 times at once, %2 in pieces").arg(whole.times.size()).arg(pieces.times.size()));
        FUZZ_CHECK(whole.errors == pieces.errors, QStringLiteral("%1 errors at once, %2 in pieces").arg(whole.errors).arg(pieces.errors));
    }
    return 0;
}
