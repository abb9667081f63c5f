// The Audio Unit layer: property lists in their XML form, the component registry's lookups and
// the listeners' coalescing and sender exclusion.

#include <gtest/gtest.h>

#include <string>

#include "platform/audiounit/AUUnit.h"
#include "platform/audiounit/PropertyList.h"

namespace {

// Exercises three parts of the layer in turn. Property lists are built, written, read back and
// written again, and malformed texts must yield null with a reason. Components are registered,
// searched by partial description, instantiated and removed again, since a registration stays
// visible to later searches until it is taken out. The listener test queues parameter changes and
// delivers them by explicit pumping, which lets it check what was merged, withheld or held back
// without waiting.
TEST(PropertyList, XMLRoundTripKeepsEveryKind) {
    PlistObject* root = PlistObject::makeDictionary();
    root->setTaking("name", PlistObject::makeString("A & <B>"));
    root->setTaking("version", PlistObject::makeInteger(0));
    root->setTaking("type", PlistObject::makeInteger(static_cast<int32_t>(auCode("aufx"))));
    // This is 2^32 - 1, too large for int32_t, so it survives only if integers are kept wider than
    // 32 bits.
    root->setTaking("big", PlistObject::makeInteger(4294967295LL));
    root->setTaking("gain", PlistObject::makeReal(0.1));
    root->setTaking("on", PlistObject::makeBoolean(true));
    // White space the reader would fold or trim comes back as it was.
    root->setTaking(" two\tlines \n  end ", PlistObject::makeString("\r\n  spaced  \t"));
    // Five bytes are no multiple of three, so the base64 form ends in padding; 0 and values above
    // 127 show that the data is not treated as text.
    const uint8_t bytes[] = {0, 1, 2, 250, 255};
    root->setTaking("data", PlistObject::makeData(bytes, sizeof(bytes)));
    PlistObject* list = PlistObject::makeArray();
    // The empty string and the empty dictionary have no content, yet both must count as elements
    // when read back.
    list->appendTaking(PlistObject::makeString(""));
    list->appendTaking(PlistObject::makeDictionary());
    // The parent takes over the reference, so list is not released on its own; releasing root is
    // enough.
    root->setTaking("list", list);

    const std::string text = writeXMLPropertyList(*root);
    EXPECT_NE(text.find("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\""), std::string::npos);
    std::string error;
    PlistObject* back = readXMLPropertyList(text, &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_EQ(back->find("name")->text(), "A & <B>");
    int32_t type = 0;
    ASSERT_TRUE(back->getInt32("type", type));
    EXPECT_EQ(static_cast<uint32_t>(type), auCode("aufx"));
    EXPECT_EQ(back->find("big")->integer(), 4294967295LL);
    EXPECT_DOUBLE_EQ(back->find("gain")->real(), 0.1);
    EXPECT_TRUE(back->find("on")->boolean());
    ASSERT_NE(back->find(" two\tlines \n  end "), nullptr);
    EXPECT_EQ(back->find(" two\tlines \n  end ")->text(), "\r\n  spaced  \t");
    EXPECT_EQ(back->find("data")->bytes(), std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
    EXPECT_EQ(back->find("list")->count(), 2u);
    // Comparing the whole text also covers what was not looked up singly, such as version and the
    // elements inside list, and requires the entries to keep their order.
    EXPECT_EQ(writeXMLPropertyList(*back), text);
    back->release();
    root->release();
}

TEST(PropertyList, BadTextsAreRefusedWithAReason) {
    const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    std::string deep = head;
    // None of these arrays is closed, so the reader has to stop at its depth limit before it could
    // complain about missing end tags.
    for (int i = 0; i < 5000; ++i) deep += "<array>";
    // Each reason is a part of the expected message, not all of it. Among the character
    // references, &#55296; is 0xD800, a surrogate, which is no character by itself, and &#x0; is a
    // character XML does not allow.
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "not XML"},
        {"<dict/>", "root element is not <plist>"},
        {head + "</plist>", "empty property list"},
        {head + "<dict><string>x</string></dict></plist>", "dictionary entry without a key"},
        {head + "<dict><key>a</key></dict></plist>", "dictionary key without a value"},
        {head + "<integer>12x</integer></plist>", "not an integer"},
        {head + "<real>nan-ish</real></plist>", "not a real number"},
        {head + "<data>@@@@</data></plist>", "data that is not base64"},
        {head + "<frob/></plist>", "unknown element"},
        {deep, "nested too deeply"},
        // A stray byte would swallow the markup after it and save back as another list.
        {head + "<dict><key>a\xd3>b</key><true/></dict></plist>", "not UTF-8"},
        {head + "<string>salt &  pepper</string></plist>", "starts no reference"},
        {head + "<string>&#x;</string></plist>", "starts no reference"},
        {head + "<string>&;</string></plist>", "starts no reference"},
        {head + "<string>a &#x0; b</string></plist>", "starts no reference"},
        {head + "<string>&#55296;</string></plist>", "starts no reference"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that a message left from the previous one cannot
        // satisfy the search.
        std::string error;
        EXPECT_EQ(readXMLPropertyList(c.text, &error), nullptr) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(AudioComponents, FindNextMatchesNonZeroCodesInRegistrationOrder) {
    const AudioComponentDescription a{auCode("aufx"), auCode("Pl1a"), auCode("Plat"), 0, 0};
    const AudioComponentDescription b{auCode("aufx"), auCode("Pl1b"), auCode("Plat"), 0, 0};
    // The factory captures its own copy of the description, and each call makes a new unit.
    AudioComponentRegistration first{a, "Plat: One", 3, true, [a] { return new AUUnit(a); }};
    // Without a name or a factory this component can still be found, but copying its name succeeds
    // with a null string and creating an instance fails.
    AudioComponentRegistration second{b, "", 4, true, nullptr};
    AudioComponent one = registerAudioComponent(first);
    AudioComponent two = registerAudioComponent(second);
    // Zero fields match anything, so only the manufacturer narrows this search. Each result is
    // passed back in as the place to go on from, and null marks the end.
    const AudioComponentDescription byMaker{0, 0, auCode("Plat"), 0, 0};
    EXPECT_EQ(AudioComponentFindNext(nullptr, &byMaker), one);
    EXPECT_EQ(AudioComponentFindNext(one, &byMaker), two);
    EXPECT_EQ(AudioComponentFindNext(two, &byMaker), nullptr);
    CFStringRef name = nullptr;
    EXPECT_EQ(AudioComponentCopyName(two, &name), noErr);
    EXPECT_EQ(name, nullptr);
    AudioComponentInstance instance = nullptr;
    EXPECT_EQ(AudioComponentInstanceNew(two, &instance), kAudioUnitErr_FailedInitialization);
    ASSERT_EQ(AudioComponentInstanceNew(one, &instance), noErr);
    EXPECT_EQ(AudioComponentInstanceGetComponent(instance), one);
    // A stream format the unit cannot take is refused; a 4-byte read copies 4 bytes only.
    AudioStreamBasicDescription format{};
    uint32_t size = 4;
    // A marker beyond the four bytes asked for: any other value afterwards would show that more
    // had been copied.
    format.mChannelsPerFrame = 0;
    ASSERT_EQ(AudioUnitGetProperty(instance, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format, &size), noErr);
    EXPECT_EQ(format.mChannelsPerFrame, 0u);
    format.mFormatID = auCode("aac ");
    EXPECT_EQ(AudioUnitSetProperty(instance, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                                   sizeof(format)),
              kAudioUnitErr_FormatNotSupported);
    AudioBufferList list{};
    AudioTimeStamp stamp{};
    // The instance was created but never initialized, so rendering is refused.
    EXPECT_EQ(AudioUnitRender(instance, nullptr, &stamp, 0, 64, &list), kAudioUnitErr_Uninitialized);
    unregisterAudioComponent(two);
    EXPECT_EQ(AudioComponentFindNext(one, &byMaker), nullptr);
    AudioComponentInstanceDispose(instance);
    unregisterAudioComponent(one);
}

struct Heard {
    std::vector<std::pair<uint32_t, float>> values;
};

// Reads the parameter member of the event's argument without looking at the event type, which
// holds because the test subscribes to value changes alone. The user pointer must be the Heard
// given when the listener was created.
void hear(void* user, void*, const AudioUnitEvent* event, uint64_t, float value) {
    static_cast<Heard*>(user)->values.emplace_back(event->mArgument.mParameter.mParameterID, value);
}

TEST(AudioComponents, ListenersCoalesceAndSkipTheSender) {
    const AudioComponentDescription codes{auCode("aufx"), auCode("Pl2a"), auCode("Plat"), 0, 0};
    struct Unit : AUUnit {
        explicit Unit(const AudioComponentDescription& d) : AUUnit(d) {
            addParameter(0, "A", 0.0f, 1.0f, 0.0f);
            addParameter(1, "B", 0.0f, 1.0f, 0.0f);
        }
    } unit(codes);
    Heard mine, other;
    AUEventListenerRef own = nullptr, foreign = nullptr;
    // The intervals differ on purpose: with 10 a plain pump still holds events back, while with 0
    // the other listener delivers at its first pump.
    ASSERT_EQ(AUEventListenerCreate(hear, &mine, nullptr, nullptr, 10.0f, 0.01f, &own), noErr);
    ASSERT_EQ(AUEventListenerCreate(hear, &other, nullptr, nullptr, 0.0f, 0.01f, &foreign), noErr);
    int object = 0;
    for (uint32_t id : {0u, 1u}) {
        AudioUnitEvent event{};
        event.mEventType = kAudioUnitEvent_ParameterValueChange;
        event.mArgument.mParameter = {&unit, id, kAudioUnitScope_Global, 0};
        AUEventListenerAddEventType(own, &object, &event);
        AUEventListenerAddEventType(foreign, &object, &event);
    }
    const AudioUnitParameter a{&unit, 0, kAudioUnitScope_Global, 0};
    AUParameterSet(own, &object, &a, 0.25f, 0);
    AUParameterSet(own, &object, &a, 0.5f, 0);
    // Names no sender, so both listeners hear of it. Parameter 1 was never set and is reported
    // with its starting value, 0.
    unit.notifyParameterChanged(1, kAudioUnitScope_Global, 0);
    // Three changes were queued, two of them for parameter 0; these merge into the later value,
    // which leaves two events.
    EXPECT_EQ(AUEventListenerPump(foreign), 2);  // 0.25 and 0.5 became one
    EXPECT_EQ(other.values, (std::vector<std::pair<uint32_t, float>>{{0, 0.5f}, {1, 0.0f}}));
    // The true delivers without waiting for the interval. Own was the sender of both changes to
    // parameter 0, so just parameter 1 is left for it.
    EXPECT_EQ(AUEventListenerPump(own, true), 1);  // its own change did not come back to it
    EXPECT_EQ(mine.values, (std::vector<std::pair<uint32_t, float>>{{1, 0.0f}}));
    const AudioUnitParameter any{&unit, kAUParameterListener_AnyParameter, kAudioUnitScope_Global, 0};
    // With a null listener nobody is excluded as the sender, and the wildcard stands for both
    // subscribed parameters, hence the two events below.
    AUParameterListenerNotify(nullptr, nullptr, &any);
    EXPECT_EQ(AUEventListenerPump(own), 0);  // not before its interval
    // The early pump dropped nothing: both events were still waiting.
    EXPECT_EQ(AUEventListenerPump(own, true), 2);
    // The listeners were given pointers to mine, other, object and unit, so they are disposed of
    // while those locals still exist.
    AUListenerDispose(own);
    AUListenerDispose(foreign);
}

}  // namespace
