/*
 * Opens a raw 4800-baud pseudo-terminal pair and a non-blocking wake pipe for a simulator thread,
 * and tears them down again. close first stops and joins the thread through the pipe, and only
 * then closes the descriptors, so the thread never polls a closed one.
 */
#include "tools/ptysim/SimulatorPty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

bool SimulatorPty::open()
{
    termios raw{};
    cfmakeraw(&raw);
    cfsetispeed(&raw, B4800);
    cfsetospeed(&raw, B4800);
    char name[256] = {};
    if (openpty(&master, &slave, name, &raw, nullptr) != 0) {
        // Resetting to -1 makes close skip these descriptors.
        master = slave = -1;
        return false;
    }
    slavePath = QString::fromLocal8Bit(name);
    // A non-blocking master lets the reader drain until read fails instead of hanging.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(master);
        ::close(slave);
        master = slave = -1;
        return false;
    }
    return true;
}

void SimulatorPty::close(std::thread &thread, std::atomic<bool> &stop)
{
    if (thread.joinable()) {
        stop = true;
        const char c = 0;
        (void)!::write(wake[1], &c, 1);
        thread.join();
    }
    for (int fd : {master, slave, wake[0], wake[1]})
        if (fd >= 0)
            ::close(fd);
}

void SimulatorPty::releaseExclusive() const
{
    if (slave >= 0)
        ::ioctl(slave, TIOCNXCL);
}
