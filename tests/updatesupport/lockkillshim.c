/* Preloaded into a program under test (LD_PRELOAD): ends the process with
 * SIGKILL the moment it has made a file named "*.update-lock" exclusively,
 * before anything is written into it. That is what a kill, a crash or a
 * power loss at that instant leaves: an empty lock file and no holder. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <string.h>

static int endsWithLockName(const char *path)
{
    static const char suffix[] = ".update-lock";
    const size_t length = path ? strlen(path) : 0;
    return length >= sizeof suffix - 1 && strcmp(path + length - (sizeof suffix - 1), suffix) == 0;
}

static int watch(const char *path, int flags, int fd)
{
    if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL) && endsWithLockName(path))
        raise(SIGKILL);
    return fd;
}

static mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

#define FORWARD_OPEN(name)                                                                                     \
    int name(const char *path, int flags, ...)                                                                 \
    {                                                                                                          \
        static int (*real)(const char *, int, ...);                                                            \
        va_list arguments;                                                                                     \
        va_start(arguments, flags);                                                                            \
        const mode_t mode = modeOf(flags, arguments);                                                          \
        va_end(arguments);                                                                                     \
        if (!real)                                                                                             \
            real = (int (*)(const char *, int, ...))dlsym(RTLD_NEXT, #name);                                   \
        return watch(path, flags, real(path, flags, mode));                                                    \
    }

#define FORWARD_OPENAT(name)                                                                                   \
    int name(int folder, const char *path, int flags, ...)                                                     \
    {                                                                                                          \
        static int (*real)(int, const char *, int, ...);                                                       \
        va_list arguments;                                                                                     \
        va_start(arguments, flags);                                                                            \
        const mode_t mode = modeOf(flags, arguments);                                                          \
        va_end(arguments);                                                                                     \
        if (!real)                                                                                             \
            real = (int (*)(int, const char *, int, ...))dlsym(RTLD_NEXT, #name);                              \
        return watch(path, flags, real(folder, path, flags, mode));                                            \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
