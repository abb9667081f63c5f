/* A library whose relocation waits until a test lets it go: its one indirect function's resolver
   runs while the loader relocates it, and all that time the loader holds the lock a library's
   relocation holds (a large library, a GL driver, takes as long). The resolver runs before the
   library's calls into the C library are bound, so it makes its system calls itself. It creates
   /tmp/dorvel-slow-relocation-PID.held once it waits and reads one byte from the FIFO
   /tmp/dorvel-slow-relocation-PID.release; without that FIFO it does not wait. */
#include <fcntl.h>
#include <sys/syscall.h>

static long systemCall(long number, long a, long b, long c) {
    long result;
    __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
    return result;
}

/* "/tmp/dorvel-slow-relocation-" PID SUFFIX into path, without the C library. */
static void pathOf(char* path, long pid, const char* suffix) {
    const char* prefix = "/tmp/dorvel-slow-relocation-";
    int at = 0;
    for (const char* p = prefix; *p != '\0'; ++p) path[at++] = *p;
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + pid % 10);
        pid /= 10;
    } while (pid > 0);
    while (count > 0) path[at++] = digits[--count];
    for (const char* p = suffix; *p != '\0'; ++p) path[at++] = *p;
    path[at] = '\0';
}

static int released(void) { return 1; }

__attribute__((used)) static int (*resolveReleased(void))(void) {
    char held[64], release[64];
    const long pid = systemCall(SYS_getpid, 0, 0, 0);
    pathOf(held, pid, ".held");
    pathOf(release, pid, ".release");
    const long fifo = systemCall(SYS_open, (long)release, O_RDONLY | O_NONBLOCK, 0);
    if (fifo < 0) return released;
    systemCall(SYS_close, fifo, 0, 0);
    const long marker = systemCall(SYS_open, (long)held, O_WRONLY | O_CREAT, 0600);
    if (marker >= 0) systemCall(SYS_close, marker, 0, 0);
    const long waiting = systemCall(SYS_open, (long)release, O_RDONLY, 0);
    if (waiting >= 0) {
        char byte = 0;
        systemCall(SYS_read, waiting, (long)&byte, 1);
        systemCall(SYS_close, waiting, 0, 0);
    }
    return released;
}

int slowRelocationReleased(void) __attribute__((ifunc("resolveReleased")));

/* Bound at load: the reason the resolver runs while the library is relocated. */
int (*slowRelocationPointer)(void) = slowRelocationReleased;
