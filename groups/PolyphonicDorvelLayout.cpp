// The container's layout element ("PolyphonyAdapter"): the container made again from voice 0
// and its settings, or the plain group where that group cannot be polyphonised.

#include "base/PluginLog.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

Dorvel* PolyphonicDorvel::buildFromLayout(WrapperElementReader& element, DorvelGroup* parent) {
    const std::string name = element.text("displayName");
    const uint32_t mode = element.mode("processingMode");
    uint64_t polyphony = element.count("polyphony");
    if (polyphony > XMLSerializer::maxPolyphony) {
        // Each voice is a whole copy of the group: a damaged count would exhaust memory.
        logError() << "XMLSerializer: PolyphonyAdapter " << element.fileId() << " asks for " << polyphony
                   << " voices; " << XMLSerializer::maxPolyphony << " are made";
        polyphony = XMLSerializer::maxPolyphony;
    }
    DorvelGroup* group = element.buildGroup();
    if (group == nullptr) return nullptr;

    auto* container = new PolyphonicDorvel(element.instance(), group, polyphony);
    if (!container->isUsable()) {
        // The group stays in the patch as it is, without voices.
        logError() << "XMLSerializer: PolyphonyAdapter " << element.fileId() << " (" << name
                   << ") loaded as a plain group";
        DorvelGroup* plain = container->unpolyphonize();
        delete container;
        admitToAudioThread(*plain);
        if (parent != nullptr) {
            plain->setParentGroup(parent);
            parent->addDorvel(plain);
        }
        return plain;
    }
    if (!name.empty()) container->applyName(name);
    const std::string uid = element.takeUID();
    container->setUID(uid);
    container->setRetrigger(element.is("retrigger", "true"));
    container->setNoteProtection(protectionFromWord(element.word("noteProtection")));
    container->setStealingPriority(priorityFromWord(element.word("stealingPriority")));
    if (!container->init(element.instance(), element.settingsFor(parent))) {
        logError() << "ERROR!! eff->init failed!";
        container->setActive(false);
    }
    // The parent may be a group that plays already (a selection's).
    admitToAudioThread(*container);
    if (parent != nullptr) parent->addDorvel(container);
    container->setParentGroup(parent);
    element.built(uid);
    container->setMode(mode, false);
    return container;
}

}  // namespace quorel
