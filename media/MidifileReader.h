#pragma once
// A callback-driven Standard MIDI File parser: chunks, delta times, running status, channel
// messages, system-exclusive packets and meta events, one virtual callback per item. The parse
// stops at the first error, keeping whatever the callbacks were given before it.

#include <cstdint>
#include <string>

class Midifile_reader {
public:
    virtual ~Midifile_reader();

    // Runs the parse over the bytes getByte hands out.
    void midifile();
    bool headerSeen() const { return m_headerSeen; }
    bool failed() const { return m_error; }
    // What ended a failed parse.
    const std::string& failure() const { return m_failure; }

    virtual char* allocMessage(int32_t bytes) = 0;
    virtual void freeMessage(char* message) = 0;
    virtual void startTrack() {}
    virtual void endTrack() {}
    virtual int32_t getByte() = 0;  // -1 at the end of the input
    virtual void endOfTrack() {}
    virtual void error(const char* text) = 0;
    virtual void header(int32_t format, int32_t tracks, int32_t division) = 0;
    virtual void noteOn(int32_t channel, int32_t key, int32_t velocity) = 0;
    virtual void noteOff(int32_t channel, int32_t key, int32_t velocity) = 0;
    virtual void polyPressure(int32_t channel, int32_t key, int32_t pressure) = 0;
    virtual void controller(int32_t channel, int32_t number, int32_t value) = 0;
    virtual void pitchBend(int32_t channel, int32_t low, int32_t high) = 0;
    virtual void programChange(int32_t channel, int32_t program) = 0;
    virtual void channelPressure(int32_t channel, int32_t pressure) = 0;
    virtual void sysex(int32_t length, const char* bytes) = 0;
    virtual void arbitrary(int32_t length, const char* bytes) = 0;
    virtual void metaMisc(int32_t type, int32_t length, const char* bytes) = 0;
    virtual void sequenceNumber(int32_t number) = 0;
    virtual void smpte(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t fractions) = 0;
    virtual void timeSignature(int32_t numerator, int32_t exponent, int32_t clocks, int32_t thirtySeconds) = 0;
    virtual void tempo(int32_t microsecondsPerQuarter) = 0;
    virtual void keySignature(int32_t sharps, int32_t minor) = 0;
    virtual void sequencerSpecific(int32_t length, const char* bytes) = 0;
    virtual void text(int32_t type, int32_t length, const char* bytes) = 0;

protected:
    int64_t m_currentTime = 0;  // ticks since the start of the current track
    int64_t m_toBeRead = 0;     // bytes left in the current chunk
    bool m_error = false;
    char* m_message = nullptr;
    int32_t m_messageSize = 0;
    int32_t m_messageLength = 0;

    // Fails the parse: the text goes to error(), nothing more is read.
    void fail(const char* text);

private:
    int32_t readByte();  // inside a chunk; -1 (and failed) at the end of the input
    bool readMagic(const char* magic);
    int64_t read32bit();
    int32_t read16bit();
    int64_t readVariable();
    bool readMessage(int64_t length);
    void addToMessage(char byte);
    bool readTrack();
    void channelMessage(int32_t status, int32_t first, int32_t second);
    void metaEvent(int32_t type);
    bool m_headerSeen = false;
    std::string m_failure;
};
