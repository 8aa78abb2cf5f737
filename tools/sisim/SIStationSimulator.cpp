/*
 * Simulates a serial station on the master side of a pseudo-terminal. Public calls queue actions
 * with post, and the station thread runs them, so all card, memory and setting state is changed on
 * that thread alone. run polls the master and the wake pipe, runs queued actions, then feeds input
 * to onInput. onInput splits ACK/NAK bytes and STX…ETX frames and passes each frame to
 * handleFrame, whose answers go through sendMessage, where leader, trailer and one queued fault
 * shape the bytes writeBytes puts out. Counters, logs, faults, leader and trailer sit under
 * m_mutex because the test thread reads or sets them directly.
 */
#include "tools/sisim/SIStationSimulator.h"
#include "tools/ptysim/SimulatorPty.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ACK = 0x06;
constexpr char DLE = 0x10;
constexpr char NAK = 0x15;

// Rates not listed map to B0, so baudMatches then passes only while the line itself is at B0.
speed_t speedOf(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Big-endian: value 0x1234 at 5 puts 0x12 in byte 5 and 0x34 in byte 6.
void put16(QByteArray &bytes, int at, int value)
{
    bytes[at] = char((value >> 8) & 0xFF);
    bytes[at + 1] = char(value & 0xFF);
}

void put32(QByteArray &bytes, int at, qint32 value)
{
    put16(bytes, at, (value >> 16) & 0xFFFF);
    put16(bytes, at + 2, value & 0xFFFF);
}

void putText(QByteArray &bytes, int first, int last, const QByteArray &text)
{
    for (int i = first; i <= last; ++i)
        bytes[i] = i - first < text.size() ? text.at(i - first) : ' ';
}

// Backup memory holds each record byte-reversed; setBackupMemory stores records through this.
QByteArray reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// A card 6 punch record PTD CN TH TL.
void putPunch6(QByteArray &bytes, int at, int code, int secondsOfDay, int weekday)
{
    // Worked example: code 300, 50000 s, weekday 3 gives pm 1, first byte 0x40|0x06|0x01 = 0x47,
    // code byte 44 and time 6800 (seconds within the half day).
    const int pm = secondsOfDay >= 43200 ? 1 : 0;
    bytes[at] = char(((code >> 8) << 6) | (weekday << 1) | pm);
    bytes[at + 1] = char(code & 0xFF);
    put16(bytes, at + 2, secondsOfDay % 43200);
}
} // namespace

SIStationSimulator::SIStationSimulator()
{
    // Without the pty no thread starts, so posted actions never run and flush waits out its
    // timeout.
    if (!m_pty.open())
        return;
    m_thread = std::thread([this] { run(); });
}

SIStationSimulator::~SIStationSimulator()
{
    m_pty.close(m_thread, m_stop);
}

// Actions run on the station thread in the order posted. The byte written only wakes poll; run
// drains the pipe without reading its value.
void SIStationSimulator::post(std::function<void()> action)
{
    {
        std::lock_guard lock(m_mutex);
        m_actions.push_back(std::move(action));
    }
    const char c = 1;
    (void)!::write(m_pty.wake[1], &c, 1);
}

void SIStationSimulator::setBaudRate(int baud)
{
    post([this, baud] { m_baud = baud; });
}

void SIStationSimulator::setSilent(bool silent)
{
    post([this, silent] { m_silent = silent; });
}

void SIStationSimulator::setAutoSendCard6(bool on)
{
    post([this, on] { m_autoCard6 = on; });
}

void SIStationSimulator::insertCard5(const QByteArray &image)
{
    post([this, image] {
        // Replaces any card already inserted, without sending "FO" for it.
        m_card = Card{};
        m_card.type = 5;
        // Pads or truncates the image to exactly 128 bytes.
        m_card.image5 = image.leftJustified(128, '\0', true);
        sendMessage(QByteArray("FI"), false);
    });
}

void SIStationSimulator::insertCard6(qint32 number, const std::map<int, QByteArray> &blocks)
{
    post([this, number, blocks] {
        m_card = Card{};
        m_card.type = 6;
        m_card.number = number;
        m_card.blocks6 = blocks;
        if (m_autoCard6) {
            // A station that sends the blocks on its own, unannounced.
            m_card.read = true;
            for (int block : {0, 6, 7})
                sendCard6Block(block);
            return;
        }
        // Announcement: 'f', three zero bytes, then the card number as four big-endian bytes.
        QByteArray message("f");
        message.append(QByteArray(3, '\0'));
        QByteArray n(4, '\0');
        put32(n, 0, number);
        message.append(n);
        sendMessage(message, false);
    });
}

void SIStationSimulator::removeCard()
{
    post([this] {
        // With no card inserted, nothing is sent.
        if (m_card.type == 0)
            return;
        m_card = Card{};
        sendMessage(QByteArray("FO"), false);
    });
}

void SIStationSimulator::sendPunch(const QByteArray &record)
{
    post([this, record] {
        QByteArray message = record;
        // Records starting with '3' get a one-byte sum over every byte after the first; all others
        // get the two-byte CRC over the whole record, high byte first.
        if (record.startsWith('3')) {
            message.append(char(sum(record.mid(1))));
        } else {
            const quint16 c = crc(record);
            message.append(char(c >> 8));
            message.append(char(c & 0xFF));
        }
        // withSum is false because the check bytes are already appended above.
        sendMessage(message, false);
    });
}

void SIStationSimulator::sendRaw(const QByteArray &bytes)
{
    post([this, bytes] { writeBytes(bytes, false); });
}

// Returns once the station thread has run every action posted before this one, or after 60
// seconds.
void SIStationSimulator::flush()
{
    // Shared ownership keeps the promise alive if the wait times out before the action runs.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> doneNow = done->get_future();
    post([done] { done->set_value(); });
    // A station thread that has ended does nothing more anyway.
    doneNow.wait_for(std::chrono::seconds(60));
}

// Applied at once, not posted: the next skipFrames messages go out bare, then the one after
// carries the trailer and clears it. With skipFrames 2, the third message gets it.
void SIStationSimulator::setTrailer(const QByteArray &bytes, int skipFrames)
{
    std::lock_guard lock(m_mutex);
    m_trailer = bytes;
    m_trailerSkip = skipFrames;
}

// Same rule as setTrailer, but the bytes go before the frame.
void SIStationSimulator::setLeader(const QByteArray &bytes, int skipFrames)
{
    std::lock_guard lock(m_mutex);
    m_leader = bytes;
    m_leaderSkip = skipFrames;
}

void SIStationSimulator::setBackupMemory(const QList<QByteArray> &records, int ringRecords)
{
    post([this, records, ringRecords] {
        // Unwritten memory reads as 0xFF; records start at byte 256, 128 bytes each.
        m_memory = QByteArray(65536, char(0xFF));
        m_newest = m_highest = 0;
        int slot = 0;
        for (const QByteArray &record : records) {
            // ringRecords wraps the slot: ring 3 with five records writes slots 0,1,2,0,1, leaving
            // m_newest 384 and m_highest 512.
            if (ringRecords > 0 && slot >= ringRecords)
                slot = 0;
            const int at = 256 + 128 * slot;
            // Slot 509 ends exactly at 65536, so slot 510 and later records are dropped.
            if (at + 128 > m_memory.size())
                break;
            const QByteArray bytes = record.leftJustified(128, '\0', true);
            m_memory.replace(at, 128, reversed(bytes));
            m_newest = at;
            m_highest = std::max(m_highest, at);
            ++slot;
        }
    });
}

void SIStationSimulator::setBackupPointer(int pointer)
{
    // A negative pointer makes answerMemory report m_highest instead.
    post([this, pointer] { m_pointer = pointer; });
}

// Builds the three backup records for a card 6, blocks 0, 6 and 7 in that order, each 128 bytes
// padded with 0xEE and missing blocks all 0xEE.
QList<QByteArray> SIStationSimulator::backupRecords6(const std::map<int, QByteArray> &blocks)
{
    QList<QByteArray> records;
    for (int block : {0, 6, 7}) {
        auto it = blocks.find(block);
        QByteArray bytes = it != blocks.end() ? it->second.leftJustified(128, char(0xEE), true) : QByteArray(128, char(0xEE));
        // The mark of a card 6 at the head of block 0.
        if (block == 0)
            bytes.replace(4, 4, QByteArray(4, char(0xED)));
        records << bytes;
    }
    return records;
}

void SIStationSimulator::setSystemData(const SystemData &data)
{
    post([this, data] { m_system = data; });
}

void SIStationSimulator::setMode(int mode, int codeNumber)
{
    post([this, mode, codeNumber] {
        m_system.mode = mode;
        m_system.codeNumber = codeNumber;
    });
}

bool SIStationSimulator::isSwitchedOff() const
{
    return m_off;
}

void SIStationSimulator::switchOn()
{
    m_off = false;
}

void SIStationSimulator::answerMemory(const QByteArray &data)
{
    // Requests before setBackupMemory, or shorter than three bytes, get no answer.
    if (data.size() < 3 || m_memory.isEmpty())
        return;
    const int address = (quint8(data.at(0)) << 8) | quint8(data.at(1));
    const int length = quint8(data.at(2));
    // The byte after the command: the high byte of the code number.
    const char code = char(m_system.codeNumber >> 8);
    // Address 0xFFFF asks for the pointer: the reply carries it as two big-endian bytes followed
    // by 1 and 0.
    if (address == 0xFFFF) {
        const int pointer = m_pointer >= 0 ? m_pointer : m_highest;
        sendMessage(QByteArray("t") + code + char(pointer >> 8) + char(pointer & 0xFF) + char(1) + char(0), false);
        return;
    }
    // Address 0 asks for the record written last.
    const int at = address == 0 ? m_newest : address;
    // Length 0 means 256 bytes; bytes past the end of memory read as 0xFF. Address 0x0100 with
    // length 0 returns bytes 256..511.
    const int count = length == 0 ? 256 : length;
    QByteArray bytes = m_memory.mid(at, count).leftJustified(count, char(0xFF), true);
    // The reply echoes the requested length byte, not count.
    sendMessage(QByteArray("t") + code + char(at >> 8) + char(at & 0xFF) + char(length) + bytes, false);
}

QByteArray SIStationSimulator::systemBlock(int block) const
{
    // Always 14 bytes; blocks other than 0 and 13 come back all zero.
    QByteArray d(14, '\0');
    if (block == 0) {
        put32(d, 0, qint32(m_system.serialNumber));
        d[4] = char(m_system.function);
        putText(d, 5, 7, m_system.software);
        d[8] = char(m_system.year);
        d[9] = char(m_system.month);
        d[10] = char(m_system.day);
        d[11] = char(m_system.hardware);
        d[12] = char(m_system.board);
        d[13] = char(m_system.memoryKB);
    } else if (block == 13) {
        // The current setting; the other entries stay empty.
        d[0] = char(m_system.training ? 0x20 : 0);
        d[1] = char(m_system.mode);
        // Only the low byte of the code number fits here; replies carry the high byte separately.
        d[2] = char(m_system.codeNumber);
        d[4] = char(m_system.autoSend ? 0x02 : 0);
    }
    return d;
}

void SIStationSimulator::pushFault(FaultSpec fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.push_back(fault);
}

int SIStationSimulator::ackCount() const
{
    // The station thread updates these counters under the same lock.
    std::lock_guard lock(m_mutex);
    return m_acks;
}

int SIStationSimulator::nakCount() const
{
    std::lock_guard lock(m_mutex);
    return m_naks;
}

QList<qint32> SIStationSimulator::ackedCards() const
{
    std::lock_guard lock(m_mutex);
    QList<qint32> cards;
    for (const Ack &ack : m_ackList)
        cards << ack.card;
    return cards;
}

QList<SIStationSimulator::Ack> SIStationSimulator::acks() const
{
    std::lock_guard lock(m_mutex);
    return m_ackList;
}

qint32 SIStationSimulator::cardInStation() const
{
    if (m_card.type == 6)
        return m_card.number;
    // Images shorter than seven bytes report no card, like an empty station.
    if (m_card.type != 5 || m_card.image5.size() < 7)
        return -1;
    // The number as a card 5 image carries it: a series above 1 counts in hundred thousands.
    const int low = (quint8(m_card.image5.at(4)) << 8) | quint8(m_card.image5.at(5));
    const int series = quint8(m_card.image5.at(6));
    // Bytes 0x30 0x39 0x02 give low 12345 and series 2, so 212345; series 0 or 1 yields just
    // 12345.
    return series > 1 ? series * 100000 + low : low;
}

QByteArray SIStationSimulator::commands() const
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

QByteArray SIStationSimulator::modesSet() const
{
    std::lock_guard lock(m_mutex);
    return m_modes;
}

int SIStationSimulator::commandCount(char command) const
{
    return int(commands().count(command));
}

// The command byte stays bare; each later byte below 0x20 gets a DLE before it. "a",0x00,0x06
// becomes STX 'a' DLE 0x00 DLE 0x06 ETX.
QByteArray SIStationSimulator::frame(const QByteArray &message)
{
    QByteArray out;
    out.append(STX);
    out.append(message.at(0));
    for (int i = 1; i < message.size(); ++i) {
        if (quint8(message.at(i)) < 0x20)
            out.append(DLE);
        out.append(message.at(i));
    }
    out.append(ETX);
    return out;
}

quint8 SIStationSimulator::sum(const QByteArray &bytes)
{
    // Sum modulo 256.
    unsigned total = 0;
    for (char c : bytes)
        total += quint8(c);
    return quint8(total & 0xFF);
}

// The station's CRC: the first two bytes seed the register, then the rest is
// shifted through it word by word, a zero word (or the odd last byte) closing it.
quint16 SIStationSimulator::crc(const QByteArray &bytes)
{
    const int count = bytes.size();
    if (count < 2)
        return 0;
    quint32 reg = (quint8(bytes[0]) << 8) | quint8(bytes[1]);
    if (count == 2)
        return quint16(reg);
    int index = 2;
    // Runs count/2 rounds, the last one closing: with five bytes the word at 2..3, then byte 4
    // shifted high; with four bytes the word at 2..3, then a zero word.
    for (int left = count / 2; left > 0; --left) {
        quint32 value;
        if (left > 1) {
            value = (quint8(bytes[index]) << 8) | quint8(bytes[index + 1]);
            index += 2;
        } else {
            value = count % 2 ? quint32(quint8(bytes[index]) << 8) : 0;
        }
        for (int bit = 0; bit < 16; ++bit) {
            const bool carry = reg & 0x8000;
            reg = ((reg << 1) | ((value >> 15) & 1)) & 0xFFFF;
            // 0x8005 is the polynomial folded in when a bit carries out of the top.
            if (carry)
                reg ^= 0x8005;
            value = (value << 1) & 0xFFFF;
        }
    }
    return quint16(reg);
}

bool SIStationSimulator::baudMatches() const
{
    // m_baud 0 turns the check off; a failed tcgetattr also counts as a match.
    if (m_baud == 0)
        return true;
    termios t{};
    // The master of a pseudo-terminal reports the line settings of its slave.
    if (tcgetattr(m_pty.master, &t) != 0)
        return true;
    // A mismatch makes run discard input and writeBytes withhold output, as a line at the wrong
    // speed would.
    return cfgetispeed(&t) == speedOf(m_baud);
}

void SIStationSimulator::run()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_pty.master, POLLIN, 0}, {m_pty.wake[0], POLLIN, 0}};
        // The 200 ms timeout lets m_stop be seen even if no wake byte arrives.
        const int n = ::poll(fds, 2, 200);
        // A signal interruption just starts another round; any other poll error ends the thread.
        if (n < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // One poll may cover several posts, so the whole pipe is drained.
            while (::read(m_pty.wake[0], drain, sizeof drain) > 0) {
            }
        }
        for (;;) {
            std::function<void()> action;
            {
                std::lock_guard lock(m_mutex);
                // The lock is held only to take one action; the action runs unlocked because it
                // may itself lock m_mutex.
                if (m_actions.empty())
                    break;
                action = std::move(m_actions.front());
                m_actions.pop_front();
            }
            action();
        }
        if (fds[0].revents & POLLIN) {
            char buffer[512];
            for (;;) {
                const ssize_t got = ::read(m_pty.master, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                // Bytes read at a mismatched speed are thrown away, not buffered.
                if (baudMatches())
                    onInput(QByteArray(buffer, int(got)));
            }
        }
    }
}

void SIStationSimulator::onInput(const QByteArray &bytes)
{
    // Input accumulates across reads, so a frame split over several reads completes later.
    m_input.append(bytes);
    for (;;) {
        if (m_input.isEmpty())
            return;
        const char first = m_input.at(0);
        // ACK and NAK count only at the head of the buffer, between frames; an ACK also logs the
        // card in the station and whether it has been read.
        if (first == ACK || first == NAK) {
            std::lock_guard lock(m_mutex);
            (first == ACK ? m_acks : m_naks)++;
            if (first == ACK)
                m_ackList.append(Ack{cardInStation(), m_card.type != 0 && m_card.read});
            m_input.remove(0, 1);
            continue;
        }
        // Any other stray byte before STX is dropped.
        if (first != STX) {
            m_input.remove(0, 1);
            continue;
        }
        int pos = 0;
        // Repeated STX bytes before the command are skipped.
        while (pos < m_input.size() && m_input.at(pos) == STX)
            ++pos;
        if (pos >= m_input.size())
            return;
        const char command = m_input.at(pos++);
        QByteArray data;
        bool complete = false;
        while (pos < m_input.size()) {
            char c = m_input.at(pos++);
            if (c == DLE) {
                // A DLE as the last buffered byte waits for the byte it escapes.
                if (pos >= m_input.size())
                    break;
                data.append(m_input.at(pos++));
            } else if (c == ETX) {
                complete = true;
                break;
            } else {
                data.append(c);
            }
        }
        // An unfinished frame stays in the buffer untouched until more input arrives.
        if (!complete)
            return;
        m_input.remove(0, pos);
        {
            std::lock_guard lock(m_mutex);
            // The command is logged even when handleFrame then ignores it.
            m_commands.append(command);
        }
        handleFrame(command, data);
    }
}

void SIStationSimulator::handleFrame(char command, const QByteArray &data)
{
    // Silent or switched-off stations answer nothing; 'x' switches off until switchOn.
    if (m_silent || m_off)
        return;
    switch (command) {
    case 't':
        answerMemory(data);
        break;
    case 's':
        if (!data.isEmpty())
            sendMessage(QByteArray("s") + char(m_system.codeNumber >> 8) + data.at(0)
                            + systemBlock(quint8(data.at(0)) / 16),
                        false);
        break;
    case 'x':
        if (!data.isEmpty()) {
            sendMessage(QByteArray("x") + char(m_system.codeNumber >> 8) + data.at(0), false);
            m_off = true;
        }
        break;
    case 'q':
        sendMessage(QByteArray("q\x01", 2) + char(0), false);
        break;
    case 'H':
        sendMessage(QByteArray("H"), false);
        break;
    case 'p':
        if (!data.isEmpty()) {
            {
                std::lock_guard lock(m_mutex);
                m_modes.append(data.at(0));
            }
            sendMessage(QByteArray("p\x01", 2) + data.at(0), false);
        }
        break;
    case '1':
        if (m_card.type == 5) {
            m_card.read = true;
            sendMessage(card5Message(m_card.image5), false);
        }
        break;
    case 'a':
        if (m_card.type == 6 && !data.isEmpty()) {
            m_card.read = true;
            const int block = quint8(data.at(0));
            // Block 8 asks for all three blocks, sent as 0, 6, 7.
            if (block == 8) {
                for (int b : {0, 6, 7})
                    sendCard6Block(b);
            } else {
                sendCard6Block(block);
            }
        }
        break;
    default:
        break;
    }
}

void SIStationSimulator::sendCard6Block(int block)
{
    // Blocks never supplied go out as 128 bytes of 0xEE.
    QByteArray bytes(128, char(0xEE));
    auto it = m_card.blocks6.find(block);
    if (it != m_card.blocks6.end())
        bytes = it->second;
    sendMessage(card6BlockMessage(block, bytes), false);
}

QByteArray SIStationSimulator::card5Message(const QByteArray &image)
{
    // Command '1', a zero byte, the 128-byte image, then a sum over all but the command byte.
    QByteArray message = QByteArray("1") + char(0) + image.leftJustified(128, '\0', true);
    message.append(char(sum(message.mid(1))));
    return message;
}

QByteArray SIStationSimulator::card6BlockMessage(int block, const QByteArray &bytes)
{
    QByteArray message = QByteArray("a") + char(0) + char(block) + bytes.leftJustified(128, char(0xEE), true);
    message.append(char(sum(message.mid(1))));
    return message;
}

void SIStationSimulator::sendMessage(const QByteArray &messageWithCommand, bool withSum)
{
    QByteArray message = messageWithCommand;
    if (withSum)
        message.append(char(sum(message.mid(1))));
    FaultSpec fault;
    QByteArray trailer, leader;
    {
        std::lock_guard lock(m_mutex);
        // Leader and trailer are taken before the fault is applied, so a dropped message still
        // uses them up.
        if (m_trailerSkip > 0)
            --m_trailerSkip;
        else
            trailer = std::exchange(m_trailer, {});
        if (m_leaderSkip > 0)
            --m_leaderSkip;
        else
            leader = std::exchange(m_leader, {});
        // Each message takes at most one queued fault, oldest first.
        if (!m_faults.empty()) {
            fault = m_faults.front();
            m_faults.pop_front();
        }
    }
    switch (fault.fault) {
    case Fault::Drop:
        return;
    case Fault::Delay:
        sleepMs(fault.delayMs);
        break;
    case Fault::WrongSum:
        // WrongSum bumps the last message byte before framing, so the check value no longer
        // matches.
        message[message.size() - 1] = char(message.at(message.size() - 1) + 1);
        break;
    default:
        break;
    }
    QByteArray bytes = frame(message);
    if (fault.fault == Fault::Garbage)
        bytes.prepend(QByteArray("\x55\xAA\x41\x7F\x30\xC3", 6));
    if (fault.fault == Fault::DoubledStx)
        bytes.prepend(STX);
    // Truncated removes up to five bytes from offset 4, leaving at least six: a 20-byte frame
    // loses bytes 4..8, a 10-byte frame loses four.
    if (fault.fault == Fault::Truncated && bytes.size() > 8)
        bytes.remove(4, std::min<int>(5, bytes.size() - 6));
    // Repeat sends the whole framed message twice, back to back.
    if (fault.fault == Fault::Repeat)
        bytes += bytes;
    // Split writes one byte at a time with 2 ms gaps.
    writeBytes(leader + bytes + trailer, fault.fault == Fault::Split);
}

void SIStationSimulator::writeBytes(const QByteArray &bytes, bool split)
{
    if (!baudMatches())
        return;
    // Partial writes advance the offset; EAGAIN and EINTR retry after 1 ms, any other error
    // abandons the rest.
    int offset = 0;
    while (offset < bytes.size()) {
        const int chunk = split ? 1 : int(bytes.size()) - offset;
        const ssize_t written = ::write(m_pty.master, bytes.constData() + offset, size_t(chunk));
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                sleepMs(1);
                continue;
            }
            return;
        }
        offset += int(written);
        if (split)
            sleepMs(2);
    }
}

QByteArray SIStationSimulator::card5Image(int number, int startNumber, int start, int finish, int check,
                                          const std::vector<Punch5> &punches)
{
    QByteArray img(128, '\0');
    // Numbers above 65535 split into series and remainder: 212345 gives series 2, low 12345;
    // smaller numbers use series 1.
    const int series = number > 65535 ? number / 100000 : 1;
    const int low = number > 65535 ? number % 100000 : number;
    img[4] = char((low >> 8) & 0xFF);
    img[5] = char(low & 0xFF);
    img[6] = char(series);
    put16(img, 17, startNumber);
    img[27] = char(0x20);   // 0xEEEE marks a missing time
    put16(img, 19, start < 0 ? 0xEEEE : start);
    put16(img, 21, finish < 0 ? 0xEEEE : finish);
    put16(img, 25, check < 0 ? 0xEEEE : check);
    // Byte 23 holds the punch count plus one.
    img[23] = char(punches.size() + 1);
    img[24] = 'V';
    for (int k = 1; k <= int(punches.size()) && k <= 36; ++k) {
        const Punch5 &p = punches[size_t(k - 1)];
        if (k <= 30) {
            // Punches 1..30 go five to a 16-byte row starting at row 2, three bytes each: punch 1
            // at 33..35, punch 5 at 45..47, punch 6 at 49..51.
            const int b = (k - 1) / 5 + 2;
            const int j = k % 5 == 0 ? 5 : k % 5;
            img[16 * b + 3 * j - 2] = char(p.code);
            put16(img, 16 * b + 3 * j - 1, p.seconds);
        } else {
            // Punches 31..36 keep only their code, at 32, 48 up to 112; later punches are ignored.
            img[16 * (k - 29)] = char(p.code);
        }
    }
    return img;
}

std::map<int, QByteArray> SIStationSimulator::card6Blocks(qint32 number, int startNumber, int start, int finish,
                                                          const std::vector<Punch6> &punches,
                                                          const Person6 &person)
{
    QByteArray b0(128, char(0xEE));
    put32(b0, 10, number);
    // The count is one byte, taken from all punches given.
    b0[18] = char(punches.size());
    if (finish >= 0)
        putPunch6(b0, 20, 2, finish, 0);
    if (start >= 0)
        putPunch6(b0, 24, 1, start, 0);
    put32(b0, 40, startNumber);
    putText(b0, 48, 67, person.surname);
    putText(b0, 68, 87, person.firstName);
    putText(b0, 88, 91, person.country);
    putText(b0, 92, 127, person.club);

    QByteArray b1(128, ' ');
    putText(b1, 112, 115, person.sex);
    putText(b1, 116, 123, person.birth);
    b1[124] = 1;    // produced 1 March 2008
    b1[125] = 3;
    b1[126] = 20;
    b1[127] = 8;

    QByteArray b6(128, char(0xEE));
    QByteArray b7(128, char(0xEE));
    for (int k = 1; k <= int(punches.size()) && k <= 64; ++k) {
        const Punch6 &p = punches[size_t(k - 1)];
        // Four bytes per punch: punches 1..32 fill block 6, 33..64 fill block 7 from offset 0;
        // later ones are dropped.
        putPunch6(k <= 32 ? b6 : b7, 4 * ((k - 1) % 32), p.code, p.seconds, p.weekday);
    }
    return {{0, b0}, {1, b1}, {6, b6}, {7, b7}};
}
