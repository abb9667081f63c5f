#pragma once
// The strips of the monitor window and the level meter panel: per sample port a name, the last
// block's peak sample, the hold in decibels, a clip light and a peak meter; per MIDI port a name
// and sixteen channel lights. Each strip takes what the audio thread left in its record on the
// window's tick and redraws only what changed. GUI thread.

#include <cstdint>
#include <string>

#include "core/DorvelPorts.h"
#include "core/MIDIChannelActivity.h"

class wxSizer;
class wxWindow;
class LED2;
class PeakMeter;
class StaticText;

namespace quorel {

// "%+3.1f" of the hold in decibels, or "-oo" at and below 1e-6.
std::string holdText(float hold);
// The peak sample with decimals places, or "-oo  " / "+oo  " for the extreme floats.
std::string peakSampleText(float peak, int decimals);

// Lights the light for 500 ms.
void lightFor500(LED2& light);


class SampleStrip {
public:
    // The strip's windows with parent as their parent, stacked into a new vertical box.
    SampleStrip(wxWindow* parent, const std::string& word, unsigned number, int decimals);
    wxSizer* sizer() const { return box; }
    void update(MeterRecord& record, double elapsedMilliseconds);

    StaticText* name = nullptr;
    StaticText* peakSample = nullptr;
    StaticText* holdLabel = nullptr;
    LED2* clipLight = nullptr;
    PeakMeter* meter = nullptr;

private:
    wxSizer* box = nullptr;
    int decimals;
    float lastHold = 0.0f;
    float lastPeakSample = 0.0f;
};

class MidiStrip {
public:
    MidiStrip(wxWindow* parent, unsigned number);
    wxSizer* sizer() const { return box; }
    void update(MIDIChannelActivity& activity, double elapsedMilliseconds);

    StaticText* name = nullptr;
    LED2* lights[MIDIChannelActivity::channelCount] = {};

private:
    wxSizer* box = nullptr;
    bool channels[MIDIChannelActivity::channelCount] = {};
};

}  // namespace quorel
