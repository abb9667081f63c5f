/*
 * Creates the strips' widgets once, in the constructors, and afterwards feeds them from the
 * records handed to update. SampleStrip remembers the last hold and peak it displayed, so a label
 * is rewritten when its number differs and not on each tick. The lights count down by the
 * milliseconds passed to update, which therefore has to be called regularly with the time since
 * the previous call. The mixer panel uses holdText and lightFor500 for its own meters too.
 */
#include "gui/windows/MeterStrips.h"

#include <wx/sizer.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "base/Translation.h"
#include "gui/widgets/LED2.h"
#include "gui/widgets/PeakMeter.h"
#include "gui/widgets/TextControls.h"
#include "gui/windows/WindowHelpers.h"

namespace quorel {

namespace {

wxString stripName(const std::string& word, unsigned number) {
    char text[96];
    std::snprintf(text, sizeof text, "%s %u", translate(word.c_str()).c_str(), number);
    return wxString::FromUTF8(text);
}

LED2* newLight(wxWindow* parent) { return new LED2(parent, -1, *wxRED, wxSize(12, 12)); }

}  // namespace

std::string holdText(float hold) {
    // The negated comparison also catches NaN, and it keeps zero and negative values away from
    // log10. A hold of 0.5 gives 20 * log10(0.5) = -6.02 and reads "-6.0"; a hold of 1.0 reads
    // "+0.0".
    if (!(hold > 0.000001f)) return "-oo";
    char text[32];
    std::snprintf(text, sizeof text, "%+3.1f", 20.0 * std::log10(static_cast<double>(hold)));
    return text;
}

std::string peakSampleText(float peak, int decimals) {
    // FLT_MIN and FLT_MAX are markers, hence the exact comparison. FLT_MIN is the smallest
    // positive normal float, not the most negative one, so a peak of 0 or below is printed as a
    // number.
    if (peak == FLT_MIN) return "-oo  ";
    if (peak == FLT_MAX) return "+oo  ";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(peak));
    return text;
}

void lightFor500(LED2& light) {
    light.state = LED_HOLD;
    light.remaining = 500.0;
    light.dirty = true;
}

SampleStrip::SampleStrip(wxWindow* parent, const std::string& word, unsigned number, int places)
    : decimals(places) {
    name = new StaticText(parent, -1, stripName(word, number));
    peakSample = new StaticText(parent, -1, "-");
    // This text agrees with lastHold's initial 0, which holdText also renders as "-oo", so a first
    // hold of 0 needs no relabelling.
    holdLabel = new StaticText(parent, -1, "-oo");
    clipLight = newLight(parent);
    std::string lit, unlit;
    getBundleImagePath("peakOn.gif", lit);
    getBundleImagePath("peakOff.gif", unlit);
    meter = new PeakMeter(parent, lit, unlit);
    box = new wxBoxSizer(wxVERTICAL);
    for (wxWindow* element : {static_cast<wxWindow*>(name), static_cast<wxWindow*>(peakSample),
                              static_cast<wxWindow*>(holdLabel)})
        box->Add(element, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    box->Add(clipLight, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 2);
    box->Add(meter, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 2);
}

void SampleStrip::update(MeterRecord& record, double elapsedMilliseconds) {
    // A record no block refreshed leaves the strip, its clip light included, as it is.
    MeterReading reading;
    if (!takeMeterReading(record, reading)) return;
    if (reading.clipped) lightFor500(*clipLight);
    clipLight->advance(elapsedMilliseconds);
    if (reading.level != meter->level()) meter->setLevels(reading.level, reading.hold);
    if (reading.hold != lastHold) {
        holdLabel->SetLabel(holdText(reading.hold));
        lastHold = reading.hold;
    }
    if (reading.peakSample != lastPeakSample) {
        peakSample->SetLabel(peakSampleText(reading.peakSample, decimals));
        lastPeakSample = reading.peakSample;
    }
}

MidiStrip::MidiStrip(wxWindow* parent, unsigned number) {
    name = new StaticText(parent, -1, stripName("MIDI", number));
    box = new wxBoxSizer(wxVERTICAL);
    box->Add(name, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    for (LED2*& light : lights) {
        light = newLight(parent);
        box->Add(light, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    }
}

void MidiStrip::update(MIDIChannelActivity& activity, double elapsedMilliseconds) {
    // The channel flags count only when fetchAndClear reports activity; flags left from an earlier
    // tick would otherwise relight their lights. The countdown below runs on every call, so lights
    // still go out once the port falls silent.
    if (activity.fetchAndClear(channels))
        for (int c = 0; c < MIDIChannelActivity::channelCount; ++c)
            if (channels[c]) lightFor500(*lights[c]);
    for (LED2* light : lights) light->advance(elapsedMilliseconds);
}

}  // namespace quorel
