#pragma once
// The media-pool parameters the MIDI file player and looper share: the choice of a pooled MIDI
// file ("        None" first, then the pool's MIDI files in pool order, kept current as files
// come and go) and the media-pool button beside it.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Translation.h"
#include "core/Parameter.h"
#include "media/MIDIFile.h"
#include "media/MediaPool.h"
#include "modules/shared/ControlKinds.h"

namespace quorel::midifile {

inline constexpr const char* noneText = "        None";

inline Parameter* makeFileChoice(ParameterSource* owner, int32_t id) {
    auto* choice = new Parameter(owner, id, translate("MIDI File"), translate(noneText), controlChoice, true, "",
                                 Parameter::curveLinear);
    choice->setAttribute("isMediaPoolMIDI", "1");
    choice->setAttribute("isFilename", "1");
    MediaPool* pool = MediaPool::instance();
    std::vector<std::string> names = {translate(noneText)};
    for (const std::string& pooled : pool->getPaths(MediaKind::MIDI)) names.push_back(pool->getUniqueName(pooled));
    choice->setChoices(names);
    return choice;
}

inline Parameter* makeShortcut(ParameterSource* owner, int32_t id) {
    constexpr int32_t controlMediaPool = 8;
    auto* shortcut = new Parameter(owner, id, translate("MediaPool Shortcut"), controlMediaPool, false, 0.0, 0.0, 1.0,
                                   0.01, "", 3, Parameter::curveLinear, "");
    shortcut->setHostListed(true);
    return shortcut;
}

// The pooled MIDI file at the path with a media-pool reference taken on it, or null (and no
// reference) when the pool holds no MIDI file there.
inline MIDIFile* referencePooled(const std::string& path) {
    MediaPool* pool = MediaPool::instance();
    if (path.empty() || dynamic_cast<MIDIFile*>(pool->findFile(path)) == nullptr || !pool->addRef(path)) return nullptr;
    auto* found = dynamic_cast<MIDIFile*>(pool->findFile(path));  // it may have left in between
    if (found == nullptr) pool->removeRef(path);
    return found;
}

// What a pool user does with fileAdded / fileRemoved of a MIDI file.
inline void followPool(Parameter* choice, const std::string& uniqueName, int32_t kind, bool added) {
    if (choice == nullptr || kind != static_cast<int32_t>(MediaKind::MIDI)) return;
    if (added)
        choice->addChoice(uniqueName);
    else
        choice->removeChoice(uniqueName);
}

}  // namespace quorel::midifile
