/*
 * Simulates a timing device on the master side of a pseudo-terminal: either REI2 lines or one of
 * three Alge line layouts, each with a time given in tenths of a second. Callers build a line,
 * spoil it with a chosen fault if asked, and queue it as chunks under m_mutex, then write a byte
 * to the wake pipe. The device thread polls the line and the pipe. It keeps every byte the driver
 * sends, answers each batch of input with the set reply, and then writes the queued chunks in
 * order, pausing after any chunk that asks for it. The thread starts only when the pty opens.
 */
#include "tools/timesim/TimeLineSimulator.h"
#include "tools/ptysim/SimulatorPty.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr char DLE = 0x10;
constexpr char DC2 = 0x12;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Negative values become 0. The number is zero-padded on the left, and right() keeps only the low
// digits when it is too wide: digits(123456, 5) gives "23456".
QByteArray digits(int value, int width)
{
    return QByteArray::number(qMax(0, value)).rightJustified(width, '0').right(width);
}

// hh:mm:ss.ffff cut to the fraction digits the device shows.
QByteArray algeTime(int time, int fraction)
{
    // 36000 tenths make an hour. time = 45678 gives 01:16:07 with tenth 8, and 45678 * 7 % 1000 =
    // 746 supplies the digits after it, so fraction 2 gives "01:16:07.87".
    return digits(time / 36000, 2) + ':' + digits(time / 600 % 60, 2) + ':' + digits(time / 10 % 60, 2) + '.'
           + (digits(time % 10, 1) + QByteArray::number(time * 7 % 1000).rightJustified(3, '0')).left(fraction);
}
} // namespace

// True for faults that leave the time line itself whole: bytes before it, a stray start byte, or a
// split write. The other faults change the line's bytes.
bool TimeLineSimulator::KeepsLine(Fault fault)
{
    switch (fault) {
    case Fault::None:
    case Fault::Noise:
    case Fault::StrayStart:
    case Fault::Split: return true;
    default: return false;
    }
}

const char *TimeLineSimulator::FaultName(Fault fault)
{
    // The table is indexed by the enum's value, so its order must follow the order of the Fault
    // enumerators.
    static const char *const names[] = {"none", "noise", "stray", "split", "drop", "extra", "trunc"};
    return names[int(fault)];
}

TimeLineSimulator::TimeLineSimulator(Device device, int algeType)
    : m_device(device)
    , m_algeType(algeType)
{
    // Without a pty no thread is started, and queued chunks are never written.
    if (!m_pty.open())
        return;
    m_thread = std::thread([this] { run(); });
}

TimeLineSimulator::~TimeLineSimulator()
{
    m_pty.close(m_thread, m_stop);
}

void TimeLineSimulator::setDevice(Device device, int algeType)
{
    std::lock_guard lock(m_mutex);
    m_device = device;
    m_algeType = algeType;
}

QByteArray TimeLineSimulator::rei2Line(int bib, int channel, int time, char flag)
{
    QByteArray line;
    line += DLE;
    line += " 0100000017";                 // 2-12: device data the program does not read
    line += digits(bib, 5);                // 13-17
    line += "123456789";                   // 18-26
    line += digits(channel, 3);            // 27-29: 000 is the start channel
    line += flag;                          // 30
    // Ten digits with no separators: for 45678 they are "0116078746".
    line += digits(time / 36000, 2) + digits(time / 600 % 60, 2) + digits(time / 10 % 60, 2)
            + digits(time % 10, 1) + digits(time * 7 % 1000, 3);   // 31-40
    line += "0000012345";                  // 41-50
    line += "\r\n";
    return line;
}

QByteArray TimeLineSimulator::algeLine(int type, int bib, int channel, int time, char first)
{
    // The channel is clamped to 0-9 so it always fills one digit.
    const QByteArray c = QByteArray::number(qBound(0, channel, 9));
    switch (type) {
    case 1: return "     K0" + c + ' ' + algeTime(time, 3) + '\r';
    // Type 2 carries neither bib nor channel, only the time with two fraction digits.
    case 2: return QByteArray(8, ' ') + algeTime(time, 2) + '\r';
    default: return first + digits(bib, 4) + " C" + c + "  " + algeTime(time, 4) + " GR\r";
    }
}

QByteArray TimeLineSimulator::timeLine(int bib, int channel, int time) const
{
    std::lock_guard lock(m_mutex);
    return m_device == Device::REI2 ? rei2Line(bib, channel, time) : algeLine(m_algeType, bib, channel, time);
}

QByteArray TimeLineSimulator::noise(int count)
{
    QByteArray bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < count; ++i)
        bytes += char(byte(m_random));
    return bytes;
}

void TimeLineSimulator::sendTime(int bib, int channel, int time, Fault fault)
{
    // timeLine takes m_mutex itself, so the line is built before the block below locks it.
    const QByteArray line = timeLine(bib, channel, time);
    std::deque<Chunk> chunks;
    {
        std::lock_guard lock(m_mutex);
        auto pick = [this](int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_random); };
        switch (fault) {
        case Fault::None: chunks.push_back({line}); break;
        case Fault::Noise: chunks.push_back({noise(pick(1, 12)) + line}); break;
        case Fault::StrayStart:
            // For REI2 a DLE or DC2 goes in front; otherwise one of the five characters "x ?m\n".
            chunks.push_back({QByteArray(1, m_device == Device::REI2 ? (pick(0, 1) ? DLE : DC2) : "x ?m\n"[pick(0, 4)]) + line});
            break;
        case Fault::Split: {
            // The cut lies in 1..size-1, so both parts are non-empty, and the first is followed by
            // a pause of 0-2 ms.
            const int cut = pick(1, int(line.size()) - 1);
            chunks.push_back({line.left(cut), pick(0, 2)});
            chunks.push_back({line.mid(cut)});
            break;
        }
        case Fault::Drop: chunks.push_back({QByteArray(line).remove(pick(0, int(line.size()) - 1), 1)}); break;
        // The noise byte goes at position 1 or later, never in front of the first byte.
        case Fault::Extra: chunks.push_back({QByteArray(line).insert(pick(1, int(line.size()) - 1), noise(1))}); break;
        // Only 1 to size-3 bytes are kept, so at least the last three are always lost, the line
        // ending among them.
        case Fault::Truncate: chunks.push_back({line.left(pick(1, int(line.size()) - 3))}); break;
        }
    }
    // The lock is released first because queue takes it again.
    queue(std::move(chunks));
}

void TimeLineSimulator::sendRaw(const QByteArray &bytes)
{
    queue({{bytes}});
}

void TimeLineSimulator::setReply(const QByteArray &reply)
{
    std::lock_guard lock(m_mutex);
    m_reply = reply;
}

QByteArray TimeLineSimulator::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void TimeLineSimulator::queue(std::deque<Chunk> chunks)
{
    {
        std::lock_guard lock(m_mutex);
        for (Chunk &chunk : chunks) {
            m_queued += chunk.bytes.size();
            m_chunks.push_back(std::move(chunk));
        }
    }
    // The byte on the wake pipe makes the thread's poll return at once instead of after its 200 ms
    // timeout.
    const char c = 1;
    (void)!::write(m_pty.wake[1], &c, 1);
}

void TimeLineSimulator::run()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_pty.master, POLLIN, 0}, {m_pty.wake[0], POLLIN, 0}};
        // The 200 ms timeout means m_stop is checked at least that often, even on a quiet line.
        const int n = ::poll(fds, 2, 200);
        if (n < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            char drain[64];
            // The wake bytes are drained so the pipe does not keep poll returning at once.
            while (::read(m_pty.wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            char buffer[512];
            QByteArray input;
            for (;;) {
                const ssize_t got = ::read(m_pty.master, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                input.append(buffer, int(got));
            }
            QByteArray reply;
            {
                std::lock_guard lock(m_mutex);
                m_received += input;
                // The reply goes out once per batch of input read, not once per command, and an
                // empty reply sends nothing.
                if (!input.isEmpty())
                    reply = m_reply;
            }
            if (!reply.isEmpty())
                writeAll(reply);
        }
        // Every queued chunk is written before the next poll. The lock is held only to pop a
        // chunk, so callers can queue more during a write or a pause.
        while (!m_stop) {
            Chunk chunk;
            {
                std::lock_guard lock(m_mutex);
                if (m_chunks.empty())
                    break;
                chunk = std::move(m_chunks.front());
                m_chunks.pop_front();
            }
            writeAll(chunk.bytes);
            m_written += chunk.bytes.size();
            if (chunk.pauseMs > 0)
                sleepMs(chunk.pauseMs);
        }
    }
}

// Partial writes continue from the offset. On EAGAIN or EINTR it waits up to 20 ms for room, any
// other error drops the rest, and m_stop stops it.
void TimeLineSimulator::writeAll(const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size() && !m_stop) {
        const ssize_t written = ::write(m_pty.master, bytes.constData() + offset, size_t(bytes.size() - offset));
        if (written < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                // The line is full: the reader has not caught up yet.
                pollfd out{m_pty.master, POLLOUT, 0};
                ::poll(&out, 1, 20);
                continue;
            }
            return;
        }
        offset += written;
    }
}
