/* What the preloaded shims around the update lock share: the test for a lock
 * file's name, and open, open64, openat and openat64 passed on to the C
 * library with a hook on each side. A shim includes this once, in its one
 * source file, and defines the two hooks:
 * - beforeOpen(path, flags) runs before the real call;
 * - afterOpen(path, flags, fd) runs after it, with what it gave, and returns
 *   what the caller gets. */
#ifndef QUORVANE_LOCKFILESHIM_H
#define QUORVANE_LOCKFILESHIM_H

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <string.h>

static const char lockSuffix[] = ".update-lock";

static int endsWith(const char *text, size_t length, const char *suffix)
{
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && memcmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

static int isLockName(const char *path)
{
    return path && endsWith(path, strlen(path), lockSuffix);
}

static void beforeOpen(const char *path, int flags);
static int afterOpen(const char *path, int flags, int fd);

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
        beforeOpen(path, flags);                                                                               \
        return afterOpen(path, flags, real(path, flags, mode));                                                \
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
        beforeOpen(path, flags);                                                                               \
        return afterOpen(path, flags, real(folder, path, flags, mode));                                        \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)

#endif
