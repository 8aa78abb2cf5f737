#pragma once

#include <QString>

#include <atomic>
#include <thread>

// The line end a device simulator plays: the master side of a pseudo-terminal
// pair (raw, 4800 baud, non-blocking) whose slave side the driver opens as its
// serial port, and a pipe that wakes the simulator's thread when it must stop.
struct SimulatorPty
{
    int master = -1;
    int slave = -1;
    int wake[2] = {-1, -1};
    QString slavePath;

    // Opens the pair and the pipe; false (and nothing left open) when either fails.
    bool open();
    // Stops the thread through the wake pipe, then closes every descriptor.
    void close(std::thread &thread, std::atomic<bool> &stop);
    // Ends the exclusive use a serial port component claims when it opens
    // the line (TIOCEXCL). Its close ends it as well, but a process killed
    // with the port open never closes it, and our own slave descriptor keeps
    // the line alive: every later open by anyone but root would fail with
    // EBUSY. Called once the process that had the port is gone.
    void releaseExclusive() const;
};
