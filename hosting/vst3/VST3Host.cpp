#include "hosting/vst3/VST3Host.h"

#include <algorithm>
#include <cstring>
#include "platform/vst3/VST3Counted.h"

#include "platform/vst3/VST3Text.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

using vst3::addCounted;
using vst3::answerCounted;
using vst3::releaseCounted;

// ---- Attribute list ---------------------------------------------------------------------------

tresult VST3HostAttributeList::queryInterface(const TUID iid, void** obj) {
    return answerCounted<VST3HostAttributeList, IAttributeList>(this, iid, obj);
}
uint32 VST3HostAttributeList::addRef() { return addCounted(references); }
uint32 VST3HostAttributeList::release() { return releaseCounted(this, references); }

int32_t VST3HostAttributeList::kindOf(const std::string& id) const {
    auto found = entries.find(id);
    return found == entries.end() ? -1 : found->second.kind;
}

tresult VST3HostAttributeList::setWord(AttrID id, uint64_t payload, int32_t kind) {
    Value record;
    record.payload = payload;
    record.kind = kind;
    entries[key(id)] = std::move(record);
    return kResultOk;
}

const VST3HostAttributeList::Value* VST3HostAttributeList::find(AttrID id) const {
    auto found = entries.find(key(id));
    return found == entries.end() ? nullptr : &found->second;
}

tresult VST3HostAttributeList::setInt(AttrID id, int64 value) { return setWord(id, static_cast<uint64_t>(value), 0); }

tresult VST3HostAttributeList::getInt(AttrID id, int64& value) {
    const Value* found = find(id);
    if (found == nullptr) return kResultFalse;
    value = static_cast<int64>(found->payload);
    return kResultTrue;
}

tresult VST3HostAttributeList::setFloat(AttrID id, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return setWord(id, bits, 1);
}

tresult VST3HostAttributeList::getFloat(AttrID id, double& value) {
    const Value* found = find(id);
    if (found == nullptr) return kResultFalse;
    std::memcpy(&value, &found->payload, sizeof value);
    return kResultTrue;
}

tresult VST3HostAttributeList::setString(AttrID id, const TChar* string) {
    Value record;
    record.kind = 2;
    size_t units = 0;
    if (string != nullptr)
        while (string[units] != 0) ++units;
    record.bytes.assign(reinterpret_cast<const uint8_t*>(string != nullptr ? string : u""), units * sizeof(TChar));
    record.size = static_cast<uint32>(units);
    entries[key(id)] = std::move(record);
    return kResultOk;
}

tresult VST3HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
    const Value* found = find(id);
    if (found == nullptr) return kResultFalse;
    const Value& value = *found;
    // A text entry read as a text: its units, then a terminating zero when the buffer has room,
    // so that plug-ins reading C strings stop there.
    const size_t stored = value.kind == 2 ? size_t(value.size) * sizeof(TChar) : value.bytes.size();
    const size_t n = std::min<size_t>(stored, sizeInBytes) & ~size_t(1);
    if (string != nullptr && n > 0) std::memcpy(string, value.bytes.data(), n);
    if (string != nullptr && n + sizeof(TChar) <= sizeInBytes) string[n / sizeof(TChar)] = 0;
    return kResultTrue;
}

tresult VST3HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
    Value record;
    record.kind = 3;
    if (data != nullptr && sizeInBytes > 0) record.bytes.assign(static_cast<const uint8_t*>(data), sizeInBytes);
    record.size = static_cast<uint32>(record.bytes.size());
    entries[key(id)] = std::move(record);
    return kResultOk;
}

tresult VST3HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
    const Value* found = find(id);
    if (found == nullptr) {
        sizeInBytes = 0;
        return kResultFalse;
    }
    const Value& value = *found;
    if (value.kind == 0 || value.kind == 1) {
        data = &value.payload;
        sizeInBytes = 0;
    } else {
        data = value.bytes.data();
        sizeInBytes = static_cast<uint32>(value.bytes.size());
    }
    return kResultTrue;
}

// ---- Message ----------------------------------------------------------------------------------

VST3HostMessage::~VST3HostMessage() {
    delete[] messageId;
    if (attributes != nullptr) attributes->release();
}

tresult VST3HostMessage::queryInterface(const TUID iid, void** obj) {
    return answerCounted<VST3HostMessage, IMessage>(this, iid, obj);
}
uint32 VST3HostMessage::addRef() { return addCounted(references); }
uint32 VST3HostMessage::release() { return releaseCounted(this, references); }

FIDString VST3HostMessage::getMessageID() { return messageId; }

void VST3HostMessage::setMessageID(FIDString id) {
    delete[] messageId;
    messageId = nullptr;
    if (id == nullptr) return;
    const size_t n = std::strlen(id);
    messageId = new char[n + 1];
    std::memcpy(messageId, id, n + 1);
}

IAttributeList* VST3HostMessage::getAttributes() {
    if (attributes == nullptr) attributes = new VST3HostAttributeList();
    return attributes;
}

// ---- Host context -----------------------------------------------------------------------------

tresult VST3Host::getName(String128 name) {
    vst3::toString128(hostName, name, 128);
    return kResultOk;
}

tresult VST3Host::createInstance(TUID cid, TUID iid, void** obj) {
    if (sameId(cid, IMessage::iid) && sameId(iid, IMessage::iid)) {
        *obj = static_cast<IMessage*>(new VST3HostMessage());
        return kResultOk;
    }
    if (sameId(cid, IAttributeList::iid) && sameId(iid, IAttributeList::iid)) {
        *obj = static_cast<IAttributeList*>(new VST3HostAttributeList());
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

tresult VST3Host::queryInterface(const TUID iid, void** obj) {
    if (sameId(iid, FUnknown::iid) || sameId(iid, IHostApplication::iid)) {
        *obj = static_cast<IHostApplication*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

}  // namespace quorel

template class quorel::Singleton<quorel::VST3Host>;
