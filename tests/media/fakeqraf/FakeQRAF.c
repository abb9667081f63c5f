/* A stand-in for the maker's audio-file library, for the tests: the nine entry points over a
   trivial format ("FAKEQRAF", then channels, sample rate and frame count as 32-bit integers,
   then interleaved 32-bit floats). Built once complete and once without "Readd". */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*LogCallback)(const char* text, int32_t level);
/* Shared by all handles and null until set, so it is tested before each call. */
static LogCallback logger;

typedef struct {
    FILE* file;
    int32_t channels;
    int64_t frames;
} Handle;

void SetLogCallback(LogCallback callback) {
    logger = callback;
    if (logger) logger("fake QRAF ready", 0);
}

void* Open(const char* path, void* info, int32_t mode) {
    if (mode != 0x10001) {
        if (logger) logger("fake QRAF opens for reading only", 3);
        return NULL;
    }
    FILE* file = fopen(path, "rb");
    if (!file) return NULL;
    char magic[8];
    int32_t header[3];
    /* The order matters: 8 bytes of magic, then 12 of header, which leaves the file at byte 20,
       the first sample. Reading can start without a Seek. */
    if (fread(magic, 1, 8, file) != 8 || memcmp(magic, "FAKEQRAF", 8) != 0 || fread(header, 4, 3, file) != 3) {
        fclose(file);
        return NULL;
    }
    Handle* handle = calloc(1, sizeof(Handle));
    handle->file = file;
    handle->channels = header[0];
    handle->frames = header[2];
    /* Fills the caller's record by byte offset: frames as 64 bits at 0, sample rate at 8, channels
       at 12, format at 16. The caller must provide at least 20 bytes. */
    uint8_t* record = info;
    int64_t frames = header[2];
    memcpy(record, &frames, 8);
    memcpy(record + 8, &header[1], 4);
    memcpy(record + 12, &header[0], 4);
    int32_t format = 0x010006; /* float samples */
    memcpy(record + 16, &format, 4);
    return handle;
}

int32_t Close(void* opened) {
    Handle* handle = opened;
    fclose(handle->file);
    free(handle);
    return 0;
}

int64_t Seek(void* opened, int64_t frame, int32_t whence) {
    Handle* handle = opened;
    (void)whence;
    /* The position just past the last frame is allowed; a read there returns 0. */
    if (frame < 0 || frame > handle->frames) return -1;
    /* Frame 10 of a stereo file is at 20 + 10 * 4 * 2 = byte 100. */
    return fseek(handle->file, 20 + frame * 4 * handle->channels, SEEK_SET) == 0 ? frame : -1;
}

int64_t Readf(void* opened, float* buffer, int64_t frames) {
    Handle* handle = opened;
    /* With a whole frame as the item size, fread's count is already in frames. */
    return (int64_t)fread(buffer, 4 * (size_t)handle->channels, (size_t)frames, handle->file);
}

int64_t Reads(void* opened, int16_t* buffer, int64_t frames) {
    Handle* handle = opened;
    float sample;
    int64_t read = 0;
    for (; read < frames * handle->channels && fread(&sample, 4, 1, handle->file) == 1; ++read)
        buffer[read] = (int16_t)(sample * 32767.0f);
    /* The loop counts single samples, so they are turned back into frames. */
    return read / handle->channels;
}

int64_t Readi(void* opened, int32_t* buffer, int64_t frames) {
    (void)opened, (void)buffer, (void)frames;
    return 0;
}

#ifndef FAKE_QRAF_PARTIAL
int64_t Readd(void* opened, double* buffer, int64_t frames) {
    (void)opened, (void)buffer, (void)frames;
    return 0;
}
#endif

void GetFormatInfo(void* opened, uint8_t* description) {
    (void)opened;
    /* Copies 16 bytes with the terminator, so the buffer must hold that many. */
    strcpy((char*)description, "fake QRAF float");
}
