// Ten thousand time lines from the line simulator through a real
// pseudo-terminal, a share of them spoilt on the way: every line that arrives
// whole becomes exactly one time, whatever noise and broken lines lie around it.
#include "devices/AlgeDriv.h"
#include "devices/ReiDriv.h"
#include "platform/SerialPort.h"
#include "testing/HeadlessApplication.h"
#include "testing/TestSupport.h"
#include "tools/timesim/TimeLineSimulator.h"

#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>

namespace {
using Fault = TimeLineSimulator::Fault;
using Device = TimeLineSimulator::Device;

struct LineCase
{
    const char *name;
    Device device;
    int algeType;
};

void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.name;
}

class TimeLineFaults : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(TimeLineFaults, EveryWholeLineIsDeliveredOnce)
{
    constexpr int kLines = 10000;
    const LineCase &c = GetParam();
    TempHome home;
    TimeLineSimulator device(c.device, c.algeType);
    ASSERT_TRUE(device.isOpen());
    std::unique_ptr<TTimeTreiber> driver;
    if (c.device == Device::REI2) {
        driver = std::make_unique<TREITreiber>();
    } else {
        auto alge = std::make_unique<TAlgeTreiber>();
        alge->DeviceType = quint8(c.algeType);
        driver = std::move(alge);
    }
    const bool hasBib = c.device == Device::REI2 || c.algeType == 0;
    // A time is known by its start number and time of day (type 2 lines carry no number).
    using Key = std::pair<qint32, qint32>;
    std::map<Key, int> delivered;
    int errors = 0;
    // The driver never runs an event loop of its own while it handles what arrives.
    HeadlessApplication::ResetNestedDeliveries();
    driver->OwnerHandlesErrors = true;
    QObject::connect(driver.get(), &TTimeTreiber::WM_TIMERECORD, [&] {
        while (auto t = driver->TimePunchList.TakeFirst())
            ++delivered[{t->Bib, t->Time}];
    });
    QObject::connect(driver.get(), &TTimeTreiber::WM_TIMEERROR, [&] { ++errors; });
    driver->ComPort->Settings.Device = device.devicePath();
    driver->InitDevice();
    ASSERT_TRUE(driver->ComPort->Connected());

    std::mt19937 random(4711);
    std::uniform_int_distribution<int> faultOf(0, 3 * TimeLineSimulator::FaultCount - 1);
    std::vector<Key> whole;
    std::vector<Key> spoilt;
    std::map<Fault, int> faults;
    for (int i = 0; i < kLines; ++i) {
        const int bib = c.device == Device::REI2 ? i + 1 : i % 9999 + 1;
        const qint32 time = 100000 + 7 * i;
        // Two thirds of the lines go out clean, the rest with one fault each.
        const int pick = faultOf(random);
        const Fault fault = pick < TimeLineSimulator::FaultCount ? Fault(pick) : Fault::None;
        ++faults[fault];
        device.sendTime(bib, 1, time, fault);
        (TimeLineSimulator::KeepsLine(fault) ? whole : spoilt).push_back({hasBib ? bib : -1, time});
    }
    // A last clean line marks the end of the stream.
    const Key last{hasBib ? 9999 : -1, 23 * 36000};
    device.sendTime(9999, 1, last.second);
    whole.push_back(last);
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.allWritten(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return delivered.count(last) > 0; }, 60000));
    QTest::qWait(20);

    EXPECT_EQ(HeadlessApplication::NestedDeliveries(), 0);
    for (int f = 1; f < TimeLineSimulator::FaultCount; ++f)
        EXPECT_GT(faults[Fault(f)], 100) << TimeLineSimulator::FaultName(Fault(f));
    int missing = 0, twice = 0;
    for (const Key &key : whole) {
        const auto found = delivered.find(key);
        const int count = found == delivered.end() ? 0 : found->second;
        missing += count == 0;
        if (count == 0)
            std::cout << "missing " << key.first << ' ' << key.second << std::endl;
        twice += count > 1;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(twice, 0);
    // A spoilt line may still give its own time (a stray byte at its very
    // start), never one twice, never a time no line carried, and never a
    // time without a time: a damaged line is a read error.
    std::set<Key> sent(whole.begin(), whole.end());
    sent.insert(spoilt.begin(), spoilt.end());
    int withoutTime = 0, wrong = 0;
    for (const auto &[key, count] : delivered) {
        EXPECT_EQ(count, 1) << key.first << ' ' << key.second;
        withoutTime += key.second == WKZeitNone ? count : 0;
        const bool unknown = key.second != WKZeitNone && sent.count(key) == 0;
        wrong += unknown;
        if (unknown)
            std::cout << "not sent " << key.first << ' ' << key.second << std::endl;
    }
    EXPECT_EQ(withoutTime, 0);
    EXPECT_EQ(wrong, 0);
    // Lines that lost or gained bytes are read errors, not silent losses.
    EXPECT_GT(errors, int(spoilt.size()) / 2);
    std::cout << c.name << ": " << whole.size() << " whole lines, " << spoilt.size() << " spoilt, " << errors
              << " read errors, " << delivered.size() << " times, " << withoutTime << " without a time, " << wrong
              << " wrong" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Devices, TimeLineFaults,
                         ::testing::Values(LineCase{"REI2", Device::REI2, 0}, LineCase{"ALGEType0", Device::ALGE, 0},
                                           LineCase{"ALGEType1", Device::ALGE, 1},
                                           LineCase{"ALGEType2", Device::ALGE, 2}),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });
} // namespace
