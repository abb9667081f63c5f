#pragma once
// The MIDI source a window learns from: the learnable MIDI parameter sources inside a group,
// offered in a dialog when there are several (with a CC-type choice when the preference asks
// for one). GUI thread.

#include <cstdint>

class wxWindow;

namespace quorel {

class MIDIParamsSource;

// The chosen source and CC type (0 unless a dialog chose another); null when there is none (after
// the message that a MIDI input is needed), on Cancel, or when the source went meanwhile.
MIDIParamsSource* chooseLearnSource(wxWindow* parent, int32_t& ccType);

}  // namespace quorel
