/*
 * Turns trigger samples on the audio thread into key presses and releases posted by the GUI
 * thread. clockTick() queues entries through push(), and onGuiIdle() drains the ring, maps the
 * chosen menu indexes to codes and hands them to send(), which records what is still down. The two
 * threads share the ring with its two counters, the overflow count and the atomic parameter
 * copies; the pressed list stays out of clockTick(). initialize() must have attached the clock and
 * registered the idle listener before anything flows, and the destructor undoes both after
 * releasing the keys still held.
 */
#include "modules/control/KeySender.h"

#include <algorithm>
#include <span>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DorvelContext.h"
#include "core/Parameter.h"
#include "core/Preferences.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

const char* const modifierLabels[] = {"None", "ALT", "CTRL", "SHIFT", "COMMAND"};
constexpr int16_t modifierCodes[] = {58, 59, 56, 55};  // ALT, CTRL, SHIFT, COMMAND

// The order is tied to keyCode(): index 0 is "None", 1 to 26 the letters, 27 to 36 the digits and
// 37 to 80 the named keys. Inserting a label means changing the matching code table and the ranges
// there.
const char* const keyLabels[] = {
    "None", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "r", "s", "t", "u",
    "v", "w", "x", "y", "z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ARROW-LEFT", "ARROW-RIGHT",
    "ARROW-DOWN", "ARROW-UP", "BACKSPACE", "DELETE", "END", "ENTER", "ESCAPE", "HOME", "INSERT", "PAGE-DOWN",
    "PAGE-UP", "RETURN", "SPACE", "TAB", "NUM-0", "NUM-1", "NUM-2", "NUM-3", "NUM-4", "NUM-5", "NUM-6", "NUM-7",
    "NUM-8", "NUM-9", "NUM-/", "NUM-*", "NUM--", "NUM-+", "NUM-ENTER", "F1", "F2", "F3", "F4", "F5", "F6", "F7",
    "F8", "F9", "F10", "F11", "F12", "F13"};
// The letter "a" has code 0, so 0 is a real key here and only negative codes can mean "no key".
constexpr int16_t letterCodes[26] = {0,  11, 8,  2, 14, 3, 5,  4,  34, 38, 40, 37, 46,
                                     45, 31, 35, 12, 15, 1, 17, 32, 9, 13, 7, 16, 6};
constexpr int16_t digitCodes[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
// Runs parallel to keyLabels from "ARROW-LEFT" on. "ENTER" and "NUM-ENTER" both have code 76,
// while "RETURN" has 36, so codes do not map back to a single label.
constexpr int16_t namedCodes[44] = {123, 124, 125, 126, 51, 117, 119, 76, 53, 115, 114, 121, 116, 36, 49,
                                    48,  82,  83,  84,  85, 86,  87,  88, 89, 91,  92,  75,  67,  78, 69,
                                    76,  122, 120, 99,  118, 96, 97,  98, 100, 101, 109, 103, 111, 105};

// The top value is the index of the last label: the 5 modifier labels give a range of 0 to 4 and
// the 81 key labels 0 to 80. The list must not be empty, since its first entry is translated on
// its own.
Parameter* makeLabelChoice(ParameterSource* owner, int32_t id, const char* name, std::span<const char* const> labels) {
    auto* parameter = new Parameter(owner, id, translate(name), controlChoice, true, 0.0, 0.0,
                                    static_cast<double>(labels.size()) - 1.0, 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> texts;
    for (const char* label : labels) texts.push_back(label);
    texts[0] = translate(labels[0]);  // only "None" is a word
    parameter->setChoices(texts);
    return parameter;
}

}  // namespace

int32_t KeySender::modifierCode(int32_t index) { return index >= 1 && index <= 4 ? modifierCodes[index - 1] : -1; }

// Each range subtracts its own first index. Index 28, the label "1", gives digitCodes[1] = 18, and
// index 80, "F13", gives namedCodes[43] = 105. Index 0 and anything outside the labels give -1,
// which send() ignores.
int32_t KeySender::keyCode(int32_t index) {
    if (index >= 1 && index <= 26) return letterCodes[index - 1];
    if (index >= 27 && index <= 36) return digitCodes[index - 27];
    if (index >= 37 && index <= 80) return namedCodes[index - 37];
    return -1;
}

// "Key Down Trigger", "Key Up Trigger"; no outputs.
// 0 "Modifier"  "None", "ALT", "CTRL", "SHIFT", "COMMAND"
// 1 "Key"       "None" and 80 keys
KeySender::KeySender() {
    typeId = "com.quorel.KeySender";
    typeName = "Key Sender";
    NamedObject::setName("Key Sender");
    numSampleIn = 2;
    parameters.emplace(idModifier, makeLabelChoice(this, idModifier, "Modifier", modifierLabels));
    parameters.emplace(idKey, makeLabelChoice(this, idKey, "Key", keyLabels));
    pressed.reserve(8);
}

// Walks the list backwards so that a key goes up before the modifier that was pressed ahead of it.
// It posts directly because send() would erase from the vector being iterated.
KeySender::~KeySender() {
    // Keys this module left pressed are released: the system would otherwise keep them down.
    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) target().post(static_cast<uint16_t>(*it), false);
    clockLink.detach(this, getContext(), dspInfo);
    // Uses the context remembered at registration, which is the one that holds the listener
    // whatever getContext() returns by now.
    if (idleContext != nullptr) idleContext->removeGuiIdleListener(this);
}

void KeySender::nameChannels() {
    if (inputPorts.size() >= 2) {
        inputPorts[0].name = translate("Key Down Trigger");
        inputPorts[1].name = translate("Key Up Trigger");
    }
}

void KeySender::initialize() {
    clockLink.attach(this, getContext(), dspInfo);
    // The null test on idleContext keeps a repeated initialize() from registering twice; without a
    // context yet, a later call can still do it.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addGuiIdleListener(this);
    }
}

void KeySender::resetStaticDSP() { clockLink.beforeChange(dspInfo); }

void KeySender::dspInfoChanged() { clockLink.afterChange(this, getContext(), dspInfo); }

// An id of -1 refreshes both values. They are kept as atomics so that onGuiIdle() can read them
// whichever thread changes a parameter.
void KeySender::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idModifier) modifier.store(intOf(getParameter(idModifier), 0), std::memory_order_relaxed);
    if (id == -1 || id == idKey) key.store(intOf(getParameter(idKey), 0), std::memory_order_relaxed);
}

size_t KeySender::queued() const {
    return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
}

// The counters only ever grow and are reduced modulo the ring length on access, so a difference of
// 0 means empty and 1024 means full. A full ring counts the entry as lost instead of waiting,
// because this runs in the block tick.
void KeySender::push(int32_t entry) {
    const size_t write = writeIndex.load(std::memory_order_relaxed);
    if (write - readIndex.load(std::memory_order_acquire) >= queueLength) {
        overflow.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring[write % queueLength] = static_cast<int8_t>(entry);
    // The release store publishes the slot written just before it; advancing the index first would
    // let the GUI thread read a stale entry.
    writeIndex.store(write + 1, std::memory_order_release);
}

void KeySender::clockTick(int64_t cycleId, int32_t) {
    if (getMode() != modeProcessing) return;
    processAsSink(cycleId, true);
    if (sampleInputs.size() < 2) return;
    const double* downs = sampleInputs[0];
    const double* ups = sampleInputs[1];
    // Every sample at exactly 1.0 counts, held triggers included.
    for (uint32_t s = 0; s < portBlockSize; ++s) {
        // When both inputs are 1.0 at the same sample the press is queued first, so the pair ends
        // with the key up.
        if (downs[s] == 1.0) push(1);
        if (ups[s] == 1.0) push(0);
    }
}

// Returns without touching the pressed list when the post fails, so the list holds only codes that
// were really posted down. A repeated press is posted again but listed once, and one release
// removes it.
void KeySender::send(int32_t code, bool down) {
    if (code < 0) return;
    if (!target().post(static_cast<uint16_t>(code), down)) return;
    if (down) {
        if (std::find(pressed.begin(), pressed.end(), code) == pressed.end()) pressed.push_back(code);
    } else {
        std::erase(pressed, code);
    }
}

void KeySender::onGuiIdle(double) {
    size_t read = readIndex.load(std::memory_order_relaxed);
    const size_t write = writeIndex.load(std::memory_order_acquire);
    // Leaves before the preference is read, so an idle module does no lookup on each GUI tick.
    if (read == write && overflow.load(std::memory_order_relaxed) == 0) return;
    // Starts at 0 so that posting stays off unless the preference reads as exactly 1.
    int32_t allowed = 0;
    readConfigInt(preferenceKey, &allowed);
    // Taking and clearing in one step keeps losses counted by the audio thread in the meantime for
    // the next tick.
    size_t dropped = overflow.exchange(0, std::memory_order_relaxed);
    size_t posted = 0;
    for (; read != write; ++read) {
        const bool press = ring[read % queueLength] == 1;
        // With posting off the entries are still consumed, so old triggers are not typed when the
        // preference is switched on later.
        if (allowed != 1) continue;
        // Past the limit the loop goes on to empty the ring: with 100 entries waiting, 64 are
        // handled and 36 are added to the dropped count.
        if (posted >= entriesPerTick) {
            ++dropped;
            continue;
        }
        ++posted;
        const int32_t modifierNow = modifierCode(modifier.load(std::memory_order_relaxed));
        const int32_t keyNow = keyCode(key.load(std::memory_order_relaxed));
        // The modifier goes down before the key and comes up after it, so the key is covered by it
        // at both ends.
        if (press) {
            send(modifierNow, true);
            send(keyNow, true);
        } else {
            send(keyNow, false);
            send(modifierNow, false);
        }
    }
    // Stored once after the loop; until then push() treats the slots being read as occupied and
    // cannot overwrite them.
    readIndex.store(read, std::memory_order_release);
    if (allowed != 1 && !offLogged) {
        offLogged = true;
        logInfo() << getName() << ": posting keys to the system is off (preference " << preferenceKey
                  << ", \"Let Key Sender modules type keys\" in the preferences), nothing was typed";
    }
    if (dropped > 0) logError() << getName() << ": " << dropped << " key triggers dropped, more than a tick can take";
}

}  // namespace quorel
