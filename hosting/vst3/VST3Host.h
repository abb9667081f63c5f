#pragma once
// The host-side objects a VST 3 plug-in asks for: the process-wide host context (its
// IHostApplication), and the messages and attribute lists it creates through that context to
// talk between its component and its controller. The host context is made on first use and
// never destroyed; messages and lists count references atomically and die with the last one.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "core/Singleton.h"
#include "platform/vst3/VST3Interfaces.h"

namespace quorel {

class VST3HostAttributeList : public Steinberg::Vst::IAttributeList {
public:
    using AttrID = Steinberg::Vst::AttrID;
    // Deleted by the last release only.
    virtual ~VST3HostAttributeList() = default;
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::tresult setInt(AttrID id, Steinberg::int64 value) override;
    Steinberg::tresult getInt(AttrID id, Steinberg::int64& value) override;
    Steinberg::tresult setFloat(AttrID id, double value) override;
    Steinberg::tresult getFloat(AttrID id, double& value) override;
    Steinberg::tresult setString(AttrID id, const Steinberg::TChar* string) override;
    Steinberg::tresult getString(AttrID id, Steinberg::TChar* string, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) override;
    Steinberg::tresult getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) override;

    size_t size() const { return entries.size(); }
    // Kind of an entry: 0 integer, 1 float, 2 string, 3 binary; -1 when absent.
    int32_t kindOf(const std::string& id) const;

private:
    struct Value {
        uint64_t payload = 0;  // the integer, the double's bits, or unused for texts and data
        uint32_t size = 0;     // UTF-16 units of a text, bytes of data
        int32_t kind = 0;
        std::basic_string<uint8_t> bytes;  // copy of a text's units or of the data
    };
    static std::string key(AttrID id) { return id != nullptr ? std::string(id) : std::string(); }
    // An integer (kind 0) or a double's bits (kind 1) under the id.
    Steinberg::tresult setWord(AttrID id, uint64_t payload, int32_t kind);
    // The entry of the id, null when none.
    const Value* find(AttrID id) const;

    std::map<std::string, Value> entries;
    std::atomic<int32_t> references{1};
};

class VST3HostMessage : public Steinberg::Vst::IMessage {
public:
    // Deleted by the last release only.
    virtual ~VST3HostMessage();
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::FIDString getMessageID() override;
    void setMessageID(Steinberg::FIDString id) override;
    Steinberg::Vst::IAttributeList* getAttributes() override;

private:
    char* messageId = nullptr;
    VST3HostAttributeList* attributes = nullptr;
    std::atomic<int32_t> references{1};
};

class VST3Host : public Singleton<VST3Host>, public Steinberg::Vst::IHostApplication {
public:
    static constexpr const char* hostName = "Quorel Dorvel";

    virtual ~VST3Host() = default;
    Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }

    Steinberg::Vst::IHostApplication* application() { return this; }
};

// One instance per plug-in build: instantiated in its source file only (see Singleton.h).
extern template class Singleton<VST3Host>;

}  // namespace quorel
