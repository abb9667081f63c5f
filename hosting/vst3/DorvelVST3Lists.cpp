/*
 * Keeps the events and parameter points of a block in storage that outlives the block. A writer
 * asks the parameter changes for a queue by id and adds points to it; a reader walks the queues by
 * index and finds the points of each in rising sample offset. Clearing a list only sets its count
 * back to zero, so old contents stay in memory but out of reach until they are overwritten or
 * reset. Queue pointers handed out belong to the pool and are reused for other parameters after a
 * clear.
 */
#include "hosting/vst3/DorvelVST3Lists.h"

#include <algorithm>
#include "platform/vst3/VST3Counted.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

using vst3::addCounted;
using vst3::answerCounted;
using vst3::releaseCounted;

// ---- Event list -------------------------------------------------------------------------------

DorvelVST3EventList::DorvelVST3EventList(int32_t capacity) : events(static_cast<size_t>(std::max(capacity, 0))) {}

tresult DorvelVST3EventList::queryInterface(const TUID iid, void** obj) {
    return answerCounted<DorvelVST3EventList, IEventList>(this, iid, obj);
}
uint32 DorvelVST3EventList::addRef() { return addCounted(references); }
uint32 DorvelVST3EventList::release() { return releaseCounted(this, references); }

tresult DorvelVST3EventList::getEvent(int32 index, Event& e) {
    // The limit is count, not the capacity: slots past it can still hold events of earlier blocks.
    // After a clear and two adds, index 2 is refused.
    if (index < 0 || index >= count) return kResultFalse;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult DorvelVST3EventList::addEvent(Event& e) {
    // A full list refuses the event instead of growing; with the default capacity the 257th is
    // turned away.
    if (count >= capacity()) return kResultFalse;
    events[static_cast<size_t>(count++)] = e;
    return kResultOk;
}

// ---- Value queue ------------------------------------------------------------------------------

DorvelVST3ParameterValueQueue::DorvelVST3ParameterValueQueue(ParamID parameterId) : id(parameterId) {
    points.reserve(reservedPoints);
}

tresult DorvelVST3ParameterValueQueue::queryInterface(const TUID iid, void** obj) {
    return answerCounted<DorvelVST3ParameterValueQueue, IParamValueQueue>(this, iid, obj);
}
uint32 DorvelVST3ParameterValueQueue::addRef() {
    return addCounted(references);
}
uint32 DorvelVST3ParameterValueQueue::release() { return releaseCounted(this, references); }

tresult DorvelVST3ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= static_cast<int32>(points.size())) return kResultFalse;
    sampleOffset = points[static_cast<size_t>(index)].sampleOffset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
}

// Keeps the points sorted with one point per offset. With points at 0 and 32, adding 16 inserts it
// at index 1; adding 32 again only replaces the value there. The index reports where the point
// ended up.
tresult DorvelVST3ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].sampleOffset == sampleOffset) {
            points[i].value = value;
            index = static_cast<int32>(i);
            return kResultOk;
        }
        if (points[i].sampleOffset > sampleOffset) {
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(i), Point{value, sampleOffset});
            index = static_cast<int32>(i);
            return kResultOk;
        }
    }
    index = static_cast<int32>(points.size());
    points.push_back(Point{value, sampleOffset});
    return kResultOk;
}

// ---- Parameter changes ------------------------------------------------------------------------

DorvelVST3ParameterChanges::~DorvelVST3ParameterChanges() {
    // Gives up the pool's own reference, so a queue that someone else still holds a reference to
    // lives on.
    for (auto queue = pool.rbegin(); queue != pool.rend(); ++queue) (*queue)->release();
}

tresult DorvelVST3ParameterChanges::queryInterface(const TUID iid, void** obj) {
    // No reference is counted here: addRef and release return a constant, and the list lives as
    // long as its owner keeps it.
    if (sameId(iid, FUnknown::iid) || sameId(iid, IParameterChanges::iid)) {
        *obj = static_cast<IParameterChanges*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kResultFalse;
}

IParamValueQueue* DorvelVST3ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= used) return nullptr;
    return pool[static_cast<size_t>(index)];
}

// Looks for the id among the used queues first, so a parameter has one queue per block. Otherwise
// the next pooled queue is taken: with three pooled and one used, a new id gets index 1 and used
// becomes 2. Only an exhausted pool allocates.
IParamValueQueue* DorvelVST3ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < used; ++i) {
        if (pool[static_cast<size_t>(i)]->getParameterId() == id) {
            index = i;
            return pool[static_cast<size_t>(i)];
        }
    }
    if (static_cast<size_t>(used) < pool.size()) {
        // The points of an earlier use are dropped here, since clear() leaves them in the queue.
        pool[static_cast<size_t>(used)]->reset(id);
    } else {
        pool.push_back(new DorvelVST3ParameterValueQueue(id));
    }
    index = used;
    return pool[static_cast<size_t>(used++)];
}

void DorvelVST3ParameterChanges::warm(size_t queues, size_t points) {
    pool.reserve(queues);
    while (pool.size() < queues) pool.push_back(new DorvelVST3ParameterValueQueue(0));
    // Queues that were already pooled are widened too. The id 0 of the new ones is a placeholder
    // that reset() replaces when they are handed out.
    for (DorvelVST3ParameterValueQueue* queue : pool) queue->reserve(points);
}

// Where both lists have a point for the same parameter at the same offset, the other list's value
// wins. The other list is left as it is, so its owner has to clear it.
void DorvelVST3ParameterChanges::mergeFrom(DorvelVST3ParameterChanges& other) {
    for (int32 i = 0; i < other.used; ++i) {
        DorvelVST3ParameterValueQueue* from = other.pool[static_cast<size_t>(i)];
        int32 position = 0;
        IParamValueQueue* to = addParameterData(from->getParameterId(), position);
        for (int32 p = 0; p < from->getPointCount(); ++p) {
            int32 offset = 0;
            double value = 0.0;
            from->getPoint(p, offset, value);
            to->addPoint(offset, value, position);
        }
    }
}

}  // namespace quorel
