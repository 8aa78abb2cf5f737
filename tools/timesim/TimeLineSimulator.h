#pragma once

#include "tools/ptysim/SimulatorPty.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

// An ALGE timer or a MicroGate REI2 on the master side of a pseudo-terminal
// pair. The driver under test opens devicePath() as its serial port. The
// device sends time lines as it would after a start or finish impulse, can
// spoil them on the way (noise, lost or added bytes, cut-off lines, lines
// written in pieces), and answers what the driver sends with a set reply.
//
// The device writes on its own thread; every public call may be made from any
// thread. Times are tenths of the day.
class TimeLineSimulator
{
public:
    enum class Device { REI2, ALGE };

    // What happens to one time line on its way to the driver.
    enum class Fault {
        None,
        Noise,       // random bytes before the line
        StrayStart,  // one record-start byte before the line
        Split,       // written in pieces with pauses
        Drop,        // one byte of the line is lost
        Extra,       // one random byte is added inside the line
        Truncate,    // the end of the line (with its terminator) is lost
    };
    static constexpr int FaultCount = 7;
    // The line's own bytes still arrive one after the other, whole.
    static bool KeepsLine(Fault fault);
    static const char *FaultName(Fault fault);

    // algeType: 0 Tdc8000/Timy, 1 S4, 2 S3.
    explicit TimeLineSimulator(Device device = Device::REI2, int algeType = 0);
    ~TimeLineSimulator();
    TimeLineSimulator(const TimeLineSimulator &) = delete;
    TimeLineSimulator &operator=(const TimeLineSimulator &) = delete;

    bool isOpen() const { return m_pty.master >= 0; }
    QString devicePath() const { return m_pty.slavePath; }
    Device device() const { return m_device; }
    int algeType() const { return m_algeType; }
    void setDevice(Device device, int algeType = 0);

    // The device's line for a time: kind from the channel (0 start, else
    // finish), the start number where the line has one.
    QByteArray timeLine(int bib, int channel, int time) const;
    // A REI2 time record; flag is position 30 ('0' for a record to take).
    static QByteArray rei2Line(int bib, int channel, int time, char flag = '0');
    // An ALGE line of the type; first: ' ', '?' (no start number) or 'm'.
    static QByteArray algeLine(int type, int bib, int channel, int time, char first = ' ');

    // Sends the time line with the fault.
    void sendTime(int bib, int channel, int time, Fault fault = Fault::None);
    void sendRaw(const QByteArray &bytes);
    // Whatever the driver writes is answered with these bytes (empty: no answer).
    void setReply(const QByteArray &reply);
    // What the driver has written so far.
    QByteArray received() const;
    // Every byte handed over so far is on the line. The reader must go on
    // reading meanwhile: a full line holds the device back.
    bool allWritten() const { return m_written >= m_queued; }

private:
    struct Chunk
    {
        QByteArray bytes;
        int pauseMs = 0;
    };
    void queue(std::deque<Chunk> chunks);
    QByteArray noise(int count);
    void run();
    void writeAll(const QByteArray &bytes);

    Device m_device;
    int m_algeType;
    SimulatorPty m_pty;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex;
    std::deque<Chunk> m_chunks;
    std::atomic<qint64> m_queued{0};
    std::atomic<qint64> m_written{0};
    QByteArray m_reply;
    QByteArray m_received;
    std::mt19937 m_random{20261212};
};
