/*
 * Translates between the module's playlist and the texts of a grid and its input fields. The class
 * keeps no copy of the list: readers fetch from the module on each call, and writers check the
 * text, copy an event, change one field and store the event back. Writers run inside edit(), which
 * compares the saved state before and after and marks the patch as modified only if it differs.
 * Sequences and events count from 0 in the module and from 1 in the texts.
 */
#include "modules/midi/PlayListTable.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/NumberText.h"
#include "core/StringRoutines.h"
#include "modules/midi/MIDIStepSequencer.h"

namespace quorel {

namespace {

// What the patch saves of the playlist.
struct SavedPlayList {
    std::vector<PlayListEvent> events;
    uint32_t start = 0, end = 0;
    float bpm = 0.0f;
    int32_t steps = 0;

    explicit SavedPlayList(const MIDIStepSequencer& module)
        : start(module.getPlayListStartEvent()),
          end(module.getPlayListEndEvent()),
          bpm(module.getDefaultBPM()),
          steps(module.getDefaultNumSteps()) {
        for (uint32_t i = 0; i < module.playListSize(); ++i) events.push_back(module.playListEvent(i));
    }
    // Compares member by member. A playlist value that is saved but not held in this struct could
    // change without edit() noticing.
    bool operator==(const SavedPlayList&) const = default;
};

}  // namespace

// The playlist is saved with the patch: a change that moved it is an edit.
template <typename Change>
auto PlayListTable::edit(Change change) {
    // Two full copies of the list are compared, so a refused text or a value equal to the old one
    // posts nothing, and a change to all the events posts a single mark. The return type is
    // deduced from the body, which is why this template has to stand above the methods that call
    // it.
    const SavedPlayList before(module);
    auto result = change();
    if (!(SavedPlayList(module) == before)) module.postInstanceEvent(InstanceEvent::modifiedMark);
    return result;
}

// from_chars takes no leading plus sign, so one is skipped first: "+5" gives 5. It must also stop
// exactly at the end of the text, which refuses "12a", "1.5" and a trailing space. For "12a" value
// has already become 12 when false is returned, so callers must not use it then.
bool PlayListTable::wholeNumber(const std::string& text, int64_t& value) {
    if (text.empty()) return false;
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

int32_t PlayListTable::columnCount() const { return static_cast<int32_t>(module.playListSize()); }

std::string PlayListTable::value(int32_t row, int32_t column) const {
    if (column < 0 || column >= columnCount() || row < 0 || row >= rowCount) return translate("none");
    const PlayListEvent event = module.playListEvent(static_cast<uint32_t>(column));
    if (row < bpmRow) return event.seq[row] == PlayListEvent::none ? translate("none") : std::to_string(event.seq[row] + 1);
    if (row == bpmRow) {
        char text[32];
        // Up to six significant digits without trailing zeros: 120 shows as "120", 999.99 as
        // "999.99".
        std::snprintf(text, sizeof text, "%g", static_cast<double>(event.bpm));
        return text;
    }
    return std::to_string(event.numSteps);
}

bool PlayListTable::setValue(int32_t row, int32_t column, const std::string& text) {
    return edit([&] {
        // The step count row is refused here because it is written as an integer through
        // setValueAsLong().
        if (column < 0 || column >= columnCount() || row < 0 || row >= stepsRow) return false;
        PlayListEvent event = module.playListEvent(static_cast<uint32_t>(column));
        if (row < bpmRow) {
            int64_t n = 0;
            // Compared with the translated word, the same one value() shows and typeName() offers.
            if (text == translate("none")) {
                event.seq[row] = PlayListEvent::none;
            } else if (wholeNumber(text, n) && n >= 1 && n <= MIDIStepSequencer::sequenceCount) {
                event.seq[row] = static_cast<int32_t>(n - 1);
            } else {
                return false;
            }
        } else {
            double bpm = 0.0;
            // Written as a negated range so that a NaN, which fails both comparisons, is refused
            // too.
            if (!QStringToDouble(text, bpm) || !(bpm > 0.0 && bpm <= 999.99)) return false;
            event.bpm = static_cast<float>(bpm);
        }
        module.setPlayListEvent(static_cast<uint32_t>(column), event);
        return true;
    });
}

int64_t PlayListTable::valueAsLong(int32_t row, int32_t column) const {
    // 1 is also the lowest step count setValueAsLong() accepts, so the fallback is a valid count.
    if (row != stepsRow || column < 0 || column >= columnCount()) return 1;
    return module.playListEvent(static_cast<uint32_t>(column)).numSteps;
}

bool PlayListTable::setValueAsLong(int32_t row, int32_t column, int64_t value) {
    return edit([&] {
        if (row != stepsRow || column < 0 || column >= columnCount() || value < 1 || value > 32) return false;
        PlayListEvent event = module.playListEvent(static_cast<uint32_t>(column));
        event.numSteps = static_cast<int32_t>(value);
        module.setPlayListEvent(static_cast<uint32_t>(column), event);
        return true;
    });
}

std::string PlayListTable::typeName(int32_t row) const {
    if (row == bpmRow) return "double";
    if (row == stepsRow) return "long";
    // Builds "choice:1,2," and so on up to the last sequence, then "none". The entries have to
    // match what setValue() parses, or a picked entry would be refused.
    std::string name = "choice:";
    for (int32_t n = 1; n <= MIDIStepSequencer::sequenceCount; ++n) name += std::to_string(n) + ",";
    return name + translate("none");
}

std::string PlayListTable::rowLabel(int32_t row) const {
    if (row == bpmRow) return translate("BPM");
    if (row == stepsRow) return translate("Nb of steps");
    return translate("Channel") + " " + std::to_string(row + 1);
}

std::string PlayListTable::lengthText() const { return std::to_string(module.playListSize()); }
std::string PlayListTable::startText() const { return std::to_string(module.getPlayListStartEvent() + 1); }
std::string PlayListTable::endText() const { return std::to_string(module.getPlayListEndEvent() + 1); }
std::string PlayListTable::stepsText() const { return std::to_string(module.getDefaultNumSteps()); }

std::string PlayListTable::bpmText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(module.getDefaultBPM()));
    return text;
}

std::string PlayListTable::statusText() const {
    // The catalogue's text is no format string of ours: only its "%d" is filled in.
    std::string text;
    replaceAll(translate("Current event: %d"), text, "%d", std::to_string(module.getCurrentEvent() + 1));
    return text;
}

bool PlayListTable::applyLength(const std::string& text, int32_t& oldColumns) {
    return edit([&] {
        // Set before the text is checked, so the caller gets a valid count even when the length is
        // refused.
        oldColumns = columnCount();
        int64_t n = 0;
        if (!wholeNumber(text, n)) return false;
        // Lengths the list cannot hold (0, negative, beyond its fixed room) change nothing.
        return module.resizePlayList(n);
    });
}

bool PlayListTable::applyStart(const std::string& text) {
    return edit([&] {
        int64_t v = 0;
        // The start may equal the end but not pass it. With 8 events and the end shown as 5, the
        // texts 1 to 5 are accepted and stored as 0 to 4.
        if (!wholeNumber(text, v) || v < 1 || v > columnCount() || v > module.getPlayListEndEvent() + 1) return false;
        module.setPlayListStartEvent(static_cast<uint32_t>(v - 1));
        return true;
    });
}

bool PlayListTable::applyEnd(const std::string& text) {
    return edit([&] {
        int64_t v = 0;
        // The mirror of applyStart(): from the shown start up to the length of the list.
        if (!wholeNumber(text, v) || v < 1 || v > columnCount() || v < module.getPlayListStartEvent() + 1) return false;
        module.setPlayListEndEvent(static_cast<uint32_t>(v - 1));
        return true;
    });
}

bool PlayListTable::applyBPM(const std::string& text) {
    return edit([&] {
        double value = 0.0;
        if (!QStringToDouble(text, value)) return false;
        // The range is checked after rounding to float, on the value that will be stored:
        // 999.99999 rounds to 1000 and is refused, and a tiny positive number that rounds to 0 is
        // refused as well.
        const auto bpm = static_cast<float>(value);
        if (!(bpm > 0.0f && bpm < 1000.0f)) return false;
        module.setDefaultBPM(bpm);
        // The new default also replaces the tempo of each existing event, including those set one
        // by one in the table. Their sequences and step counts stay.
        for (uint32_t i = 0; i < module.playListSize(); ++i) {
            PlayListEvent event = module.playListEvent(i);
            event.bpm = bpm;
            module.setPlayListEvent(i, event);
        }
        return true;
    });
}

bool PlayListTable::applySteps(const std::string& text) {
    return edit([&] {
        int64_t v = 0;
        if (!wholeNumber(text, v) || v < 1 || v > 32) return false;
        module.setDefaultNumSteps(static_cast<int32_t>(v));
        // As with the tempo, step counts set for single events are overwritten.
        for (uint32_t i = 0; i < module.playListSize(); ++i) {
            PlayListEvent event = module.playListEvent(i);
            event.numSteps = static_cast<int32_t>(v);
            module.setPlayListEvent(i, event);
        }
        return true;
    });
}

void PlayListTable::resetEvents() {
    edit([&] {
        for (uint32_t i = 0; i < module.playListSize(); ++i) module.setPlayListEvent(i, module.freshEvent());
        // edit() stores the result of the change before returning it, so the lambda has to return
        // a value even though nobody reads it here.
        return true;
    });
}

}  // namespace quorel
