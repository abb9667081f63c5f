/*
 * Parses a MIDI file in one forward pass over getByte, turning each event into a virtual call on
 * the derived class. midifile() reads the header chunk and then runs readTrack once per declared
 * track, which assembles events and hands them to channelMessage, metaEvent or the packet
 * callbacks. Within a chunk, reads go through readByte, which counts m_toBeRead down, and that
 * count ends a track. Packet and meta bytes share one growing buffer, so a callback must copy what
 * it wants to keep. Errors are sticky: the low-level readers return 0 or -1, and callers test
 * m_error to tell that from real data.
 */
#include "media/MidifileReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The derived class is already gone here, so freeMessage cannot be called; allocMessage must
// therefore hand out memory that std::free accepts.
Midifile_reader::~Midifile_reader() { std::free(m_message); }

// Only the first failure is stored and reported; later calls leave its text in place.
void Midifile_reader::fail(const char* text) {
    if (!m_error) {
        m_failure = text;
        error(text);
    }
    m_error = true;
}

// Once the parse has failed this returns -1 without touching the input again.
int32_t Midifile_reader::readByte() {
    if (m_error) return -1;
    const int32_t byte = getByte();
    --m_toBeRead;
    if (byte < 0) fail("premature EOF");
    return byte;
}

// Reads through getByte directly, because the four tag bytes are not part of the length that
// m_toBeRead counts.
bool Midifile_reader::readMagic(const char* magic) {
    for (int i = 0; i < 4; ++i) {
        const int32_t byte = getByte();
        if (byte < 0) {
            fail((std::string("EOF while expecting ") + magic).c_str());
            return false;
        }
        if (byte != static_cast<unsigned char>(magic[i])) {
            fail((std::string("expecting ") + magic).c_str());
            return false;
        }
    }
    return true;
}

// Big-endian. The 64-bit result keeps a length with its top bit set positive: FF FF FF FF gives
// 4294967295, not -1. A failed read gives 0, so callers check m_error.
int64_t Midifile_reader::read32bit() {
    int64_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int32_t byte = readByte();
        if (byte < 0) return 0;
        value = (value << 8) | byte;
    }
    return value;
}

int32_t Midifile_reader::read16bit() {
    const int32_t high = readByte();
    const int32_t low = readByte();
    return high < 0 || low < 0 ? 0 : (high << 8) | low;
}

// Seven bits per byte, highest first, with the top bit meaning that more follow: 81 48 gives (1 <<
// 7) | 0x48 = 200.
int64_t Midifile_reader::readVariable() {
    int64_t value = 0;
    int32_t byte;
    do {
        byte = readByte();
        if (byte < 0) return 0;
        // Quantities past 28 bits are damage; keep the value bounded so times stay finite.
        value = ((value << 7) | (byte & 0x7F)) & 0x7FFFFFFFFFFFll;
    } while (byte & 0x80);
    return value;
}

void Midifile_reader::addToMessage(char byte) {
    if (m_messageLength >= m_messageSize) {
        // Grows geometrically so a long packet costs linear time.
        const int32_t size = m_messageSize + (m_messageSize > 128 ? m_messageSize : 128);
        // The capacity goes 0, 128, 256, 512 and so on; only the m_messageLength bytes in use are
        // copied before the old buffer is released.
        char* bigger = allocMessage(size);
        if (m_message != nullptr) {
            std::memcpy(bigger, m_message, static_cast<size_t>(m_messageLength));
            freeMessage(m_message);
        }
        m_message = bigger;
        m_messageSize = size;
    }
    m_message[m_messageLength++] = byte;
}

bool Midifile_reader::readMessage(int64_t length) {
    // Only the length is reset; the buffer is reused. It grows as bytes really arrive, so a huge
    // declared length is not allocated up front.
    m_messageLength = 0;
    for (int64_t i = 0; i < length; ++i) {
        const int32_t byte = readByte();
        if (byte < 0) return false;
        addToMessage(static_cast<char>(byte));
    }
    return true;
}

// The low four bits are the channel and the high four the kind: 0x93 is a note-on for channel 3. A
// note-on with velocity 0 is passed to noteOn unchanged, so treating it as a release is up to the
// override.
void Midifile_reader::channelMessage(int32_t status, int32_t first, int32_t second) {
    const int32_t channel = status & 0x0F;
    switch (status & 0xF0) {
        case 0x80: noteOff(channel, first, second); break;
        case 0x90: noteOn(channel, first, second); break;
        case 0xA0: polyPressure(channel, first, second); break;
        case 0xB0: controller(channel, first, second); break;
        case 0xE0: pitchBend(channel, first, second); break;
        case 0xC0: programChange(channel, first); break;
        case 0xD0: channelPressure(channel, first); break;
    }
}

void Midifile_reader::metaEvent(int32_t type) {
    // The unsigned view keeps bytes from 0x80 up from turning negative when they are combined. A
    // known type whose message is too short falls through to metaMisc; surplus bytes are ignored.
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_message);
    const int32_t length = m_messageLength;
    if (type == 0x00 && length >= 2) {
        sequenceNumber(bytes[0] * 256 + bytes[1]);
    } else if (type >= 0x01 && type <= 0x0F) {
        text(type, length, m_message);
    } else if (type == 0x2F) {
        // This only informs the callback; the track goes on until its byte count is used up.
        endOfTrack();
    } else if (type == 0x51 && length >= 3) {
        // Three bytes, highest first: 07 A1 20 gives 500000 microseconds per quarter note.
        tempo((bytes[0] << 16) | (bytes[1] << 8) | bytes[2]);
    } else if (type == 0x54 && length >= 5) {
        smpte(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]);
    } else if (type == 0x58 && length >= 4) {
        timeSignature(bytes[0], bytes[1], bytes[2], bytes[3]);
    } else if (type == 0x59 && length >= 2) {
        // The first byte is signed, so 0xFD arrives as -3.
        keySignature(static_cast<signed char>(bytes[0]), bytes[1]);
    } else if (type == 0x7F) {
        sequencerSpecific(length, m_message);
    } else {
        metaMisc(type, length, m_message);
    }
}

bool Midifile_reader::readTrack() {
    if (!readMagic("MTrk")) return false;
    // readByte also counts the four length bytes, so the 4 covers them; the length just read then
    // replaces it.
    m_toBeRead = 4;
    m_toBeRead = read32bit();
    if (m_error) return false;
    m_currentTime = 0;
    startTrack();
    int32_t status = 0;
    while (m_toBeRead > 0 && !m_error) {
        m_currentTime += readVariable();
        int32_t byte = readByte();
        if (m_error) return false;
        // Holds a data byte that was already taken while looking for a status byte; -1 means none
        // was.
        int32_t first = -1;
        if (byte < 0x80) {
            if (status == 0) {
                fail("unexpected running status");
                return false;
            }
            // Running status: after 90 3C 40, a delta time followed by 3E 40 reuses 0x90, with
            // 0x3E as the first data byte.
            first = byte;
            byte = status;
        } else {
            status = byte;  // every status byte, system ones too, becomes the running status
        }
        if (byte >= 0x80 && byte <= 0xEF) {
            if (first < 0) first = readByte();
            const int32_t kind = byte & 0xF0;
            // Program change and channel pressure carry one data byte; reading a second would
            // swallow the next delta time.
            const int32_t second = kind == 0xC0 || kind == 0xD0 ? 0 : readByte();
            if (m_error) return false;
            channelMessage(byte, first, second);
            continue;
        }
        // A data byte came while the running status was a system one, for example right after a
        // meta event, and those cannot be repeated this way.
        if (first >= 0) {
            char text[32];
            std::snprintf(text, sizeof(text), "unexpected byte: 0x%02x", first);
            fail(text);
            return false;
        }
        switch (byte) {
            case 0xF0: {
                const int64_t length = readVariable();
                // The declared length leaves out the 0xF0, so it is put in front by hand;
                // readMessage would reset the length and lose it.
                m_messageLength = 0;
                addToMessage(static_cast<char>(0xF0));
                for (int64_t i = 0; i < length && !m_error; ++i) {
                    const int32_t data = readByte();
                    if (data >= 0) addToMessage(static_cast<char>(data));
                }
                if (m_error) return false;
                sysex(m_messageLength, m_message);
                break;
            }
            case 0xF7:
                if (!readMessage(readVariable())) return false;
                arbitrary(m_messageLength, m_message);
                break;
            case 0xFF: {
                const int32_t type = readByte();
                if (type < 0 || !readMessage(readVariable())) return false;
                metaEvent(type);
                break;
            }
            // These are skipped with no data bytes, and the next delta time follows at once.
            case 0xF1: case 0xF4: case 0xF5: case 0xF9: case 0xFD: break;
            default: {
                char text[32];
                std::snprintf(text, sizeof(text), "unexpected byte: 0x%02x", byte);
                fail(text);
                return false;
            }
        }
    }
    // A track that fails midway gets startTrack but no endTrack.
    if (!m_error) endTrack();
    return !m_error;
}

void Midifile_reader::midifile() {
    // Clearing the state of an earlier run lets the same object parse again; the message buffer is
    // kept.
    m_error = false;
    m_failure.clear();
    m_headerSeen = false;
    if (!readMagic("MThd")) return;
    m_toBeRead = 4;
    m_toBeRead = read32bit();
    const int32_t format = read16bit();
    const int32_t tracks = read16bit();
    const int32_t division = read16bit();
    if (m_error) return;
    m_headerSeen = true;
    header(format, tracks, division);
    if (m_error) return;
    while (m_toBeRead > 0 && !m_error) readByte();
    // A header chunk longer than the three fields has been skipped by now, so the input stands at
    // the first track tag.
    if (m_error) return;
    if (tracks == 0) {
        fail("No tracks!");
        return;
    }
    // readTrack's result can be dropped because each of its failures also sets m_error.
    for (int32_t track = 0; track < tracks && !m_error; ++track) readTrack();
}
