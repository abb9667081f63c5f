/*
 * Turns input events into lines of text, keeps them in a ring and rebuilds the displayed text from
 * it whenever the ring changes. TextMonitor holds the common flow: logBlock asks the subclass for
 * the number of events, for each line and for the joined text, then publishes the result.
 * onNonGuiIdle later takes the published text and writes it to the activity parameter. Requests
 * cross between the two sides as atomic flags and counters, so the ring is touched by logBlock
 * alone and the parameters are set from the idle side.
 */
#include "modules/midi/MIDIMonitors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/MIDIMessages.h"
#include "core/Parameter.h"
#include "engine/DeviceManager.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

// Ports: MIDI in 1 (passthrough forms also MIDI out 1); Discrete Monitor: discrete in 1
// 0 "Freeze"                               check box, off, not saved
// 1 "MIDI Activity" / "Discrete Activity"  text, host-listed only, not saved
// 2 "Clear Buffer"                         push button, not saved

namespace {

// Appends text at length when it fits with room for the terminator; false otherwise.
bool append(char* out, size_t capacity, size_t& length, const char* text) {
    // The length leaves out the terminator, so the next append overwrites it. With capacity 10 and
    // length 5, a text of 4 characters fits exactly; one of 5 is refused and leaves the buffer as
    // it was.
    const size_t n = std::strlen(text);
    if (length + n + 1 > capacity) return false;
    std::memcpy(out + length, text, n + 1);
    length += n;
    return true;
}

}  // namespace

// Keeps the leftOutText pointer for the life of the object, so the string given in the shape must
// live as long; the subclasses here pass literals.
TextMonitor::TextMonitor(const Shape& shape, bool terminal, bool discrete)
    : ring(shape.lineCount),
      lineBytes(shape.lineBytes),
      terminalForm(terminal),
      discreteInput(discrete),
      text(shape.textBytes),
      line(new char[shape.lineBytes]()),
      leftOutText(shape.leftOutText) {
    typeId = shape.typeId;
    typeName = shape.typeName;
    NamedObject::setName(shape.instanceName);
    if (discrete) {
        numDiscreteIn = 1;
    } else {
        numMidiIn = 1;
        numMidiOut = terminal ? 0 : 1;
    }
    // Takes the module out of parameter randomising and presets by clearing both flags.
    flags &= ~(flagRandomizeParameters | flagPresets);
    auto* freezeParameter = makeCheckBox(this, idFreeze, "Freeze", false);
    freezeParameter->setSaveable(false);
    parameters.emplace(idFreeze, freezeParameter);
    auto* activity = new Parameter(this, idActivity, translate(shape.activityName), shape.initialText, controlTextArea,
                                   false, "", Parameter::curveLinear);
    activity->setHostListed(true);
    activity->setSaveable(false);
    parameters.emplace(idActivity, activity);
    auto* clear = new Parameter(this, idClearBuffer, translate("Clear Buffer"), false, controlPushButton, true,
                                Parameter::curveLinear);
    clear->setSaveable(false);
    parameters.emplace(idClearBuffer, clear);
    midi::noteName(0);  // builds the shared note names here, not on the audio thread
}

// Both registrations hand out a pointer to this object, so they have to end before it goes away.
// The idle listener is removed from the remembered context, the one it was added to.
TextMonitor::~TextMonitor() {
    if (terminalForm) clockLink.detach(this, getContext(), dspInfo);
    if (idleContext != nullptr) idleContext->removeNonGuiIdleListener(this);
}

void TextMonitor::initialize() {
    if (terminalForm) clockLink.attach(this, getContext(), dspInfo);
    // The null check adds the listener once even if initialize runs again, and lets a later call
    // catch up when there was no context at first.
    if (idleContext == nullptr && getContext() != nullptr) {
        idleContext = getContext();
        idleContext->addNonGuiIdleListener(this);
    }
}

// Pairs with dspInfoChanged: the clock link is told before the DSP info changes and again
// afterwards.
void TextMonitor::resetStaticDSP() {
    if (terminalForm) clockLink.beforeChange(dspInfo);
}

void TextMonitor::dspInfoChanged() {
    if (terminalForm) clockLink.afterChange(this, getContext(), dspInfo);
}

void TextMonitor::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // A notification without a parameter leaves the freeze and clear flags untouched.
    if (parameter == nullptr) return;
    bool on = false;
    parameter->getValue(on);
    if (id == idFreeze) freeze.store(on, std::memory_order_relaxed);
    // Only the press counts; setting the button back to false requests no further clear.
    if (id == idClearBuffer && on) clearRequested.store(true, std::memory_order_relaxed);
}

void TextMonitor::process() {
    if (!discreteInput) logBlock();
}

void TextMonitor::clockTick(int64_t cycleId, int32_t) {
    // Ticks are ignored unless the module is a terminal form in processing mode with something
    // connected. The port list is checked for emptiness before its first element is read.
    if (!terminalForm || getMode() != modeProcessing || inputPorts.empty() || inputPorts[0].connectionCount <= 0) return;
    processAsSink(cycleId, true);
    logBlock();
}

// Runs in a fixed order: clear, log, pass through, rebuild. A clear therefore removes older lines
// but keeps those of the current block.
void TextMonitor::logBlock() {
    const bool frozen = freeze.load(std::memory_order_relaxed);
    bool changed = false;
    // The exchange uses the request up. While frozen the lines stay, yet the request is still
    // marked consumed, so the button springs back and no clear happens later on unfreezing.
    if (clearRequested.exchange(false, std::memory_order_relaxed)) {
        if (!frozen) {
            ring.clear();
            changed = true;
        }
        clearConsumed.store(true, std::memory_order_relaxed);
    }
    const size_t count = inputCount();
    if (!frozen) {
        for (size_t k = 0; k < count; ++k) {
            // Emptied first, so that a formatter that writes nothing yields an empty line and not
            // the previous one.
            line[0] = '\0';
            formatLine(k, line.get(), lineBytes);
            ring.push(line.get());
            changed = true;
        }
    }
    // Has to stand before the early return below, or a frozen monitor would swallow its input.
    if (!discreteInput && !terminalForm && !midiInputs.empty() && !midiOutputs.empty())
        for (const MIDIEvent& event : midiInputs[0]) midiOutputs[0].push_back(event);
    if (!changed) return;
    char* out = text.back();
    // Leaves a valid empty text when buildText appends nothing, as after a clear.
    out[0] = '\0';
    rebuildLeftOut = false;
    buildText(out, text.capacity());
    // Counts only the step from a complete text to an incomplete one: rebuilds that go complete,
    // short, short, complete, short add 2.
    if (rebuildLeftOut && !previousLeftOut) leftOut.fetch_add(1, std::memory_order_relaxed);
    previousLeftOut = rebuildLeftOut;
    text.publish();
}

// The exchanges reset the counter and the flag as they read them, so each report and each
// spring-back happens once. A null from take ends the call with the parameter left as it is.
void TextMonitor::onNonGuiIdle() {
    if (const uint64_t lost = leftOut.exchange(0, std::memory_order_relaxed))
        logError() << leftOutText << " (lines left out " << lost << " times)";
    if (clearConsumed.exchange(false, std::memory_order_relaxed))
        if (Parameter* clear = getParameter(idClearBuffer)) setParameterValue(clear, false);
    const char* latest = text.take();
    if (latest == nullptr) return;
    if (Parameter* activity = getParameter(idActivity)) {
        setParameterValue(activity, std::string(latest));
        fireParameterUpdate(activity, false);
    }
}

// ---------------------------------------------------------------------------------------------
// The MIDI monitors

MIDIMonitorBase::MIDIMonitorBase(const Shape& shape, bool terminal, const char* firstLine)
    : TextMonitor(shape, terminal, false), header(firstLine) {}

// Returns 0 without an input port, which keeps formatLine from indexing a missing midiInputs[0].
size_t MIDIMonitorBase::inputCount() const { return midiInputs.empty() ? 0 : midiInputs[0].size(); }

void MIDIMonitorBase::buildText(char* out, size_t capacity) {
    // One character short of the buffer's last: the limit of the lines' own check.
    const size_t limit = capacity < 2 ? 0 : capacity - 2;
    size_t length = 0;
    if (header != nullptr) {
        append(out, capacity, length, header);
        append(out, capacity, length, "\n");
    }
    const size_t count = ring.size();
    for (size_t k = 0; k < count; ++k) {
        const char* entry = ring.line(k);
        const size_t n = std::strlen(entry);
        // A line that is too long is skipped, not cut, and the loop goes on because a shorter one
        // may still fit.
        if (length + n > limit) {
            countLeftOut();
            continue;
        }
        append(out, capacity, length, entry);
        // Empty lines add no newline and so vanish from the text.
        if (n != 0 && k + 1 < count) append(out, capacity, length, "\n");
    }
}

// The sizes belong together: 62 lines of up to 63 characters with a newline each, plus 31 for the
// header and its newline, make 3999 characters for a text of 4096 bytes. More or longer lines need
// a larger text.
MIDIMonitor::MIDIMonitor(int terminal)
    : MIDIMonitorBase({terminal == 1 ? "com.quorel.MIDIMonitor" : "com.quorel.MIDIMonitor.Passthrough",
                       terminal == 1 ? "MIDI Monitor" : "MIDI Monitor (Passthrough)", "MIDI Monitor", "MIDI Activity",
                       monitorHeader, 62, 64, 4096, "MIDIMONITOR NOT ENOUGH SPACE IN CHAR ARRAY"},
                      terminal == 1, monitorHeader) {}

// Column widths match monitorHeader. Controller 74 with value 64 on the first channel, at offset 5
// of block 26, reads "0000001A 005 B0 4A 40 01 CC(74)": the columns are hexadecimal, the number in
// brackets decimal.
void MIDIMonitor::formatLine(size_t k, char* out, size_t bytes) {
    const MIDIEvent& event = midiInputs[0][k];
    const uint8_t d1 = event.data1 & 0x7F;
    switch (event.status & 0xF0) {
        case 0x80: std::snprintf(eventText, sizeof eventText, "Note Off(%s)", midi::noteName(d1)); break;
        // Velocity 0 is shown as a note-off, as MIDI defines it.
        case 0x90:
            std::snprintf(eventText, sizeof eventText, (event.data2 & 0x7F) != 0 ? "Note On (%s)" : "Note Off(%s)",
                          midi::noteName(d1));
            break;
        case 0xA0: std::snprintf(eventText, sizeof eventText, "Aftertouch(%d)", d1); break;
        case 0xB0: std::snprintf(eventText, sizeof eventText, "CC(%d)", d1); break;
        case 0xC0: std::snprintf(eventText, sizeof eventText, "Program(%d)", d1); break;
        case 0xD0: std::snprintf(eventText, sizeof eventText, "Channel Pressure"); break;
        case 0xE0: std::snprintf(eventText, sizeof eventText, "Pitch Bend"); break;
        case 0xF0: std::snprintf(eventText, sizeof eventText, "Misc Sysex"); break;
        default: break;
    }
    // Stays 0 when there is no device manager or no context.
    uint64_t counter = 0;
    if (DeviceManager* manager = DeviceManager::existingInstance())
        if (DorvelContext* instance = getContext()) counter = manager->getBlockCounter(instance);
    std::snprintf(out, bytes, "%08llX %03X %02X %02X %02X %02X %s", static_cast<unsigned long long>(counter),
                  static_cast<unsigned>(event.sampleOffset), event.status, event.data1, event.data2,
                  (event.status & 0x0F) + 1, eventText);
}

// Without a header there is room for one more line: 63 times 64 is 4032 characters.
MIDIMonitor2::MIDIMonitor2(int terminal)
    : MIDIMonitorBase({terminal == 1 ? "com.quorel.MIDIMonitor2" : "com.quorel.MIDIMonitor2.Passthrough",
                       terminal == 1 ? "MIDI Monitor2" : "MIDI Monitor2 (Passthrough)", "MIDI Monitor 2",
                       "MIDI Activity", "nothing", 63, 64, 4096, "MIDIMONITOR2 NOT ENOUGH SPACE IN CHAR ARRAY"},
                      terminal == 1, nullptr) {}

void MIDIMonitor2::formatLine(size_t k, char* out, size_t bytes) {
    midi::describeMessage(midiInputs[0][k], eventText, sizeof eventText);
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    std::snprintf(out, bytes, "%s", eventText);
}

// ---------------------------------------------------------------------------------------------
// The Discrete Monitor

DiscreteMonitor::DiscreteMonitor()
    : TextMonitor({"com.quorel.discrete.Monitor", "Discrete Monitor", "Discrete Monitor", "Discrete Activity", "nothing",
                   63, 256, 2048, "DISCRETEMONITOR NOT ENOUGH SPACE IN CHAR ARRAY"},
                  true, true) {}

size_t DiscreteMonitor::inputCount() const { return discreteInputs.empty() ? 0 : discreteInputs[0].size(); }

void DiscreteMonitor::formatLine(size_t k, char* out, size_t bytes) {
    const DiscreteEvent& event = discreteInputs[0][k];
    // A value of 0.5 at offset 12 gives "Real value 0.500000 @ 12". Other kinds leave eventText
    // alone and so repeat the last line.
    if (event.kind == DiscreteEvent::valueKind)
        std::snprintf(eventText, sizeof eventText, "Real value %f @ %d", event.value,
                      static_cast<int>(event.sampleOffset));
    // The line is the event text cut to 254 characters.
    const size_t length = std::min(strnlen(eventText, sizeof eventText), std::min<size_t>(bytes, 255) - 1);
    std::memcpy(out, eventText, length);
    out[length] = '\0';
}

void DiscreteMonitor::buildText(char* out, size_t capacity) {
    size_t length = 0;
    const size_t count = ring.size();
    // Tracks whether a line has gone in yet. Neither k nor length could tell, since early lines
    // may be skipped and an empty line leaves the length at 0.
    bool first = true;
    for (size_t k = 0; k < count; ++k) {
        const char* entry = ring.line(k);
        // The separator and the line go in together or not at all.
        if (length + (first ? 0 : 1) + std::strlen(entry) + 1 > capacity) {
            // With 2040 characters in a text of 2048 bytes, a further line of 6 fits together with
            // separator and terminator, while one of 7 is left out.
            countLeftOut();
            continue;
        }
        if (!first) append(out, capacity, length, "\n");
        append(out, capacity, length, entry);
        first = false;
    }
}

}  // namespace quorel
