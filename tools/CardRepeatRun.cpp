// Cards read through the station simulator on a pseudo-terminal while the
// station sends one frame of every card twice: the card 5 image, or a card 6
// block (block sets "8" and "6"), the copy right behind the frame or behind a
// later one. Every card must be queued exactly once with its own punches.
//
//   card_repeat_run [cards]     (default 1000; half at 4800, half at 38400 baud)
//
// Prints the counts and ends with 0 only when no card was lost, queued twice,
// decoded wrong or reported as a read error.
#include "devices/SIV3ReadDriv.h"
#include "platform/SerialPort.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <random>

namespace {
using Sim = SIStationSimulator;

// Waits in the program's own loop (never inside a handler) until done or ms passed.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

struct Expected
{
    int type = 5;
    qint32 number = 0;
    int startNumber = 0;
    std::vector<Sim::Punch5> punches5;
    std::vector<Sim::Punch6> punches6;
};

// The card as it should come out of the driver.
bool matches(const TControlCard &card, const Expected &e)
{
    if (card.CardNumber != e.number || card.StartNumber != e.startNumber)
        return false;
    if (e.type == 5) {
        if (card.CardType != 5 || card.PunchCount != int(e.punches5.size()) + 1)
            return false;
        for (size_t k = 0; k < e.punches5.size(); ++k)
            if (card.Punches[k].Code != e.punches5[k].code || card.Punches[k].Time != e.punches5[k].seconds * 10)
                return false;
        return true;
    }
    if (card.CardType != 6 || card.PunchCount != int(e.punches6.size()))
        return false;
    for (size_t k = 0; k < e.punches6.size(); ++k)
        if (card.Punches[k].Code != e.punches6[k].code || card.Punches[k].Time != e.punches6[k].seconds * 10
            || card.Punches[k].Weekday != e.punches6[k].weekday)
            return false;
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    // Settings files of this run go to a folder of its own.
    QTemporaryDir home;
    qputenv("PENDRIX_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    const int cards = argc > 1 ? qMax(2, QByteArray(argv[1]).toInt()) : 1000;

    Sim station;
    if (!station.isOpen()) {
        std::fprintf(stderr, "no pseudo-terminal available\n");
        return 2;
    }
    TSIV3LeseTreiber driver;
    driver.ComPort->Settings.Device = station.devicePath();
    driver.OwnerHandlesErrors = true;
    driver.Timeouts.ProbeMs = 3000;
    int readErrors = 0, otherErrors = 0;
    QObject::connect(&driver, &TAESTreiber::WM_SIERROR, [&] { (driver.LastError == 1 ? readErrors : otherErrors)++; });

    std::mt19937 random(20261213);
    const auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
    int lost = 0, twice = 0, wrong = 0, read5 = 0, read6 = 0, copies = 0;
    QElapsedTimer clock;
    clock.start();
    for (const int baud : {4800, 38400}) {
        station.setBaudRate(baud);
        driver.ComPort->Settings.BaudRate = SerialPort::BaudRateStored(baud);
        bool probed = false;
        QObject::connect(&driver, &TSIV3LeseTreiber::StationProbed, &app, [&](bool found) { probed = found; },
                         Qt::SingleShotConnection);
        driver.StartStation();
        if (!waitFor([&] { return probed; }, 10000)) {
            std::fprintf(stderr, "the station does not answer at %d baud\n", baud);
            return 2;
        }
        for (int i = 0; i < cards / 2; ++i) {
            const int seq = (baud == 4800 ? 0 : cards / 2) + i;
            Expected e;
            e.type = i % 2 == 0 ? 5 : 6;
            e.startNumber = pick(0, 9999);
            if (e.type == 5) {
                e.number = 10000 + seq;
                for (int k = pick(0, 30); k > 0; --k)
                    e.punches5.push_back({31 + int(e.punches5.size()), 3600 + 60 * int(e.punches5.size())});
                const QByteArray image = Sim::card5Image(e.number, e.startNumber, 3000, 9000, -1, e.punches5);
                // The image twice in one write, or its copy behind it in the next read.
                if (pick(0, 1) == 0) {
                    station.pushFault(Sim::Fault::None);
                    station.pushFault(Sim::Fault::Repeat);
                } else {
                    station.setTrailer(Sim::frame(Sim::card5Message(image)), 1);
                }
                station.insertCard5(image);
                ++read5;
            } else {
                e.number = 700000 + seq;
                for (int k = pick(0, 64); k > 0; --k)
                    e.punches6.push_back({31 + int(e.punches6.size()), 40000 + 97 * int(e.punches6.size()), 4});
                driver.BlockSet = (i / 2) % 2 == 0 ? QStringLiteral("8") : QStringLiteral("6");
                const auto blocks = Sim::card6Blocks(e.number, e.startNumber, 39000, 48000, e.punches6);
                // The block frames the station sends for this card, in order.
                QList<int> frames{0};
                if (driver.BlockSet == "8") {
                    frames << 6 << 7;
                } else {
                    if (!e.punches6.empty())
                        frames << 6;
                    if (e.punches6.size() > 32)
                        frames << 7;
                }
                const int copied = pick(0, int(frames.size()) - 1);
                const int behind = pick(copied, int(frames.size()) - 1);
                station.setTrailer(Sim::frame(Sim::card6BlockMessage(frames.at(copied), blocks.at(frames.at(copied)))),
                                   behind + 1);
                station.insertCard6(e.number, blocks);
                ++read6;
            }
            ++copies;
            const int errorsBefore = readErrors + otherErrors;
            if (!waitFor([&] { return driver.CardList.Count() > 0 || readErrors + otherErrors > errorsBefore; }, 15000)) {
                ++lost;
                std::printf("card %d lost\n", e.number);
            }
            driver.Acknowledge(true);
            station.removeCard();
            // The removal is sent after every copy: once it is seen, nothing of this card is on its way.
            waitFor([&] { return !driver.CardPresent; }, 15000);
            waitFor([&] { return !driver.ReadingCard6 && driver.IdleDispatch(); }, 15000);
            if (driver.CardList.isEmpty() && readErrors + otherErrors > errorsBefore) {
                ++lost;
                std::printf("card %d: read error\n", e.number);
            }
            if (driver.CardList.Count() > 1) {
                twice += driver.CardList.Count() - 1;
                std::printf("card %d queued %d times\n", e.number, driver.CardList.Count());
            }
            if (!driver.CardList.isEmpty() && !matches(driver.CardList.Items(0), e)) {
                ++wrong;
                std::printf("card %d decoded wrong\n", e.number);
            }
            driver.CardList.Clear();
            if (!driver.ComPort->Connected()) {
                probed = false;
                QObject::connect(&driver, &TSIV3LeseTreiber::StationProbed, &app, [&](bool found) { probed = found; },
                                 Qt::SingleShotConnection);
                driver.StartStation();
                waitFor([&] { return probed; }, 10000);
            }
        }
        driver.ClosePort();
    }
    const int total = read5 + read6;
    std::printf("%d cards (card 5: %d, card 6: %d; %d at 4800 and %d at 38400 baud), %d with a frame sent twice: "
                "%d lost, %d duplicated, %d wrong, %d read errors, %d other errors, %lld ms\n",
                total, read5, read6, cards / 2, cards / 2, copies, lost, twice, wrong, readErrors, otherErrors,
                static_cast<long long>(clock.elapsed()));
    return lost == 0 && twice == 0 && wrong == 0 && readErrors == 0 && otherErrors == 0 ? 0 : 1;
}
