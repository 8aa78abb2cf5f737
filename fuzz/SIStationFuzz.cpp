// What a SportIdent station answers when the office asks it something (a
// system-data block, the backup memory's pointer, a run of backup records),
// as the station driver receives it from its serial port in pieces of any
// size, while punch records and stray frames arrive in between: every
// question ends in exactly one answer signal, ok or not, within its time
// limits; the decoded values stay inside their fields; the driver is ready
// for the next question.
#include "fuzz/FuzzSupport.h"

#include "devices/SIV3Driv.h"
#include "platform/SerialPort.h"
#include "tools/ptysim/SimulatorPty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

namespace {

SimulatorPty pty;
TSIV3Treiber *driver = nullptr;

// The driver's requests pile up on the master side; nobody reads them.
void drainRequests()
{
    char bytes[4096];
    while (::read(pty.master, bytes, sizeof bytes) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::Init(argc, argv);
    if (!pty.open())
        fuzz::Fail("no pseudo-terminal");
    driver = new TSIV3Treiber;
    driver->ComPort->Settings.Device = pty.slavePath;
    // An unanswered question ends at the first look at the event loop after
    // the stream: the stream itself is handed over through queued calls
    // only, which never fire a timer, so a time limit of nothing cuts no
    // answer short, and no input waits for a clock.
    driver->Timeouts = {0, 0, 0, 0, 0};
    driver->OwnerHandlesErrors = true;
    driver->SuppressErrors = true;
    if (!driver->OpenPort())
        fuzz::Fail("the driver cannot open the pseudo-terminal");
    return 0;
}

// Bytes: the question and the piece size, its argument, then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2 || size > 8192)
        return 0;
    const int question = data[0] % 3;
    const int piece = 1 + (data[0] >> 2);
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    QObject context;
    int answers = 0;
    bool ok = false;
    TPostenDaten station;
    int count = -1;
    QByteArray record;
    QObject::connect(driver, &TSIV3Treiber::SystemDataRead, &context,
                     [&](bool good, int, const TPostenDaten &filled) {
                         ++answers;
                         ok = good;
                         station = filled;
                     });
    QObject::connect(driver, &TSIV3LeseTreiber::BackupCardCountRead, &context, [&](bool good, int n) {
        ++answers;
        ok = good;
        count = n;
    });
    QObject::connect(driver, &TSIV3LeseTreiber::BackupRecordRead, &context,
                     [&](bool good, bool, quint16, const QByteArray &bytes) {
                         ++answers;
                         ok = good;
                         record = bytes;
                     });

    switch (question) {
    case 0: driver->ReadSystemData(data[1] % 16, TPostenDaten()); break;
    case 1: driver->GetBackupCardCount(); break;
    default: driver->ReadBackupCards(quint16(256 + 128 * (data[1] % 64))); break;
    }
    QCoreApplication::sendPostedEvents();
    for (qsizetype at = 0; at < stream.size(); at += piece) {
        driver->ComPortReceiveData(stream.mid(at, piece));
        QCoreApplication::sendPostedEvents();
    }

    // Sleeps until an event comes (the driver's timer is due at once), or
    // until the guard gives up on a question that never ends.
    QElapsedTimer waited;
    waited.start();
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(3000);
    while (answers == 0 && guard.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    FUZZ_CHECK(answers == 1, QStringLiteral("%1 answers after %2 ms").arg(answers).arg(waited.elapsed()));
    fuzz::DrainEvents();
    FUZZ_CHECK(answers == 1, QStringLiteral("%1 answers").arg(answers));

    if (ok && question == 0)
        FUZZ_CHECK(station.BoardVersion <= 15, QString::number(station.BoardVersion));
    if (ok && question == 1)
        FUZZ_CHECK(count >= 0 && count <= (0xFFFF - 256) / 128 + 1, QString::number(count));
    if (!ok && question == 1)
        FUZZ_CHECK(count == 0, QString::number(count));
    FUZZ_CHECK(record.size() <= 129, QString::number(record.size()));

    driver->ClearBuffers();
    driver->CardList.Clear();
    driver->PunchList.Clear();
    drainRequests();
    return 0;
}
