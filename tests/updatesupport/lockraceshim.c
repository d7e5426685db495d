/* Preloaded into the processes of a lock race (LD_PRELOAD): widens each gap
 * between the steps of taking a lock file named "*.update-lock", so that the
 * orders in which two processes' steps can meet all come up within a few
 * rounds instead of one in thousands. With QUORVANE_LOCK_RACE_MS=d:
 * - opening such a file that exists (to judge it, to read its holder) waits
 *   d before the open;
 * - making one exclusively (as QLockFile makes its file) waits 2d after it
 *   is made, before its maker can lock it and write its holder;
 * - locking one with flock waits d before the lock.
 * Nothing else changes: every call still does what it did. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "lockfileshim.h"

static void delay(int times)
{
    const char *setting = getenv("QUORVANE_LOCK_RACE_MS");
    const long ms = setting ? atol(setting) * times : 0;
    if (ms <= 0)
        return;
    struct timespec left = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

static void beforeOpen(const char *path, int flags)
{
    if (isLockName(path) && !(flags & O_CREAT))
        delay(1);
}

static int afterOpen(const char *path, int flags, int fd)
{
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL) && isLockName(path))
        delay(2);
    return fd;
}

int flock(int fd, int operation)
{
    static int (*real)(int, int);
    if (!real)
        real = (int (*)(int, int))dlsym(RTLD_NEXT, "flock");
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target);
    if (length > 0 && (size_t)length < sizeof target
        && (endsWith(target, (size_t)length, lockSuffix) || endsWith(target, (size_t)length, ".update-lock (deleted)")))
        delay(1);
    return real(fd, operation);
}
