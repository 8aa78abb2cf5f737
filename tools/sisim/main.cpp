// A SportIdent station on a pseudo-terminal, driven from the keyboard. Point
// the program's port setting V10Device at the device it prints.
#include "tools/sisim/SIStationSimulator.h"

#include <QDateTime>

#include <iostream>
#include <sstream>
#include <string>

namespace {
void usage()
{
    std::cout << "commands:\n"
                 "  card5 <number> [punches]   insert a card 5 with punches 31, 32, ...\n"
                 "  card6 <number> [punches]   insert a card 6 (with personal data)\n"
                 "  remove                     take the card out\n"
                 "  punch <code> <card>        send an online punch 'S' at the current time\n"
                 "  backup <cards> [ring]      fill the backup memory with cards 5 and 6 by turns\n"
                 "                             (ring: records the memory holds before it wraps)\n"
                 "  mode <mode> <code>         operating mode and code number of the station\n"
                 "  on                         switch the station on after a switch-off\n"
                 "  baud <rate>                listen at this rate only (0: any)\n"
                 "  silent <0|1>               a dead station\n"
                 "  fault <drop|delay|sum|garbage|split|stx|trunc|twice>   spoil the next frame\n"
                 "  acks                       ACK and NAK received so far\n"
                 "  quit\n";
}

int secondsOfDay()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000;
}
} // namespace

int main()
{
    // The station opens its pseudo-terminal as it is built; isOpen() is false when it has no
    // master descriptor, and then there is nothing to drive.
    SIStationSimulator station;
    if (!station.isOpen()) {
        std::cerr << "no pseudo-terminal available\n";
        return 1;
    }
    std::cout << "SportIdent station on " << station.devicePath().toStdString() << std::endl;
    usage();
    std::string line;
    // The comma operator prints the prompt before each read, and the loop ends when getline fails,
    // so end of input quits just like "quit".
    while (std::cout << "> " << std::flush, std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "quit" || word == "exit") {
            break;
        } else if (word == "card5" || word == "card6") {
            // An argument that is not given keeps its default here: card number 0 and five
            // punches.
            int number = 0, punches = 5;
            in >> number >> punches;
            const int now = secondsOfDay();
            if (word == "card5") {
                std::vector<SIStationSimulator::Punch5> list;
                for (int i = 0; i < punches; ++i)
                    list.push_back({31 + i, (now - 600 + 60 * i) % 43200});
                // The start is 700 seconds before now and the finish is now, both on the 12-hour
                // clock; start number 0 and check -1 mean none.
                station.insertCard5(SIStationSimulator::card5Image(number, 0, (now - 700) % 43200, now % 43200, -1, list));
            } else {
                std::vector<SIStationSimulator::Punch6> list;
                for (int i = 0; i < punches; ++i)
                    list.push_back({31 + i, now - 600 + 60 * i, QDate::currentDate().dayOfWeek() % 7});
                station.insertCard6(number, SIStationSimulator::card6Blocks(number, 0, now - 700, now, list,
                                                                            {"Muster", "Max", "OLG Test", "SUI", "M", "19800101"}));
            }
        } else if (word == "remove") {
            station.removeCard();
        } else if (word == "punch") {
            // This builds the 'S' record of nine data bytes that sendPunch expects; the CRC is
            // added there, not here.
            int code = 31, card = 0;
            in >> code >> card;
            const int now = secondsOfDay();
            QByteArray r("S");
            // The code's bits above 8 go to bit 6 and up, the weekday to bits 1-3, and bit 0 is
            // set in the afternoon. For code 31 on a Wednesday at 50000 s this gives 0 | 3 << 1 |
            // 1 = 0x07.
            r += char(((code >> 8) << 6) | ((QDate::currentDate().dayOfWeek() % 7) << 1) | (now >= 43200 ? 1 : 0));
            r += char(code & 0xFF);
            // The card number goes out as its low three bytes, high byte first.
            r += char((card >> 16) & 0xFF);
            r += char((card >> 8) & 0xFF);
            r += char(card & 0xFF);
            r += char(0);
            // The time of day on the 12-hour clock, high byte first: 50000 % 43200 = 6800 = 0x1A90
            // gives 0x1A then 0x90.
            r += char(((now % 43200) >> 8) & 0xFF);
            r += char((now % 43200) & 0xFF);
            r += char(0);
            station.sendPunch(r);
        } else if (word == "backup") {
            int cards = 0, ring = 0;
            in >> cards >> ring;
            QList<QByteArray> records;
            const int now = secondsOfDay();
            for (int i = 0; i < cards; ++i) {
                // Finishes are one minute apart, oldest first, and the last is one minute before
                // now. Adding 86400 keeps the value non-negative: with cards = 3 and now = 100,
                // the first is (100 - 180 + 86400) % 86400 = 86320.
                const int finish = (now - 60 * (cards - i) + 86400) % 86400;
                // Even entries add one card 5 image. Odd entries add a card 6's backup records, so
                // there can be more records than cards.
                if (i % 2 == 0) {
                    records << SIStationSimulator::card5Image(10001 + i, 0, (finish - 900 + 43200) % 43200,
                                                              finish % 43200, -1, {{31, (finish - 300 + 43200) % 43200}});
                } else {
                    records << SIStationSimulator::backupRecords6(SIStationSimulator::card6Blocks(
                        500001 + i, 0, (finish - 900 + 86400) % 86400, finish, {{31, (finish - 300 + 86400) % 86400, 3}}));
                }
            }
            // A ring of 0 leaves the memory without wrapping.
            station.setBackupMemory(records, ring);
            std::cout << records.size() << " records" << std::endl;
        } else if (word == "mode") {
            int mode = 5, code = 10;
            in >> mode >> code;
            station.setMode(mode, code);
        } else if (word == "on") {
            station.switchOn();
        } else if (word == "baud") {
            int baud = 0;
            in >> baud;
            station.setBaudRate(baud);
        } else if (word == "silent") {
            int on = 1;
            in >> on;
            station.setSilent(on != 0);
        } else if (word == "fault") {
            std::string kind;
            in >> kind;
            using F = SIStationSimulator::Fault;
            // An unknown kind becomes Fault::None, which still takes one frame's place in the
            // fault queue.
            const F f = kind == "drop" ? F::Drop : kind == "delay" ? F::Delay : kind == "sum" ? F::WrongSum
                      : kind == "garbage" ? F::Garbage : kind == "split" ? F::Split : kind == "stx" ? F::DoubledStx
                      : kind == "trunc" ? F::Truncated : kind == "twice" ? F::Repeat : F::None;
            // The 2000 ms is the wait a Delay fault uses before its frame goes out.
            station.pushFault({f, 2000});
        } else if (word == "acks") {
            std::cout << "ACK " << station.ackCount() << ", NAK " << station.nakCount() << std::endl;
        } else if (!word.empty()) {
            // An empty line is ignored; any other unknown word shows the commands again.
            usage();
        }
    }
    return 0;
}
