// Writes the binary seeds of the SportIdent targets into fuzz/corpus/: card
// images and station streams as the station simulator of the device tests
// makes them, and card logs written by the program's own log writer. Run
// once after a change of the record layouts:
//   build-fuzz/fuzz/fuzz_make_seeds fuzz/corpus
#include "fuzz/FuzzSupport.h"

#include "core/AppCfg.h"
#include "core/WKCfg.h"
#include "devices/SIDecode.h"
#include "platform/IniFile.h"
#include "core/SIKartenTXT.h"
#include "tools/sisim/SIStationSimulator.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdio>

namespace {

using Sim = SIStationSimulator;

QString root;

// Creates the target's folder under root, making any missing parents, and then writes the seed
// file into it, so root must be set before the first call.
void seed(const QString &target, const QString &name, const QByteArray &bytes)
{
    QDir().mkpath(root + '/' + target);
    fuzz::WriteFile(root + '/' + target + '/' + name, bytes);
}

// Appends one byte: Sim::sum taken over the message without its first byte, cut to a char, so the
// command letter is left out of the sum.
QByteArray withSum(const QByteArray &message) { return message + char(Sim::sum(message.mid(1))); }

// Appends the 16-bit Sim::crc of the record, high byte first; a 10-byte punch record becomes 12
// bytes, which is why punchS.mid(0, 12) below takes all of it.
QByteArray withCRC(const QByteArray &record)
{
    const quint16 c = Sim::crc(record);
    return record + char(c >> 8) + char(c & 0xFF);
}

// Builds n punches with codes counting up from 31 and times 60 apart; n = 3 gives (31, 36000),
// (32, 36060) and (33, 36120), each with 3 as its last field.
std::vector<Sim::Punch6> punches6(int n)
{
    std::vector<Sim::Punch6> p;
    for (int i = 0; i < n; ++i)
        p.push_back({31 + i, 36000 + 60 * i, 3});
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    // Exactly one argument, the corpus folder, is accepted; anything else prints the usage line
    // and exits with 2 before any file is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    fuzz::Init(&argc, &argv);
    root = QString::fromLocal8Bit(argv[1]);

    const QByteArray card5 = Sim::card5Image(12345, 77, 3600, 7200, -1, {{31, 3700}, {32, 3800}, {33, 4000}});
    // Holds 36 punches, codes 31 to 66 and times 3700 to 4050 in steps of 10.
    const QByteArray card5Full = [] {
        std::vector<Sim::Punch5> p;
        for (int i = 0; i < 36; ++i)
            p.push_back({31 + i, 3700 + 10 * i});
        return Sim::card5Image(265535, 0, 43000, 200, 100, p);
    }();
    const Sim::Person6 person{"M\x81ller", "Anna", "OLG K\x94niz", "SUI", "F", "19800215"};
    const auto card6 = Sim::card6Blocks(700123, 42, 36000, 39000, punches6(3), person);
    const auto card6Full = Sim::card6Blocks(600002, 0, 36000, 39000, punches6(64));
    const QByteArray punchS = withCRC(QByteArray("S\x04\x1F\x00\x07\xA1\x2B\x8C\x9F\x10", 10));
    const QByteArray punchT = withCRC(QByteArray("T\x05\x20\x0F\x42\x40\x00\x01\x02\x80", 10));
    const QByteArray punch3 = withSum(QByteArray("3\x1F\x30\x39\x8C\x9F", 6));

    // si_backup: a pointer, then the records as the readout prepares them, newest first.
    const auto entry = [](const QByteArray &image) { return char(0) + image; };
    const QList<QByteArray> backup6 = Sim::backupRecords6(card6);
    // Each entry puts one zero byte before its image; the card 6 backup records go in as at(2),
    // at(1), at(0), the reverse of the list's order.
    seed("si_backup", "linear", QByteArray("\x05\xA8", 2) + entry(card5) + entry(backup6.at(2)) + entry(backup6.at(1))
                                    + entry(backup6.at(0)) + entry(card5Full));
    seed("si_backup", "card6-without-punch-blocks", QByteArray("\x01\x80", 2) + entry(backup6.at(0)) + entry(card5));

    // si_card: selector, 14 settings bytes, the answer.
    const QByteArray settings("\x01\x19\x05\x11\x00\x8C\xA0\x00\x00\x8C\xA0\x00\x1C\x20", 14);
    seed("si_card", "card5", char(0x00) + settings + char(0) + card5);
    seed("si_card", "card5-36-punches-12h", char(0x24) + settings + char(0) + card5Full);
    // Gives blocks 0, 1, 6 and 7 in that order, each as two zero bytes and then 128 bytes: the
    // block padded with 0xEE or cut to 128 bytes, or all 0xEE when the card has no such block.
    // Every answer is therefore 4 × 130 = 520 bytes.
    const auto blocks = [](const std::map<int, QByteArray> &b) {
        QByteArray out;
        for (int block : {0, 1, 6, 7}) {
            const auto it = b.find(block);
            out += QByteArray(2, '\0') + (it == b.end() ? QByteArray(128, char(0xEE)) : it->second.leftJustified(128, char(0xEE), true));
        }
        return out;
    };
    seed("si_card", "card6-person", char(0x01) + settings + blocks(card6));
    seed("si_card", "card6-64-punches-weekday", char(0x11) + settings + blocks(card6Full));
    seed("si_card", "online-punches", char(0x03) + settings + punchS.mid(0, 12) + punchT.mid(0, 12));
    // punch3 with its sum is 7 bytes, padded with zero bytes to the same 12 bytes that a CRC
    // record takes.
    seed("si_card", "short-punches", char(0x02) + settings + punch3.leftJustified(12, '\0') + punch3.leftJustified(12, '\0'));

    // si_frames: mode byte, then the stream.
    QByteArray stream;
    stream += Sim::frame("FI") + Sim::frame(withSum(QByteArray("1") + char(0) + card5));
    stream += char(0x06) + Sim::frame("FO");
    seed("si_frames", "card5-in-read-out", char(0x04) + stream);
    QByteArray six = Sim::frame(QByteArray("f\0\0\0\0\x0A\xAF\x1B", 8));
    // Blocks 0, 6 and 7 go out as separate frames, each with the block number after a zero byte
    // and the block padded or cut to 128 bytes, as in the si_card answers.
    for (int b : {0, 6, 7})
        six += Sim::frame(withSum(QByteArray("a") + char(0) + char(b) + card6.at(b).leftJustified(128, char(0xEE), true)));
    seed("si_frames", "card6-blocks", char(0x10) + six);
    seed("si_frames", "punches", char(0x01) + Sim::frame(punchS) + Sim::frame(punchT) + Sim::frame(punch3) + char(0x15));
    seed("si_frames", "punches-while-waiting", char(0x23) + Sim::frame(punchS) + Sim::frame(QByteArray("q\x01\x00", 3)));
    seed("si_frames", "doubled-stx-garbage", char(0x07) + QByteArray("\x02\x02") + Sim::frame(punchS).mid(1) + QByteArray("\xFF\x10\x02\x03", 4));

    // silog: 8 settings bytes, then records written by the log writer.
    const QString logName = fuzz::TempFile(QStringLiteral("seed.sid"));
    // The log is removed first, so the seed holds only the three records written below.
    QFile::remove(logName);
    QFile log;
    OpenSILog(logName, log);
    const QDate zeroDate(2026, 6, 13);
    const TWKZeit zero = 36000 * 9;
    // Decodes the card as the readout would before logging it. A card 5 answer keeps a zero byte
    // in front of its image. Card 6 blocks are decoded in the order 0, 1, 6, 7, each with two zero
    // bytes in front; 700123 is passed as the number only when block 0 is present.
    const auto store = [&](const QByteArray &answer, bool six, const std::map<int, QByteArray> &b) {
        TControlCard card;
        if (six) {
            for (int block : {0, 1, 6, 7})
                if (b.count(block))
                    DecodeCard6Block(QByteArray(2, '\0') + b.at(block), block, card, b.count(0) ? 700123 : 0);
        } else {
            card = *DecodeCard5Image(answer);
        }
        TTxtSITeilnSatz record(-1, SSMMSS, zeroDate, zero, false);
        record.AssignCard(card);
        WriteSILogRecord(record, log);
    };
    store(QByteArray(1, '\0') + card5, false, {});
    store({}, true, card6);
    store({}, true, card6Full);
    log.close();
    const QByteArray logSettings("\x00\x01\x1A\x05\x0C\x05\x7E\x40", 8);
    seed("silog", "three-cards", logSettings + fuzz::ReadFile(logName));
    // The same log as three-cards, cut to its first 1000 bytes.
    seed("silog", "older-size", logSettings + fuzz::ReadFile(logName).left(1000));

    // ini: 20 bytes of values, then the settings files the program writes.
    const QByteArray values("\x07\x00\x00\x00\x0A\x00\x00\x00\x14\x00\x00\x00\x20\x03\x00\x00\x58\x02\x00\x00", 20);
    const QString iniName = fuzz::TempFile(QStringLiteral("seed.ini"));
    QFile::remove(iniName);
    {
        TPXAppCfg cfg(iniName);
        IniFile ini(iniName);
        cfg.WriteIni(ini);
    }
    // The 20 bytes of values fill the number and the four rectangle values that IniFileFuzz reads
    // before the file itself.
    seed("ini", "program-ini", values + fuzz::ReadFile(iniName));
    // Removed again so that WK.CFG is written into a file of its own rather than on top of the
    // program INI seed.
    QFile::remove(iniName);
    {
        TPXWKCfg cfg;
        cfg.Name = QStringLiteral("Nachtlauf Zürich");
        cfg.ZT = 36000 * 19;
        IniFile ini(iniName);
        cfg.WriteCfg(ini);
    }
    seed("ini", "wk-cfg", values + fuzz::ReadFile(iniName));

    // Station answers: the question and piece size, its argument, the stream.
    {
        const char code = 0;
        QByteArray identity(14, '\0');
        identity[0] = char(0x00), identity[1] = char(0x07), identity[2] = char(0xA1), identity[3] = char(0x20);
        identity[4] = char(0x02);
        identity.replace(5, 3, "580");
        identity[8] = char(9), identity[9] = char(4), identity[10] = char(1), identity[11] = char(0x87);
        identity[12] = char(0x03), identity[13] = char(128);
        // The first byte packs one value into its low two bits and a second one shifted left by
        // two, so 0 | 7 << 2 is 28.
        seed("si_station", "identity",
             QByteArray(1, char(0 | 7 << 2)) + char(0) + Sim::frame(QByteArray("s") + code + char(0) + identity));
        QByteArray setting(14, '\0');
        setting[1] = char(0x20), setting[2] = char(4), setting[3] = char(31), setting[5] = char(0x02);
        seed("si_station", "setting-with-punch-between",
             QByteArray(1, char(0 | 3 << 2)) + char(13) + Sim::frame(punchS) + Sim::frame(QByteArray("s") + code + char(13 * 16) + setting));
        seed("si_station", "backup-pointer",
             QByteArray(1, char(1 | 1 << 2)) + char(0)
                 + Sim::frame(QByteArray("t") + code + char(0x05) + char(0x80) + char(1) + char(0xFF)));
        QByteArray record = card5;
        // The record is card5 with its byte order reversed; only its first 128 bytes go into the
        // frame.
        std::reverse(record.begin(), record.end());
        seed("si_station", "backup-record",
             QByteArray(1, char(2 | 15 << 2)) + char(0)
                 + Sim::frame(QByteArray("t") + code + char(0x01) + char(0x00) + char(0x80) + record.left(128)));
    }
    return 0;
}
