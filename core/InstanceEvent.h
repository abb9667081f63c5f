#pragma once
// A request to an engine instance: a fixed-size record copied whole between threads (plain
// data, no owned memory). Applied at once on the instance's own thread, queued otherwise.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quorel {

struct InstanceEvent {
    // Kinds. The first two are flags the canvas and the editor poll; they carry no record.
    static constexpr int32_t redrawRequest = 0;
    static constexpr int32_t modifiedMark = 1;
    static constexpr int32_t audioThreadCrash = 2;
    static constexpr int32_t stopRequest = 3;
    static constexpr int32_t dspChangeRequest = 4;
    static constexpr int32_t errorMessage = 5;
    static constexpr int32_t mediaFileLoad = 6;
    static constexpr int32_t showModuleWindow = 7;
    static constexpr int32_t hideModuleWindow = 8;
    static constexpr int32_t renameModule = 9;
    static constexpr int32_t openStateChunk = 10;
    static constexpr int32_t replaceModule = 11;
    static constexpr int32_t moduleCommand = 12;
    static constexpr int32_t pluginPinsChanged = 13;
    static constexpr int32_t showGroup = 14;
    static constexpr int32_t showRootGroup = 15;
    static constexpr int32_t applyConfiguration = 16;
    static constexpr int32_t startRequest = 17;
    static constexpr int32_t midiDeviceAdded = 18;
    static constexpr int32_t midiDeviceRemoved = 19;
    static constexpr int32_t midiDeviceRenamed = 20;
    static constexpr int32_t pluginDevicePinsChanged = 21;
    static constexpr int32_t errorLogLine = 22;
    static constexpr int32_t lastKind = 22;

    static constexpr size_t uidCapacity = 64;
    static constexpr size_t textCapacity = 512;
    static constexpr size_t halfTextCapacity = 256;
    static constexpr size_t deviceNameCapacity = 508;

    struct TwoTexts {
        char text1[halfTextCapacity];
        char text2[halfTextCapacity];
    };
    struct Chunk {
        uint8_t* chunk;
        uint64_t chunkSize;
    };
    struct DSP {
        int32_t sampleRate;
        int32_t blockSize;
    };
    struct Device {
        int32_t deviceId;
        char deviceName[deviceNameCapacity];
    };
    union alignas(8) Payload {
        char text[textCapacity];
        TwoTexts texts;
        Chunk chunk;
        DSP dsp;
        int32_t values[4];
        Device device;
    };

    int32_t kind = 0;
    char uid[uidCapacity] = {};
    Payload payload = {};

    InstanceEvent() = default;
    // A record of the kind addressed to a module uid (cut to 62 characters).
    InstanceEvent(int32_t eventKind, std::string_view moduleUid) : kind(eventKind) {
        copyText(uid, 63, moduleUid);
    }

    // The text payload, cut to 510 characters.
    void setText(std::string_view text) { copyText(payload.text, 511, text); }
    // The two-text payload, each cut to 254 characters.
    void setTexts(std::string_view first, std::string_view second) {
        copyText(payload.texts.text1, 255, first);
        copyText(payload.texts.text2, 255, second);
    }

    // Copies at most room - 1 characters and terminates; room counts the terminator.
    static void copyText(char* target, size_t room, std::string_view text) {
        const size_t n = text.size() < room - 1 ? text.size() : room - 1;
        std::memcpy(target, text.data(), n);
        target[n] = '\0';
    }
};

static_assert(sizeof(InstanceEvent::Payload) == 512);
static_assert(offsetof(InstanceEvent, uid) == 4);
static_assert(offsetof(InstanceEvent, payload) == 72);
static_assert(std::is_trivially_copyable_v<InstanceEvent>);

}  // namespace quorel
