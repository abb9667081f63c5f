// The container's layout element ("PolyphonyAdapter"): the container made again from voice 0
// and its settings, or the plain group where that group cannot be polyphonised.

#include <tinyxml.h>

#include "base/PluginLog.h"
#include "core/DorvelGroup.h"
#include "groups/PolyphonicDorvel.h"
#include "persistence/LayoutFormat.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

Dorvel* PolyphonicDorvel::buildFromLayout(XMLSerializer& reader, const TiXmlElement* element, DorvelGroup* parent) {
    if (element == nullptr) return nullptr;
    const std::string name = XMLSerializer::convertedAttribute(element, "displayName");
    const uint32_t mode = modeFromWord(element->Attribute("processingMode"));
    uint64_t polyphony = 0;
    if (const char* text = element->Attribute("polyphony")) polyphony = parseLeadingUnsigned(text);
    if (polyphony > XMLSerializer::maxPolyphony) {
        // Each voice is a whole copy of the group: a damaged count would exhaust memory.
        logError() << "XMLSerializer: PolyphonyAdapter " << readText(element, "id") << " asks for " << polyphony
                   << " voices; " << XMLSerializer::maxPolyphony << " are made";
        polyphony = XMLSerializer::maxPolyphony;
    }
    DorvelGroup* group = reader.buildWrappedGroup(element);
    if (group == nullptr) return nullptr;

    auto* container = new PolyphonicDorvel(reader.instance, group, polyphony);
    if (!container->isUsable()) {
        // The group stays in the patch as it is, without voices.
        logError() << "XMLSerializer: PolyphonyAdapter " << readText(element, "id") << " (" << name
                   << ") loaded as a plain group";
        DorvelGroup* plain = container->unpolyphonize();
        delete container;
        if (parent != nullptr) {
            plain->setParentGroup(parent);
            parent->addDorvel(plain);
        }
        return plain;
    }
    reader.applyModuleName(*container, name);
    const std::string uid = reader.takeUID(readText(element, "id"));
    container->setUID(uid);
    container->setRetrigger(attributeIs(element, "retrigger", "true"));
    container->setNoteProtection(protectionFromWord(element->Attribute("noteProtection")));
    container->setStealingPriority(priorityFromWord(element->Attribute("stealingPriority")));
    if (!container->init(reader.instance, reader.settingsFor(parent))) {
        logError() << "ERROR!! eff->init failed!";
        container->setActive(false);
    }
    if (parent != nullptr) parent->addDorvel(container);
    container->setParentGroup(parent);
    reader.builtUIDs.insert(uid);
    container->setMode(mode, false);
    return container;
}

}  // namespace quorel
