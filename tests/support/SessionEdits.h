#pragma once
// The graph steps the editor's commands take to take modules out of a group and bring them back
// (delete, cut and their undo, group and ungroup), without the canvas, as the stress and the
// link tests take them: selection documents, the group's module and cable lists, the parameter
// pool. And the length of a session.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/ModuleRetirement.h"
#include "core/ParameterPool.h"
#include "tests/engine/InstanceTestSupport.h"
#include "persistence/Selection.h"

namespace quorel::test {

// The given length, or DORVEL_SESSION_SECONDS for a longer soak by hand.
inline std::chrono::milliseconds sessionLength(std::chrono::milliseconds otherwise) {
    const char* text = std::getenv("DORVEL_SESSION_SECONDS");
    const long seconds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return seconds > 0 ? std::chrono::milliseconds(seconds * 1000) : otherwise;
}

// The module of the display name in the group (uids change as edits rebuild modules).
inline Dorvel* named(const DorvelGroup& group, const std::string& name) {
    for (const auto& [uid, module] : group.getMembers())
        if (module != nullptr && module->getName() == name) return module;
    return nullptr;
}

inline void registerModule(Dorvel* module) {
    if (auto* group = dynamic_cast<DorvelGroup*>(module))
        ParameterPool::instance()->registerDorvel(group, false, true);
    else
        ParameterPool::instance()->registerSource(module);
}

// The modules with every cable that touches them as a selection document, then out of the group
// and deleted, their parameters out of the pool with every link they had: what delete and cut do.
inline std::string takeOut(DorvelGroup& group, const std::vector<std::string>& uids) {
    std::vector<LinkInfo> links;
    std::vector<SelectedObject> selected;
    for (const std::string& uid : uids) {
        Dorvel* module = group.findDorvel(uid);
        if (module == nullptr) continue;
        selected.push_back({SelectedObject::Kind::moduleBox, module, {}});
        DorvelGroup::collectLinksOf(group.getLinkList(), uid, links);
    }
    if (selected.empty()) return {};
    std::sort(links.begin(), links.end(), [](const LinkInfo& a, const LinkInfo& b) {
        return std::tie(a.producerId, a.producerChannel, a.listenerId, a.listenerChannel) <
               std::tie(b.producerId, b.producerChannel, b.listenerId, b.listenerChannel);
    });
    links.erase(std::unique(links.begin(), links.end()), links.end());
    for (const LinkInfo& link : links) selected.push_back({SelectedObject::Kind::cable, nullptr, link});
    std::ostringstream text;
    SelectionSerializer().saveSelection(selected, text);
    for (const LinkInfo& link : links) group.unlinkDorvels(link, true);
    std::vector<Dorvel*> removedModules;
    for (const std::string& uid : uids) {
        Dorvel* module = group.findDorvel(uid);
        if (module == nullptr) continue;
        module->release();
        Dorvel* removed = group.removeDorvel(uid, true, true);
        ParameterPool* pool = ParameterPool::instance();
        if (auto* asGroup = dynamic_cast<DorvelGroup*>(removed))
            pool->unregisterDorvel(asGroup, false, true, true);
        else
            pool->unregisterSource(removed);
        std::vector<ParameterLink> parameterLinks;
        removed->getAllLinks(parameterLinks);
        for (const ParameterLink& link : parameterLinks) pool->unlinkParameters(link.first, link.second, nullptr);
        removedModules.push_back(removed);
    }
    destroyModules(removedModules);
    return text.str();
}

// A selection document built into the group, its modules' parameters into the pool: the uids made.
inline std::vector<std::string> bringIn(DorvelGroup& group, const std::string& text, DorvelContext& instance) {
    std::vector<std::string> before, after, made;
    group.getDorvels(before);
    if (text.empty() || !SelectionSerializer().loadSelection(text, group, &instance, nullptr, false, nullptr, false))
        return made;
    group.getDorvels(after);
    for (const std::string& uid : after)
        if (std::find(before.begin(), before.end(), uid) == before.end()) {
            made.push_back(uid);
            registerModule(group.findDorvel(uid));
        }
    return made;
}

inline std::vector<std::string> uidsOf(const DorvelGroup& group, const std::vector<std::string>& names) {
    std::vector<std::string> uids;
    for (const std::string& name : names)
        if (Dorvel* module = named(group, name)) uids.push_back(module->getUID());
    return uids;
}

}  // namespace quorel::test
