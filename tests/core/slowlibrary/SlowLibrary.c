/* A library whose constructor waits until the test lets it go: all that time its loader holds the
   dynamic loader's lock, as a large library (an editor's toolkit) does while it loads. The test names
   the marker file to create once it waits and the FIFO to read the release from. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void waitForRelease(void) {
    const char* held = getenv("DORVEL_SLOW_LIBRARY_HELD");
    const char* release = getenv("DORVEL_SLOW_LIBRARY_RELEASE");
    if (held == NULL || release == NULL) return;
    int marker = open(held, O_WRONLY | O_CREAT, 0600);
    if (marker >= 0) close(marker);
    int fifo = open(release, O_RDONLY);
    if (fifo < 0) return;
    char byte = 0;
    (void)read(fifo, &byte, 1);
    close(fifo);
}
