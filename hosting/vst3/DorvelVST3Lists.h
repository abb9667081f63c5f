#pragma once
// The host side of the lists a VST 3 processor gets with every block: its note events and its
// parameter changes (one value queue per parameter). Built for the audio thread: event storage
// is fixed when the list is made, queues are pooled and handed out again block after block with
// their point storage, so steady processing allocates nothing. No locks: the owner serialises.

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/vst3/VST3Interfaces.h"

namespace quorel {

class DorvelVST3EventList : public Steinberg::Vst::IEventList {
public:
    static constexpr int32_t defaultCapacity = 256;
    explicit DorvelVST3EventList(int32_t capacity = defaultCapacity);
    virtual ~DorvelVST3EventList() = default;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::int32 getEventCount() override { return count; }
    Steinberg::tresult getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult addEvent(Steinberg::Vst::Event& e) override;

    void clear() { count = 0; }
    int32_t capacity() const { return static_cast<int32_t>(events.size()); }

private:
    std::vector<Steinberg::Vst::Event> events;
    int32_t count = 0;
    std::atomic<int32_t> references{1};
};

class DorvelVST3ParameterValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    static constexpr size_t reservedPoints = 4;
    explicit DorvelVST3ParameterValueQueue(Steinberg::Vst::ParamID id);
    virtual ~DorvelVST3ParameterValueQueue() = default;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override;
    Steinberg::uint32 release() override;
    Steinberg::Vst::ParamID getParameterId() override { return id; }
    Steinberg::int32 getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
    Steinberg::tresult getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                Steinberg::int32& index) override;

    // Reused for another parameter: the points go, their storage stays.
    void reset(Steinberg::Vst::ParamID newId) {
        id = newId;
        points.clear();
    }
    // Room for n points without allocating (set off the audio thread).
    void reserve(size_t n) { points.reserve(n); }

private:
    struct Point {
        double value;
        int32_t sampleOffset;
    };
    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
    std::atomic<int32_t> references{1};
};

class DorvelVST3ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    DorvelVST3ParameterChanges() = default;
    // Releases the pooled queues, last first.
    virtual ~DorvelVST3ParameterChanges();
    DorvelVST3ParameterChanges(const DorvelVST3ParameterChanges&) = delete;
    DorvelVST3ParameterChanges& operator=(const DorvelVST3ParameterChanges&) = delete;

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 addRef() override { return 1; }
    Steinberg::uint32 release() override { return 1; }
    Steinberg::int32 getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* addParameterData(const Steinberg::Vst::ParamID& id,
                                                       Steinberg::int32& index) override;

    void clear() { used = 0; }
    size_t poolSize() const { return pool.size(); }
    // Makes sure the pool holds queues for `queues` parameters with room for `points` points
    // each, so a block that stays within that allocates nothing; the used count stays.
    void warm(size_t queues, size_t points);
    // Copies every point of the other list's current block into this one (the points' queues
    // come from this list's pool).
    void mergeFrom(DorvelVST3ParameterChanges& other);

private:
    std::vector<DorvelVST3ParameterValueQueue*> pool;
    int32_t used = 0;
};

}  // namespace quorel
