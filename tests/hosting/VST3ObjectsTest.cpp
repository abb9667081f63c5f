// The host side of the VST3 interface: host context, messages and attribute lists, event list
// and parameter queues, streams, the preset file, the bundle cache and the scan cache lines.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "hosting/vst3/DorvelVST3Lists.h"
#include "hosting/vst3/VST3DLLCache.h"
#include "hosting/vst3/VST3Host.h"
#include "hosting/vst3/VST3ScanCache.h"
#include "platform/vst3/VST3PresetFile.h"
#include "platform/vst3/VST3Streams.h"
#include "platform/vst3/VST3Text.h"
#include "tests/hosting/VST3TestSupport.h"

namespace quorel::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

// The identifier checks cover three forms of one class id: the raw 16 bytes, the braced text, and
// the bytes parsed back from that text.
TEST(VST3Interface, IdsAreThePublishedBytes) {
    // Each word big-endian: the order outside Windows.
    const uint8_t component[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                   0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
    EXPECT_EQ(std::memcmp(IComponent::iid.bytes, component, 16), 0);
    EXPECT_EQ(vst3::classIdText(IComponent::iid.bytes), "{E831FF31-F2D5-4301-928E-BBEE25697802}");
    TUID back;
    // The parse starts from the text that classIdText has just been shown to produce, so the two
    // functions are proved to be inverses for this id.
    EXPECT_TRUE(vst3::classIdFromText("{E831FF31-F2D5-4301-928E-BBEE25697802}", back));
    EXPECT_TRUE(sameId(back, IComponent::iid.bytes));
    // A text of 37 or 39 characters is the all-zero id.
    for (const char* bad : {"{E831FF31-F2D5-4301-928E-BBEE2569780}", "{E831FF31-F2D5-4301-928E-BBEE256978021}"}) {
        // back still holds the id parsed above, so the check after this shows that a failed parse
        // clears its output instead of leaving the old id in it.
        EXPECT_FALSE(vst3::classIdFromText(bad, back));
        EXPECT_TRUE(sameId(back, nullptr));
    }
    String128 text;
    vst3::toString128("Caf\xE9", text);
    // Index 2 is the f of the four characters. It becomes a question mark on the way back, while
    // E9 after it survives because Latin-1 has it.
    text[2] = 0x263A;  // a character Latin-1 lacks
    EXPECT_EQ(vst3::toLatin1(text), "Ca?\xE9");
}

TEST(VST3Host, NameInstancesAndInterfaces) {
    VST3Host* host = VST3Host::instance();
    String128 name;
    // Filled with a non-zero value so that the zero at index 13 can only come from getName: the
    // name has 6 + 1 + 6 = 13 characters, followed by the terminator.
    std::fill(std::begin(name), std::end(name), TChar(0x55));
    EXPECT_EQ(host->getName(name), kResultOk);
    EXPECT_EQ(vst3::toLatin1(name), "Quorel Dorvel");
    EXPECT_EQ(name[13], 0);
    TUID message, attributes;
    std::memcpy(message, IMessage::iid.bytes, 16);
    std::memcpy(attributes, IAttributeList::iid.bytes, 16);
    // A non-null start value makes the null check meaningful: a refused createInstance has to
    // overwrite the pointer, so that a caller cannot use a stale one.
    void* made = reinterpret_cast<void*>(1);
    // The first id names the class to make and the second the interface wanted from it. A message
    // does not offer the attribute list interface, so the pair is refused.
    EXPECT_EQ(host->createInstance(message, attributes, &made), kResultFalse);
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(host->createInstance(message, message, &made), kResultOk);
    auto* msg = static_cast<IMessage*>(made);
    EXPECT_EQ(msg->getMessageID(), nullptr);
    msg->setMessageID("hello");
    EXPECT_STREQ(msg->getMessageID(), "hello");
    // Two calls give the same pointer: the list belongs to the message and is not made anew for
    // each caller.
    EXPECT_EQ(msg->getAttributes(), msg->getAttributes());
    void* other = nullptr;
    EXPECT_EQ(msg->queryInterface(IHostApplication::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    // A successful query adds a reference to the one from createInstance, which is why two
    // releases follow, answering 1 and then 0. other points to the same message and is dead after
    // the second.
    EXPECT_EQ(msg->queryInterface(IMessage::iid, &other), kResultOk);
    EXPECT_EQ(msg->release(), 1u);
    EXPECT_EQ(msg->release(), 0u);  // deletes the message and its list
    // The host refuses an unknown interface with kResultFalse, whereas the message above answers
    // kNoInterface. Both codes are pinned here, so they should not be unified casually.
    EXPECT_EQ(host->queryInterface(IMessage::iid, &other), kResultFalse);
    EXPECT_EQ(host->queryInterface(IHostApplication::iid, &other), kResultOk);
    // The host is a shared instance whose lifetime does not follow its count: addRef and release
    // both answer 1, so the reference from the query above needs no matching release.
    EXPECT_EQ(host->addRef(), 1u);
    EXPECT_EQ(host->release(), 1u);
}

TEST(VST3Host, AttributeListKindsAndTexts) {
    TUID id;
    std::memcpy(id, IAttributeList::iid.bytes, 16);
    void* made = nullptr;
    ASSERT_EQ(VST3Host::instance()->createInstance(id, id, &made), kResultOk);
    // The void pointer holds an IAttributeList, so it must be cast to that type first. The second
    // cast goes down to the concrete class, which has size and kindOf.
    auto* list = static_cast<VST3HostAttributeList*>(static_cast<IAttributeList*>(made));
    list->setInt("a", 5);
    // Setting an id again replaces both value and kind: one entry remains, and its kind is now 2,
    // a text, where setInt had stored an integer.
    list->setString("a", u"abc");
    EXPECT_EQ(list->size(), 1u);
    EXPECT_EQ(list->kindOf("a"), 2);
    // A text is read with its terminator when the buffer has room, and never past the buffer.
    TChar buffer[6];
    std::fill(std::begin(buffer), std::end(buffer), TChar(0x58));
    // The size is in bytes, not characters: 8 bytes hold four 16-bit units, which are a, b, c and
    // the terminator. The fifth unit keeps its X, so nothing was written beyond the size.
    EXPECT_EQ(list->getString("a", buffer, 8), kResultTrue);
    EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"abc\0X", 5));
    std::fill(std::begin(buffer), std::end(buffer), TChar(0x58));
    // With 4 bytes only a and b fit. No terminator is added, so a caller passing a short buffer
    // must not treat the result as a terminated string.
    list->getString("a", buffer, 4);
    EXPECT_EQ(std::u16string(buffer, 3), u"abX");
    list->setFloat("f", 0.5);
    int64 bits = 0;
    // Reading a float as an integer succeeds and gives the raw 64 bits of the double, not a
    // converted number: 0.5 does not become 0.
    EXPECT_EQ(list->getInt("f", bits), kResultTrue);
    double half = 0.5;
    EXPECT_EQ(std::memcmp(&bits, &half, 8), 0);
    // An empty binary is still an entry: the read succeeds and changes size from 7 to 0, unlike
    // the missing id below, which fails.
    list->setBinary("b", nullptr, 0);
    const void* data = nullptr;
    uint32 size = 7;
    EXPECT_EQ(list->getBinary("b", data, size), kResultTrue);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(list->getBinary("missing", data, size), kResultFalse);
    // Nothing is stored under the empty id yet, so this fails. The same lookup succeeds once the
    // next line has set it.
    EXPECT_EQ(list->getInt(nullptr, bits), kResultFalse);
    list->setInt(nullptr, 3);  // the null id is the empty one
    EXPECT_EQ(list->getInt("", bits), kResultTrue);
    EXPECT_EQ(bits, 3);
    list->release();
}

TEST(VST3Lists, EventCapacityAndRange) {
    DorvelVST3EventList events;
    Event event{};
    // The list takes exactly 256 events. The one after that is refused and the count stays at 256,
    // so a caller has to check the result of addEvent.
    for (int i = 0; i < 256; ++i) {
        event.sampleOffset = i;
        ASSERT_EQ(events.addEvent(event), kResultOk);
    }
    EXPECT_EQ(events.addEvent(event), kResultFalse);
    EXPECT_EQ(events.getEventCount(), 256);
    Event out{};
    // Valid indexes are 0 to 255, so 256 is the first one past the end. The index is signed, which
    // makes the negative case necessary too.
    EXPECT_EQ(events.getEvent(256, out), kResultFalse);
    EXPECT_EQ(events.getEvent(-1, out), kResultFalse);
    EXPECT_EQ(events.getEvent(7, out), kResultOk);
    EXPECT_EQ(out.sampleOffset, 7);
    void* obj = nullptr;
    EXPECT_EQ(events.queryInterface(IParameterChanges::iid, &obj), kNoInterface);
}

TEST(VST3Lists, QueuePointsAndPooling) {
    DorvelVST3ParameterChanges changes;
    int32 index = -1;
    IParamValueQueue* queue = changes.addParameterData(12, index);
    EXPECT_EQ(index, 0);
    int32 at = -1;
    queue->addPoint(10, 0.1, at);
    EXPECT_EQ(at, 0);
    // Points are kept in order of sample offset, not of arrival. Offset 5 goes in front of offset
    // 10, and at reports position 0 for the new point.
    queue->addPoint(5, 0.2, at);
    EXPECT_EQ(at, 0);
    // A second point at offset 10 overwrites the first: the value 0.1 becomes 0.3 at position 1
    // and the count stays at 2.
    queue->addPoint(10, 0.3, at);
    EXPECT_EQ(at, 1);
    ASSERT_EQ(queue->getPointCount(), 2);
    int32 offset = 0;
    double value = 0;
    queue->getPoint(0, offset, value);
    EXPECT_EQ(offset, 5);
    EXPECT_EQ(value, 0.2);
    queue->getPoint(1, offset, value);
    EXPECT_EQ(value, 0.3);
    EXPECT_EQ(queue->getPoint(2, offset, value), kResultFalse);
    // Asking again for a parameter already in the block returns its existing queue, so one
    // parameter never has two queues here.
    EXPECT_EQ(changes.addParameterData(12, index), queue);
    EXPECT_EQ(changes.getParameterCount(), 1);
    // A second queue is added before clear so that the pool holds two, while only one is taken
    // back into use afterwards.
    changes.addParameterData(13, index);
    changes.clear();
    // clear keeps the queue objects and hands them out again in order. The reused one must have
    // lost its old id 12 and its two points, or values of the previous block would leak into this
    // one.
    IParamValueQueue* reused = changes.addParameterData(99, index);
    EXPECT_EQ(reused, queue);
    EXPECT_EQ(reused->getParameterId(), 99u);
    EXPECT_EQ(reused->getPointCount(), 0);
    EXPECT_EQ(changes.getParameterData(1), nullptr);  // pooled, not in this block
    void* obj = nullptr;
    EXPECT_EQ(changes.queryInterface(IEventList::iid, &obj), kResultFalse);
    EXPECT_EQ(reused->queryInterface(IEventList::iid, &obj), kNoInterface);
    EXPECT_EQ(changes.addRef(), 1u);
    EXPECT_EQ(changes.release(), 1u);
}

// A component and controller with fixed states, for the preset file.
struct StateObjects : IComponent, IEditController {
    // The lengths of these two texts, 15 and 2 bytes, fix the offsets that the preset test
    // expects, so changing either text means changing those numbers.
    std::string componentState = "component bytes";
    std::string controllerState = "ui";
    // What each state call received, kept apart so that a test can tell which object was given
    // which chunk.
    std::string gotComponent, gotComponentForController, gotController;
    // The answer setState gives after reading its data. Setting it to kResultFalse plays a
    // component that rejects its state.
    tresult componentAnswer = kResultOk;
    // Reads byte by byte and stops when a read fails or delivers no byte, so either way of
    // reporting the end of a stream will do.
    static std::string readAll(IBStream* s) {
        std::string out;
        char c;
        int32 n = 0;
        while (s->read(&c, 1, &n) == kResultOk && n == 1) out.push_back(c);
        return out;
    }
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    // Fixed counts, because the tests keep these objects on the stack and no release may delete
    // them.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(TUID) override { return kResultFalse; }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32 getBusCount(MediaType, BusDirection) override { return 0; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kResultFalse; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultFalse; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    // This one override serves both base interfaces, as their setState has the same signature. A
    // call through either would land in gotComponent.
    tresult setState(IBStream* s) override {
        gotComponent = readAll(s);
        return componentAnswer;
    }
    tresult getState(IBStream* s) override {
        int32 n = 0;
        return s->write(componentState.data(), static_cast<int32>(componentState.size()), &n);
    }
    tresult setComponentState(IBStream* s) override {
        gotComponentForController = readAll(s);
        return kResultOk;
    }
    // Not part of an interface: ControllerSide forwards its setState here, so the controller's
    // chunk is recorded apart from the component's.
    tresult controllerSetState(IBStream* s) {
        gotController = readAll(s);
        return kResultOk;
    }
    int32 getParameterCount() override { return 0; }
    tresult getParameterInfo(int32, ParameterInfo&) override { return kResultFalse; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultFalse; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultFalse; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue getParamNormalized(ParamID) override { return 0; }
    tresult setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }
};

// IComponent and IEditController share setState and getState: the controller's side is a
// second object over the same record.
struct ControllerSide : StateObjects {
    // States are taken from and recorded in owner, not in the strings this object inherits, so
    // tests check the owner. It must outlive this object.
    StateObjects& owner;
    explicit ControllerSide(StateObjects& o) : owner(o) {}
    tresult setState(IBStream* s) override { return owner.controllerSetState(s); }
    tresult getState(IBStream* s) override {
        int32 n = 0;
        return s->write(owner.controllerState.data(), static_cast<int32>(owner.controllerState.size()), &n);
    }
    tresult setComponentState(IBStream* s) override { return owner.setComponentState(s); }
};

TEST(VST3PresetFile, BytesRoundTripAndRefusals) {
    TempFolder folder;
    StateObjects objects;
    ControllerSide controller(objects);
    TUID cid;
    vst3::classIdFromText(testClassId(1), cid);
    const std::string path = folder.file("p.vstpreset");
    vst3::FileStream* out = vst3::FileStream::open(path, "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(vst3::savePreset(out, cid, static_cast<IComponent*>(&objects), static_cast<IEditController*>(&controller)));
    // The stream is given up before the same path is read back, so that the written bytes have
    // reached the file.
    out->release();
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 48-byte header, the two chunks, then the list of two entries of 20 bytes.
    ASSERT_EQ(bytes.size(), 48u + 15 + 2 + 8 + 40);
    EXPECT_EQ(bytes.substr(0, 4), "VST3");
    // The version number 1 as a 32-bit little-endian value.
    EXPECT_EQ(bytes.substr(4, 4), std::string("\x01\0\0\0", 4));
    // The class id stands in the header as 32 hex digits, without the braces and dashes of the
    // usual text form.
    EXPECT_EQ(bytes.substr(8, 32), "D0E1A00011112222333344440000000" "1");
    // Bytes 40 to 47 hold the offset of the list, little-endian. It follows the chunks at 48 + 15
    // + 2 = 65, which fits in the lowest byte.
    EXPECT_EQ(static_cast<uint8_t>(bytes[40]), 48 + 17);
    EXPECT_EQ(bytes.substr(48, 15), "component bytes");
    EXPECT_EQ(bytes.substr(65, 4), "List");
    // The list starts with its 4-byte name and a 4-byte count, so the entries begin at 65 + 8 = 73
    // and, 20 bytes further, at 93.
    EXPECT_EQ(bytes.substr(73, 4), "Comp");
    EXPECT_EQ(bytes.substr(93, 4), "Cont");

    vst3::MemoryStream stream(const_cast<char*>(bytes.data()), bytes.size());
    std::string reason;
    ASSERT_TRUE(vst3::loadPreset(&stream, cid, &objects, &controller, reason)) << reason;
    EXPECT_EQ(objects.gotComponent, "component bytes");
    // The controller gets the component's state as well as its own, so that it can match its
    // parameters to the processor.
    EXPECT_EQ(objects.gotComponentForController, "component bytes");
    EXPECT_EQ(objects.gotController, "ui");

    // Another class id, a cut file, a list pointing outside: refused before anything is applied.
    objects.gotComponent.clear();
    TUID other;
    vst3::classIdFromText(testClassId(2), other);
    // The earlier load moved the read position, so the stream has to go back to the start or the
    // header would not be found.
    stream.rewind();
    EXPECT_FALSE(vst3::loadPreset(&stream, other, &objects, &controller, reason));
    EXPECT_EQ(reason, "preset of another plug-in");
    // Header and chunks survive the cut, but only 5 of the 8 bytes that open the list at 65
    // remain.
    std::string cut = bytes.substr(0, 70);
    vst3::MemoryStream cutStream(cut.data(), cut.size());
    EXPECT_FALSE(vst3::loadPreset(&cutStream, cid, &objects, &controller, reason));
    std::string far = bytes;
    // Byte 45 is the sixth byte of the list offset, so 0x10 there adds 2 to the power of 44 to 65,
    // far beyond the 113 bytes of the file.
    far[45] = 0x10;
    vst3::MemoryStream farStream(far.data(), far.size());
    EXPECT_FALSE(vst3::loadPreset(&farStream, cid, &objects, &controller, reason));
    EXPECT_TRUE(objects.gotComponent.empty());
    // A component that refuses its state fails the load.
    objects.componentAnswer = kResultFalse;
    stream.rewind();
    EXPECT_FALSE(vst3::loadPreset(&stream, cid, &objects, &controller, reason));
}

TEST(VST3Streams, MemoryStreamNeverExposesUnwrittenBytes) {
    vst3::MemoryStream stream;
    int32 n = 0;
    char text[] = "abcd";
    stream.write(text, 4, &n);
    int64 at = 0;
    // Seeking past the end is allowed and leaves a gap: 4 bytes exist, and writing 2 at position 8
    // makes the size 10. Bytes 4 to 7 must read as zeros.
    stream.seek(8, kIBSeekSet, &at);
    stream.write(text, 2, &n);
    EXPECT_EQ(stream.size(), 10u);
    stream.rewind();
    char back[16] = {};
    // Asking for 16 bytes gives the 10 that exist, and n carries the real number.
    stream.read(back, 16, &n);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::string(back, 10), std::string("abcd\0\0\0\0ab", 10));
    char fixedBuffer[4];
    vst3::MemoryStream over(fixedBuffer, 2);
    // A stream over a given buffer cannot grow: 4 bytes do not fit in the 2 it was told about,
    // although the array itself is larger.
    EXPECT_EQ(over.write(text, 4, &n), kResultFalse);
    EXPECT_EQ(over.seek(-1, kIBSeekSet, &at), kInvalidArgument);
}

TEST(VST3ScanCache, LinesAndPathsWithColons) {
    VST3ClassRecord record;
    // After path, name, vendor and id come five numbers: instrument, simpleMode, configured,
    // inputs and outputs, here 1, 0, 1, 2 and 3.
    ASSERT_TRUE(parseVST3ClassLine("/a/b.vst3;Name;Vendor;{ID};1;0;1;2;3;", record));
    EXPECT_EQ(record.className, "Name");
    EXPECT_EQ(record.instrument, 1);
    EXPECT_EQ(record.configured, 1u);
    EXPECT_EQ(record.inputs, 2);
    EXPECT_EQ(record.outputs, 3);
    ASSERT_TRUE(parseVST3ClassLine("/a/b.vst3;Name;Vendor;{ID};1;1;0;0;0;", record));
    EXPECT_EQ(record.simpleMode, 1);
    EXPECT_EQ(record.configured, 0u);
    // The numbers after the id may also be missing. The record is reused, so instrument reading 0
    // shows that the earlier 1 was overwritten.
    EXPECT_TRUE(parseVST3ClassLine("/a;N;V;{ID};x", record));  // numbers that are no numbers read 0
    EXPECT_EQ(record.instrument, 0);
    EXPECT_FALSE(parseVST3ClassLine("/a;N;V", record));
    VST3ClassRecord written;
    written.bundlePath = "/p";
    written.className = "N";
    written.vendor = "V";
    written.classId = "{X}";
    written.instrument = 1;
    // The writer uses the parser's field order and ends every field with a semicolon, the last one
    // included. Numbers left unset are written as 0.
    EXPECT_EQ(formatVST3ClassLine(written), "/p;N;V;{X};1;0;0;0;0;");

    std::map<std::string, VST3FileStamps> files;
    // Size and time are split off from the right, so a colon inside the path stays in the path.
    // The returned 1 is not the number of entries, which is 2.
    EXPECT_EQ(readVST3FileList("/odd:name.vst3:4096:1700000000\r\n/plain.vst3:1:2\nbad\n/plain.vst3:9:9\n", files), 1u);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("/odd:name.vst3").size, "4096");
    EXPECT_EQ(files.at("/odd:name.vst3").modified, "1700000000");
    EXPECT_EQ(files.at("/plain.vst3").size, "1");  // the first line of a path wins
}

TEST(VST3BundleCache, LoadsOnceAndNeverUnloads) {
    VST3DLLCache* cache = VST3DLLCache::instance();
    const std::string path = testBundle("Effect");
    bool failed = false;
    vst3::Bundle* first = cache->acquire(path, failed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(failed);
    // The count is taken relative to this point because the cache is shared by the whole process
    // and the bundle may already be in use.
    const int32_t base = cache->useCount(path);
    EXPECT_EQ(cache->acquire(path, failed), first);
    cache->release(path);
    cache->release(path);
    // One release more than the two acquires so far. The count stops at 1 or above, so the bundle
    // remains loaded and pointers into its code stay valid.
    cache->release(path);
    EXPECT_GE(cache->useCount(path), 1);
    EXPECT_EQ(cache->acquire(path, failed), first);
    EXPECT_NE(first->symbol("GetPluginFactory"), nullptr);
    // With a base of 1, the count goes to 2, back down to 1 and up to 2 again, which is base + 1.
    // The surplus release must not raise it.
    EXPECT_LE(cache->useCount(path), base + 1);
    TempFolder empty;
    // A bundle that cannot be loaded gives null and leaves a use count of 0, so there is nothing
    // to release.
    EXPECT_EQ(cache->acquire(empty.file("None.vst3"), failed), nullptr);
    EXPECT_EQ(cache->useCount(empty.file("None.vst3")), 0);
}

}  // namespace
}  // namespace quorel::test
