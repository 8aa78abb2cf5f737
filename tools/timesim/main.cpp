// An ALGE timer or a MicroGate REI2 on a pseudo-terminal, driven from the
// keyboard. Point the port setting V10Device of the device's INI section
// ("MicroGate-REI2" or "Time taking driver") at the device it prints.
#include "tools/timesim/TimeLineSimulator.h"

#include <QTime>

#include <iostream>
#include <sstream>
#include <string>

namespace {
using Fault = TimeLineSimulator::Fault;

void usage()
{
    std::cout << "commands:\n"
                 "  start <bib>              a start impulse now (channel 0)\n"
                 "  finish <bib> [channel]   a finish impulse now (channel 1)\n"
                 "  burst <count>            that many finish times, one tenth apart\n"
                 "  fault <none|noise|stray|split|drop|extra|trunc>   spoil the next line\n"
                 "  raw <text>               send the text, then CR\n"
                 "  quit\n";
}

int tenthsNow()
{
    // Tenths since midnight, so 12:00:00.5 gives 43200500 / 100 = 432005; the integer division
    // drops the hundredths.
    return QTime::currentTime().msecsSinceStartOfDay() / 100;
}

bool parseFault(const std::string &name, Fault &fault)
{
    // Walks every fault by index and matches the word against FaultName; on no match the caller's
    // fault is left unchanged and false is returned.
    for (int i = 0; i < TimeLineSimulator::FaultCount; ++i) {
        if (name == TimeLineSimulator::FaultName(Fault(i))) {
            fault = Fault(i);
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    if (kind != "rei2" && kind != "alge") {
        std::cerr << "usage: timesimulator rei2 | alge [type 0|1|2]\n";
        return 2;
    }
    // atoi yields 0 for a missing or non-numeric type, so the default ALGE type is used.
    const int type = argc > 2 ? std::atoi(argv[2]) : 0;
    TimeLineSimulator device(kind == "rei2" ? TimeLineSimulator::Device::REI2 : TimeLineSimulator::Device::ALGE, type);
    if (!device.isOpen()) {
        std::cerr << "no pseudo-terminal available\n";
        return 1;
    }
    std::cout << (kind == "rei2" ? "MicroGate REI2" : "ALGE type " + std::to_string(type)) << " on "
              << device.devicePath().toStdString() << std::endl;
    usage();
    // A pending fault applies only to the next start or finish line; std::exchange hands it over
    // and resets it to None in one step.
    Fault fault = Fault::None;
    std::string line;
    while (std::cout << "> " << std::flush, std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "quit" || word == "exit") {
            break;
        } else if (word == "start" || word == "finish") {
            // Channel keeps its default when the line gives none; for start any given channel is
            // read but the call still uses channel 0.
            int bib = 0, channel = word == "start" ? 0 : 1;
            in >> bib >> channel;
            device.sendTime(bib, word == "start" ? 0 : channel, tenthsNow(), std::exchange(fault, Fault::None));
        } else if (word == "burst") {
            int count = 0;
            in >> count;
            const int now = tenthsNow();
            // Bibs run 1..count on channel 1 and times wrap at 864000 tenths (one day), so a burst
            // near midnight goes on at 0; the pending fault is not used here.
            for (int i = 0; i < count; ++i)
                device.sendTime(i + 1, 1, (now + i) % 864000);
        } else if (word == "fault") {
            std::string name;
            in >> name;
            if (!parseFault(name, fault))
                usage();
        } else if (word == "raw") {
            std::string rest;
            std::getline(in, rest);
            // substr(1) drops the single space that getline leaves after the word raw.
            device.sendRaw(QByteArray::fromStdString(rest.empty() ? rest : rest.substr(1)) + '\r');
        } else if (!word.empty()) {
            usage();
        }
    }
    return 0;
}
