#include "devices/MIDIParamsSource.h"

#include <algorithm>

namespace quorel {

namespace {

struct SourceList {
    std::mutex lock;
    std::vector<MIDIParamsSource*> sources;
};

SourceList& sourceList() {
    static SourceList* list = new SourceList;  // never destroyed: sources may outlive statics
    return *list;
}

}  // namespace

MIDIParamsSource::MIDIParamsSource() {
    SourceList& list = sourceList();
    std::lock_guard guard(list.lock);
    list.sources.push_back(this);
}

MIDIParamsSource::~MIDIParamsSource() {
    // A copy: a listener may remove itself while it is told.
    const std::vector<MIDIParamsSourceLifeListener*> told = lifeListeners;
    for (MIDIParamsSourceLifeListener* listener : told) listener->midiParamsSourceDestroyed(this);
    SourceList& list = sourceList();
    std::lock_guard guard(list.lock);
    list.sources.erase(std::remove(list.sources.begin(), list.sources.end(), this), list.sources.end());
}

void MIDIParamsSource::addLifeListener(MIDIParamsSourceLifeListener* listener) {
    if (listener != nullptr && std::find(lifeListeners.begin(), lifeListeners.end(), listener) == lifeListeners.end())
        lifeListeners.push_back(listener);
}

void MIDIParamsSource::removeLifeListener(MIDIParamsSourceLifeListener* listener) {
    lifeListeners.erase(std::remove(lifeListeners.begin(), lifeListeners.end(), listener), lifeListeners.end());
}

bool MIDIParamsSource::takeLearnedParameter(Parameter*& out) {
    std::lock_guard guard(learnLock);
    if (!armed || learned == nullptr) {
        armed = true;
        return false;
    }
    out = learned;
    learned = nullptr;
    armed = false;
    return true;
}

void MIDIParamsSource::stopLearning() {
    std::lock_guard guard(learnLock);
    armed = false;
    learned = nullptr;
}

void MIDIParamsSource::controllerArrived(Parameter* parameter) {
    std::lock_guard guard(learnLock);
    if (armed) learned = parameter;
}

std::vector<MIDIParamsSource*> MIDIParamsSource::allSources() {
    SourceList& list = sourceList();
    std::vector<MIDIParamsSource*> sources;
    {
        std::lock_guard guard(list.lock);
        sources = list.sources;
    }
    std::sort(sources.begin(), sources.end(),
              [](MIDIParamsSource* a, MIDIParamsSource* b) { return a->getUID() < b->getUID(); });
    return sources;
}

}  // namespace quorel
