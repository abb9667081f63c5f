// Parameters a group exposes: virtual parameters of the group (ids from 0 up) that stand for
// parameters of its members, kept in step with the group's presets, the parameter pool and
// the exposures of the parent groups above.

#include <tuple>

#include "base/PluginLog.h"
#include "core/DorvelGroup.h"
#include "core/ModulePreset.h"
#include "core/ParameterPool.h"
#include "core/VirtualParameter.h"

namespace quorel {

namespace {

// Chains of virtual parameters end at a real parameter; a chain that loops ends nowhere.
Parameter* finalTarget(Parameter* parameter) {
    // A plain parameter returns on the first pass. The limit is what ends a loop: a null target,
    // or 64 proxies in a row, gives null.
    for (int depth = 0; depth < 64 && parameter != nullptr; ++depth) {
        auto* proxy = dynamic_cast<VirtualParameter*>(parameter);
        if (proxy == nullptr) return parameter;
        parameter = proxy->getTarget();
    }
    return nullptr;
}

std::string ownerUID(Parameter* parameter) {
    return parameter != nullptr && parameter->getOwner() != nullptr ? parameter->getOwner()->getSourceUID() : "";
}

// Looks the parameter up afresh by uid and id, so a link end noted earlier is found only if its
// module and parameter still exist.
Parameter* findParameter(const std::string& uid, int32_t id) {
    Dorvel* module = Dorvel::findByUID(uid);
    return module ? module->getParameter(id) : nullptr;
}

}  // namespace

// Takes the id out of each preset. With kept given, the values are copied out first under their
// preset index; presets without the id leave no entry there.
void DorvelGroup::erasePresetValues(int32_t id, std::map<size_t, ParameterBasic>* kept) {
    for (size_t index = 0; index < presets.size(); ++index) {
        auto found = presets[index]->values.find(id);
        if (found == presets[index]->values.end()) continue;
        if (kept) (*kept)[index] = found->second;
        presets[index]->values.erase(found);
    }
}

// Values go back by preset position, and an index past the present list is skipped, since presets
// may have gone since the values were noted.
void DorvelGroup::writePresetValues(int32_t id, const std::map<size_t, ParameterBasic>& values) {
    for (const auto& [index, basic] : values)
        if (index < presets.size()) presets[index]->values[id] = basic;
}

// Puts the parameter under its own id and hands it to the group, which deletes it later. Each
// preset takes the target's present value, or a default ParameterBasic when there is no target.
// Inserting the same pointer again deletes nothing but does rewrite those preset values.
void DorvelGroup::insertVirtualParameter(VirtualParameter* parameter) {
    if (parameter == nullptr) return;
    windowKindDirty = true;
    const int32_t id = parameter->getId();
    auto found = parameters.find(id);
    if (found != parameters.end() && found->second != parameter) {
        // The group owns what stood there; it must not stay registered once deleted.
        if (ParameterPool* pool = ParameterPool::instance()) pool->removeParameter(found->second);
        delete found->second;
    }
    parameters[id] = parameter;
    Parameter* target = parameter->getTarget();
    for (ModulePreset* preset : presets) {
        ParameterBasic basic;
        if (target) target->getBasic(basic, true);
        preset->values[id] = basic;
    }
}

// Puts a parameter at an id that may be taken. If the proxy there ends at the same real parameter,
// this is a replacement: links and preset values move over and the old proxy is deleted. Otherwise
// what stood there is set aside in rememberedExposures.
void DorvelGroup::exposeParameter(int32_t id, VirtualParameter* parameter) {
    if (parameter == nullptr) return;
    windowKindDirty = true;

    Parameter* old = nullptr;
    bool replacement = false;
    std::map<size_t, ParameterBasic> kept;
    auto held = parameters.find(id);
    if (held != parameters.end()) {
        if (auto* heldProxy = dynamic_cast<VirtualParameter*>(held->second)) {
            Parameter* before = finalTarget(heldProxy);
            Parameter* after = finalTarget(parameter);
            // Compared by owner and id of the real parameter, not by the proxies: a chain through
            // two groups and a direct proxy to the same parameter count as equal. Chains without
            // an end do not match anything.
            if (before != nullptr && after != nullptr && before->getOwner() == after->getOwner() &&
                before->getId() == after->getId()) {
                old = heldProxy;
                replacement = true;
                parameters.erase(held);
                erasePresetValues(id, &kept);
            }
        }
    }
    if (!replacement) {
        old = held != parameters.end() ? held->second : nullptr;
        auto remembered = rememberedExposures.find(id);
        if (remembered != rememberedExposures.end()) {
            old = remembered->second.parameter;
            kept = remembered->second.presetValues;
        }
    }
    if (old == nullptr) {
        // A free id: a new exposure, which must not be lost.
        insertVirtualParameter(parameter);
        return;
    }

    ParameterPool* pool = ParameterPool::instance();
    // (old end first?, other end's owner uid, other end's id)
    std::vector<std::tuple<bool, std::string, int32_t>> noted;
    // Links are noted by uid and id before the old proxy leaves the pool, and made again once the
    // new one is in the pool and the map. A link from old to X is noted with true and comes back
    // as parameter to X.
    if (replacement && pool) {
        const std::string oldUID = ownerUID(old);
        std::vector<ParameterLink> oldLinks;
        pool->getLinks(old, oldLinks);
        for (const auto& [from, to] : oldLinks) {
            const bool oldIsFrom = from != nullptr && from->getId() == old->getId() && ownerUID(from) == oldUID;
            Parameter* other = oldIsFrom ? to : from;
            if (other != nullptr) noted.emplace_back(oldIsFrom, ownerUID(other), other->getId());
        }
        pool->removeParameter(old);
    }

    auto still = parameters.find(id);
    // Null after a replacement, because the old proxy was already erased from the map above.
    Parameter* standing = still != parameters.end() ? still->second : nullptr;
    if (standing && pool) pool->removeParameter(standing);
    WindowPlacement where;
    // Placement is read before closeUI, as it is needed to reopen the window at the end, when the
    // parameters are settled.
    const bool shown = isWindowShown(where);
    closeUI();
    if (pool) pool->addParameter(parameter);
    if (standing) {
        RememberedExposure record;
        record.parameter = standing;
        for (size_t index = 0; index < presets.size(); ++index) {
            auto value = presets[index]->values.find(id);
            if (value != presets[index]->values.end()) record.presetValues[index] = value->second;
        }
        rememberedExposures[id] = record;
    }

    parameters[id] = parameter;
    writePresetValues(id, kept);

    if (replacement && pool) {
        for (const auto& [oldIsFrom, otherUID, otherId] : noted) {
            Parameter* other = findParameter(otherUID, otherId);
            if (other == nullptr) continue;
            if (oldIsFrom)
                pool->linkParameters(parameter, other, nullptr, true);
            else
                pool->linkParameters(other, parameter, nullptr, true);
        }
    }

    if (parentGroup != nullptr) {
        // Gathered first because exposeParameter changes the parent's map, which must not happen
        // while it is being walked. The call below repeats all this one level up, until a group
        // without a parent.
        std::vector<std::pair<int32_t, VirtualParameter*>> above;
        for (const auto& [parentId, parentParameter] : parentGroup->parameters) {
            auto* proxy = dynamic_cast<VirtualParameter*>(parentParameter);
            if (proxy != nullptr && proxy->getTarget() == old) above.emplace_back(parentId, proxy);
        }
        for (const auto& [parentId, proxy] : above) {
            // The owner lets go of the proxy before the call below, which may delete it.
            if (old->getOwner()) old->getOwner()->removeLinkTarget(old->getId(), proxy);
            auto* fresh = new VirtualParameter(parentGroup, parentId, parameter, proxy->getName(),
                                               proxy->getControlKind());
            parentGroup->exposeParameter(parentId, fresh);
        }
    }

    // Deleted only after the parents are done: their old proxies still point at it, and
    // finalTarget walks through it to recognise the replacement.
    if (replacement) delete old;
    if (shown) reopenWindowAt(where);
}

// Hands the set-aside parameters over to the caller; the records, with their preset values, are
// gone afterwards.
void DorvelGroup::takeReplacedParameters(std::vector<Parameter*>& replaced) {
    for (const auto& [id, record] : rememberedExposures)
        if (record.parameter != nullptr) replaced.push_back(record.parameter);
    rememberedExposures.clear();
}

// Removes a group exposure for good; negative ids are refused and an unknown id is ignored.
void DorvelGroup::removeExposedParameter(int32_t id) {
    windowKindDirty = true;
    if (id < 0) {
        logError() << "DorvelGroup::removeExposedParameter - " << id << " is a standard parameter of " << getName();
        return;
    }
    auto found = parameters.find(id);
    if (found == parameters.end()) return;
    Parameter* parameter = found->second;
    parameters.erase(found);
    erasePresetValues(id, nullptr);
    if (ParameterPool* pool = ParameterPool::instance()) pool->removeParameter(parameter);
    WindowPlacement where;
    const bool shown = isWindowShown(where);
    closeUI();
    // Proxies in the parent point at this parameter, so they must go before it is deleted.
    removeParentExposuresOf(parameter);
    delete parameter;
    if (shown) reopenWindowAt(where);
}

void DorvelGroup::removeParentExposuresOf(Parameter* parameter) {
    if (parentGroup == nullptr) return;
    // Ids are collected first, since removeExposedParameter erases from the map walked here. It
    // also calls back into this method for the next group up.
    std::vector<int32_t> ids;
    for (const auto& [parentId, parentParameter] : parentGroup->parameters) {
        auto* proxy = dynamic_cast<VirtualParameter*>(parentParameter);
        if (proxy != nullptr && proxy->getTarget() == parameter) ids.push_back(parentId);
    }
    for (int32_t parentId : ids) parentGroup->removeExposedParameter(parentId);
}

}  // namespace quorel
