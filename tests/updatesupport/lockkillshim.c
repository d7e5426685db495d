/* Preloaded into a program under test (LD_PRELOAD): ends the process with
 * SIGKILL the moment it has made a file named "*.update-lock" exclusively,
 * before anything is written into it. That is what a kill, a crash or a
 * power loss at that instant leaves: an empty lock file and no holder. */
#define _GNU_SOURCE
#include <signal.h>

#include "lockfileshim.h"

static void beforeOpen(const char *path, int flags)
{
    (void)path;
    (void)flags;
}

static int afterOpen(const char *path, int flags, int fd)
{
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL) && isLockName(path))
        raise(SIGKILL);
    return fd;
}
