/*
 * Collects key changes in one slot per key code and plays them out as samples, one change per
 * sample. keyEvent() fills the slots and process() empties them, both under the same lock; keys
 * are reported in code order, not in the order typed.
 */
#include "modules/control/KeyStroke.h"

#include "base/Translation.h"

namespace quorel {

// No inputs -> "Key Number", "Key Down Trigger", "Key Up Trigger".
KeyStroke::KeyStroke() {
    typeId = "com.quorel.KeyStroke";
    typeName = "Key Stroke";
    NamedObject::setName("Key Stroke");
    numSampleOut = 3;
    flags &= ~(flagRandomizeParameters | flagPresets);
    // A zero-filled slot would mean "released", so without this the first blocks would report a
    // release for all 300 codes.
    pending.fill(none);
}

KeyStroke::~KeyStroke() = default;

void KeyStroke::nameChannels() {
    static const char* const names[] = {"Key Number", "Key Down Trigger", "Key Up Trigger"};
    for (uint32_t i = 0; i < 3 && i < outputPorts.size(); ++i) outputPorts[i].name = translate(names[i]);
}

void KeyStroke::keyEvent(int32_t code, bool down) {
    // Negative codes and those from 300 on share slot 0, which keeps the index inside both arrays.
    const int32_t k = code >= 0 && code < codeCount ? code : 0;
    lock.lock();
    if (down) {
        // Auto-repeat arrives as further downs while held is set and is ignored until a release
        // clears it.
        if (!held[k]) {
            pending[k] = 1;
            held[k] = true;
        }
    } else {
        held[k] = false;
        pending[k] = 0;
    }
    lock.unlock();
}

size_t KeyStroke::pendingCount() {
    lock.lock();
    size_t n = 0;
    for (int8_t state : pending) n += state != none ? 1 : 0;
    lock.unlock();
    return n;
}

void KeyStroke::process() {
    if (m_sampleOut.size() < 3) return;
    double* number = m_sampleOut[0];
    double* downs = m_sampleOut[1];
    double* ups = m_sampleOut[2];
    uint32_t s = 0;
    // Changes beyond the block's samples, or while the handler holds the lock, wait for the
    // next block.
    if (lock.tryLock()) {
        // With codes 65 and 70 pending, sample 0 carries 65 and sample 1 carries 70.
        for (int32_t k = 0; k < codeCount && s < portBlockSize; ++k) {
            if (pending[k] == none) continue;
            number[s] = k;
            downs[s] = pending[k] == 1 ? 1.0 : 0.0;
            ups[s] = pending[k] == 0 ? 1.0 : 0.0;
            pending[k] = none;
            ++s;
        }
        lock.unlock();
    }
    for (; s < portBlockSize; ++s) number[s] = downs[s] = ups[s] = 0.0;
}

}  // namespace quorel
