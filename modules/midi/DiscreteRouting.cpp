/*
 * Routes event lists through a square grid of switches, and delays events by a sample count that
 * itself arrives as events. The matrix copies lists within a block, while the delay keeps waiting
 * events in a queue sorted by due position, counted from the start of the current block. That
 * makes the order in the delay's process matter: age the queue by one block, add the new events,
 * then send what falls inside the block.
 */
#include "modules/midi/DiscreteRouting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Discrete Matrix: discrete in n, discrete out n; the matrix base's n x n crosspoints.
// Discrete Delay Basic: discrete in "Discrete events input", "Delay time in samples"; discrete out 1.
// No parameters, no window.

namespace {

// Any other size falls back to 8, so 12 gives an 8 by 8 matrix.
uint32_t matrixSize(int n) { return n == 16 || n == 32 || n == 64 ? static_cast<uint32_t>(n) : 8u; }

}  // namespace

DiscreteMatrix::DiscreteMatrix(int n) : Matrix2(matrixSize(n), false) {
    char text[64];
    std::snprintf(text, sizeof text, "com.quorel.DiscreteMatrix_%d", static_cast<int>(size));
    typeId = text;
    typeName = "Discrete Matrix";
    NamedObject::setName("Discrete Matrix");
    numDiscreteIn = size;
    numDiscreteOut = size;
    namedKind = portDiscrete;
}

DiscreteMatrix::~DiscreteMatrix() = default;

void DiscreteMatrix::parameterChanged(int32_t id, Parameter* parameter) {
    Matrix2::parameterChanged(id, parameter);
    const int32_t crosspoints = static_cast<int32_t>(size * size);
    // An id of -1 reloads the whole grid. Ids run row by row with the input as the row: at size 8,
    // id 19 is input 2 to output 3.
    if (id == -1) {
        for (int32_t k = 0; k < crosspoints; ++k)
            setGrid(static_cast<uint32_t>(k) / size, static_cast<uint32_t>(k) % size, intOf(getParameter(k)));
    } else if (id >= 0 && id < crosspoints) {
        setGrid(static_cast<uint32_t>(id) / size, static_cast<uint32_t>(id) % size, intOf(parameter));
    }
}

void DiscreteMatrix::process() {
    if (discreteInputs.size() < size || discreteOutputs.size() < size) return;
    // The copies below append, so the outputs have to start empty.
    for (auto& out : discreteOutputs) out.clear();
    for (uint32_t i = 0; i < size; ++i) {
        const std::vector<DiscreteEvent>& in = discreteInputs[i];
        if (in.empty()) continue;
        for (uint32_t j = 0; j < size; ++j)
            if (gridAt(i, j) != 0) discreteOutputs[j].insert(discreteOutputs[j].end(), in.begin(), in.end());
    }
}

DiscreteBasicDelay::DiscreteBasicDelay() : idle(*this, {}, "Discrete Delay Basic") {
    typeId = "com.quorel.DiscreteBasicDelay";
    typeName = "Delay";
    NamedObject::setName("Discrete Delay Basic");
    numDiscreteIn = 2;
    numDiscreteOut = 1;
    uiKind = uiNone;
    flags &= ~(flagRandomizeParameters | flagPresets);
    // Reserved up front and never exceeded, since enqueue refuses events at this size; inserting
    // on the audio thread therefore does not reallocate.
    queue.reserve(queueCapacity);
}

DiscreteBasicDelay::~DiscreteBasicDelay() = default;

void DiscreteBasicDelay::initialize() { idle.listen(getContext()); }

void DiscreteBasicDelay::nameChannels() {
    midi::namePort(inputPorts, portDiscrete, 0, translate("Discrete events input"));
    midi::namePort(inputPorts, portDiscrete, 1, translate("Delay time in samples"));
}

void DiscreteBasicDelay::start() { queue.clear(); }

void DiscreteBasicDelay::enqueue(const DiscreteEvent& event, int64_t due) {
    if (queue.size() >= queueCapacity) {
        idle.countRefused();
        return;
    }
    Pending entry;
    entry.due = due;
    entry.event = event;
    // upper_bound places the entry behind those with the same due position, so events due together
    // leave in the order they came.
    const auto place = std::upper_bound(queue.begin(), queue.end(), due,
                                        [](int64_t at, const Pending& p) { return at < p.due; });
    queue.insert(place, entry);
}

void DiscreteBasicDelay::process() {
    if (discreteInputs.size() < 2 || discreteOutputs.empty()) return;
    const auto block = static_cast<int64_t>(portBlockSize);
    // Due positions are relative to the block start: an event due at 100 with blocks of 64 becomes
    // due at 36 in the next block. New events must be added after this step, or they would lose a
    // block of delay.
    for (Pending& entry : queue) entry.due -= block;
    mergeDiscreteInputs();
    double delay = 0.0;
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        const int32_t timing = slice.positions[1];
        // The timing input is handled before the data input, so a delay time arriving in the same
        // slice already applies to that slice's event.
        if (timing >= 0 && static_cast<size_t>(timing) < discreteInputs[1].size()) {
            const DiscreteEvent& event = discreteInputs[1][static_cast<size_t>(timing)];
            if (discreteInputLatches.size() > 1) discreteInputLatches[1] = event;
        }
        if (discreteInputLatches.size() > 1 && discreteInputLatches[1].kind == DiscreteEvent::valueKind) {
            const double value = discreteInputLatches[1].value;
            // Negative and NaN values fail the comparison and mean no delay.
            delay = value > 0.0 ? std::min(value, longestDelay) : 0.0;
        }
        const int32_t data = slice.positions[0];
        if (data >= 0 && static_cast<size_t>(data) < discreteInputs[0].size()) {
            const DiscreteEvent& event = discreteInputs[0][static_cast<size_t>(data)];
            // Fractions are dropped: offset 10 with a delay of 2.7 is due at 12.
            enqueue(event, static_cast<int64_t>(std::trunc(static_cast<double>(event.sampleOffset) + delay)));
        }
    }
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    size_t sent = 0;
    // The queue is sorted, so the first entry beyond the block ends the search. Entries left
    // behind by a full output stay queued.
    while (sent < queue.size() && queue[sent].due < block && out.size() < out.capacity()) {
        DiscreteEvent event = queue[sent].event;
        // An entry left over from an earlier block has a negative due position, such as 50 - 64 =
        // -14, and goes out at offset 0.
        event.sampleOffset = static_cast<uint32_t>(std::max<int64_t>(queue[sent].due, 0));
        out.push_back(event);
        ++sent;
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent));
}

}  // namespace quorel
