#pragma once
// What the OSC extractor, creator and MIDI modules share: their "OSC Address" parameter, the
// per-position Type and Value parameters, the ";" lists, the checks that let a user's format
// text near network data, and the hand-over of settings to the threads that read them.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/OSCCallback.h"

namespace quorel {

class Dorvel;
class Parameter;
class ParameterSource;

namespace osc {

constexpr int32_t idAddress = 0;

// The module's name in every variant and the type id: "_%u" with the count unless it is 8.
std::string variantTypeId(const char* base, uint32_t count, bool discrete, const char* discreteBase);

Parameter* makeAddressParameter(ParameterSource* owner);
Parameter* makeTypeParameter(ParameterSource* owner, int32_t id, uint32_t position, const std::vector<const char*>& labels);
Parameter* makeValueParameter(ParameterSource* owner, int32_t id, uint32_t position);

// "address_set" with a text first argument sets "OSC Address" and announces it; true when the
// address named that command (handled or ignored), false for other commands.
bool handleAddressSet(Dorvel& module, const std::string& command, const std::vector<OSCArgument>& arguments);

// The Value text trimmed and cut at ";": empty pieces kept, one trailing empty piece dropped.
std::vector<std::string> splitValueList(const std::string& value);

// Format texts applied to network data or to values are accepted only with exactly one
// conversion of the wanted kind (and "%%"): no "%n", "%s", "*", "[" or length modifiers but
// "l" for floating point, widths and precisions of at most two digits.
enum class FormatKind { scanFloat, scanInt, printDouble, printInt };
bool isSafeFormat(const std::string& format, FormatKind kind);
// sscanf of one number with a checked format: false when nothing was scanned or the format is bad.
bool scanOne(const std::string& text, const std::string& format, FormatKind kind, double& value);
// snprintf of one number with a checked format into a buffer; false for a bad format.
bool printOne(char* buffer, size_t size, const std::string& format, FormatKind kind, double value);

// Settings read by the audio or receive thread and written by whoever changes a parameter. A
// change copies the current settings, edits the copy and swaps it in; the old copy is freed once
// no reader holds it. Readers never wait or allocate; writers wait for readers of the old copy.
template <class T>
class PublishedSettings {
public:
    PublishedSettings() : current(new T()) {}
    ~PublishedSettings() { delete current.load(); }
    PublishedSettings(const PublishedSettings&) = delete;
    PublishedSettings& operator=(const PublishedSettings&) = delete;

    class Reader {
    public:
        explicit Reader(const PublishedSettings& owner) : owner(owner) {
            owner.readers.fetch_add(1);
            settings = owner.current.load();
        }
        ~Reader() { owner.readers.fetch_sub(1); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        const T& operator*() const { return *settings; }
        const T* operator->() const { return settings; }

    private:
        const PublishedSettings& owner;
        const T* settings;
    };

    template <class Change>
    void update(Change change) {
        std::lock_guard<std::mutex> hold(writers);
        auto next = std::make_unique<T>(*current.load());
        change(*next);
        T* old = current.exchange(next.release());
        while (readers.load() != 0) std::this_thread::yield();
        delete old;
    }

private:
    std::atomic<T*> current;
    mutable std::atomic<int32_t> readers{0};
    std::mutex writers;
};

// One value position of the second extractor and creator forms.
struct PositionSettings {
    int32_t type = 0;
    std::string value;   // the Value text as typed
    bool formatOK = false;  // the Value text passes the check for the type's conversion
    std::vector<std::string> list;  // the Value list, for the list types
};

}  // namespace osc
}  // namespace quorel
