/*
 * Preloaded into the test programs of the thread-sanitizer build
 * (scripts/sanitizer-tests.sh --thread builds it beside them).
 *
 * Where the kernel has process file descriptors, QProcess starts a child by
 * clone(CLONE_VM | CLONE_VFORK): until the child execs it runs on the
 * parent's memory. The sanitizer takes that start for a fork and resets its
 * own bookkeeping in the child, which is the parent's, so the parent later
 * reports races that never happened. Its own clone is the executable's, so
 * a preloaded clone would never be reached; but Qt asks once, by
 * waitid(P_PIDFD, ...) through syscall(), whether the kernel has those file
 * descriptors. Answered no, it starts every child with a plain fork, which
 * the sanitizer follows correctly. Every other call passes on unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/syscall.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

long syscall(long number, ...)
{
    va_list list;
    long a[6];
    va_start(list, number);
    for (int i = 0; i < 6; ++i)
        a[i] = va_arg(list, long);
    va_end(list);
    if (number == SYS_waitid && a[0] == P_PIDFD) {
        errno = ENOSYS;
        return -1;
    }
    static long (*next)(long, ...);
    if (!next)
        next = (long (*)(long, ...))dlsym(RTLD_NEXT, "syscall");
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
