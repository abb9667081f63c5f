/*
 * Turns live modules into a DorvelSelection XML document and builds modules from such a document
 * inside a target group. The save paths run the module's save hooks first, then write modules,
 * then cables, then the closing elements: parameter links, sync links, MIDI feedback and OSC
 * servers. Loading walks the root's children once in document order, so a link can only be
 * resolved if its modules stand before it. Ids of copied modules are translated through uidMap,
 * which also tells a copied end of a link from one outside the selection. SavedModule splits the
 * save in two: it captures on construction and produces the text when asked.
 */
#include "persistence/Selection.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>

#include "base/MessageBox.h"
#include "base/OutsideXML.h"
#include "base/PluginLog.h"
#include "core/Dorvel.h"
#include "core/DorvelGroup.h"
#include "core/GroupWrapperDorvel.h"
#include "core/ModuleRetirement.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/SyncSource.h"
#include "devices/MIDIDevice.h"
#include "osc/OSCClient.h"
#include "persistence/LayoutFormat.h"
#include "platform/cf/TextEncoding.h"

namespace quorel {

namespace {

// Written by writeHeader and writeFooter and looked up by loadSelection, so all three must agree.
// A well-formed document with another root element loads as a success that builds nothing.
constexpr const char* selectionRoot = "DorvelSelection";
constexpr const char* saveFailure = "Major error occurred while trying to save selection";

// Pass null from a catch (...) handler, where no text is available. The cause goes to the log
// only; the user sees the fixed sentence.
void reportSaveFailure(const std::exception* cause) {
    if (cause != nullptr)
        logError() << saveFailure << ": " << cause->what();
    else
        logError() << saveFailure;
    showMessage(saveFailure, MessageError);
}

// The module's save hooks: its body colour becomes an attribute the writer saves. A group's hook
// runs those of every module inside it, once each.
void prepareForSave(Dorvel& module) { module.prepareSave(); }

// The load hooks: the body colour saved as an attribute is applied again; a group's likewise.
void completeAfterLoad(Dorvel& module) { module.completeLoad(); }

// Gives an empty string for a null parameter or one without an owner, so the duplicate check in
// buildSelectionParameterLink can compare ids without testing pointers first.
std::string ownerUID(const Parameter* parameter) {
    ParameterSource* owner = parameter ? parameter->getOwner() : nullptr;
    return owner ? owner->getSourceUID() : std::string();
}

}  // namespace

// The parentGroup attribute is left out when the UID is empty. loadSelection reads it back to
// recognise cables that ran to the pins of the group the selection was taken from.
void SelectionSerializer::writeHeader(std::ostream& out, const std::string& parentGroupUID) {
    out << layoutDeclaration << '\n';
    out << '<' << selectionRoot;
    if (!parentGroupUID.empty()) out << " parentGroup=\"" << parentGroupUID << '"';
    out << ">\n";
}

void SelectionSerializer::writeFooter(std::ostream& out) {
    out << "</" << selectionRoot << '>';
    out.flush();
}

namespace {

// The module itself, or a module anywhere inside it when it is a group.
bool exportedInside(const void* scope, const std::string& uid) {
    // The void pointer must have been made from a Dorvel pointer, not from a DorvelGroup pointer:
    // the cast back does not adjust the address between base and derived.
    const auto* module = static_cast<const Dorvel*>(scope);
    if (module->getUID() == uid) return true;
    const auto* group = dynamic_cast<const DorvelGroup*>(module);
    return group != nullptr && group->containsUID(uid, true);
}

}  // namespace

// Writes one module with the cables that touch it. The header names no parent group, so a load
// keeps those cables whatever their ends are. After an exception the failure is reported and the
// footer still follows.
void SelectionSerializer::saveSingleSelection(Dorvel& module, std::ostream& out) {
    logInfo() << "--saveSingleSelection in";
    prepareForSave(module);
    writeHeader(out, {});
    try {
        if (auto* group = dynamic_cast<DorvelGroup*>(&module))
            saveGroup(out, *group, 1);
        else
            saveDorvel(out, module, 1);
        // Cables are kept in the link list of the enclosing group, not in the module, so a module
        // without a parent is written without cables.
        if (DorvelGroup* parent = module.getParentGroup()) {
            std::vector<LinkInfo> touching;
            DorvelGroup::collectLinksOf(parent->getLinkList(), module.getUID(), touching);
            for (const LinkInfo& link : touching) saveLink(out, link, 1);
        }
        std::vector<ParameterLink> written;
        saveDorvelParameterLinks(out, module, false, written);
        saveDorvelSyncLinks(out, module);
        saveOSCServers(out, &exportedInside, &module);
    } catch (const std::exception& error) {
        reportSaveFailure(&error);
    } catch (...) {
        reportSaveFailure(nullptr);
    }
    writeFooter(out);
    logInfo() << "--saveSingleSelection group out";
}

// Load the result with the same clone flag it was saved with: it decides here how parameter links
// are written and there which builder reads them. A clone also drops the GUI state on both sides.
void SelectionSerializer::saveGroupSelection(DorvelGroup& group, std::ostream& out, bool clone) {
    logInfo() << "--saveSelection group in";
    prepareForSave(group);
    keepGuiState = !clone;
    writeHeader(out, {});
    try {
        saveGroup(out, group, 1);
        for (const LinkInfo& link : group.getLinkList()) saveLink(out, link, 1);
        // A clone gets its parameter links from saveParameterLinks, and no sync links or OSC
        // servers are added here. loadSelection likewise ignores SyncLink elements for a clone.
        if (clone) {
            saveParameterLinks(out, group, true);
        } else {
            std::vector<ParameterLink> written;
            saveDorvelParameterLinks(out, group, false, written);
            saveDorvelSyncLinks(out, group);
            // Converted to Dorvel before it becomes a void pointer, because exportedInside casts
            // it back to exactly that type.
            saveOSCServers(out, &exportedInside, static_cast<Dorvel*>(&group));
        }
    } catch (const std::exception& error) {
        reportSaveFailure(&error);
    } catch (...) {
        reportSaveFailure(nullptr);
    }
    writeFooter(out);
    logInfo() << "--saveSelection group out";
}

// Takes module boxes and cables in any order but writes the boxes first, so that a load has built
// the modules before it meets their cables. Boxes with a null module are skipped.
void SelectionSerializer::saveSelection(const std::vector<SelectedObject>& objects, std::ostream& out) {
    logInfo() << "--saveSelection objects in";
    std::string parentUID;
    // Only the first usable module box decides the parent: for a cable, module A in group G and
    // module B, the header names G and B is not asked.
    for (const SelectedObject& object : objects) {
        if (object.kind != SelectedObject::Kind::moduleBox || object.module == nullptr) continue;
        if (DorvelGroup* parent = object.module->getParentGroup()) parentUID = parent->getUID();
        break;
    }
    writeHeader(out, parentUID);
    try {
        std::vector<std::string> selected;
        for (const SelectedObject& object : objects) {
            if (object.kind != SelectedObject::Kind::moduleBox || object.module == nullptr) continue;
            Dorvel& module = *object.module;
            prepareForSave(module);
            if (auto* group = dynamic_cast<DorvelGroup*>(&module))
                saveGroup(out, *group, 1);
            else
                saveDorvel(out, module, 1);
            selected.push_back(module.getUID());
        }
        for (const SelectedObject& object : objects)
            if (object.kind == SelectedObject::Kind::cable) saveLink(out, object.cable, 1);
        saveClosing(out, selected);
    } catch (const std::exception& error) {
        reportSaveFailure(&error);
    } catch (...) {
        reportSaveFailure(nullptr);
    }
    writeFooter(out);
    logInfo() << "--saveSelection objects out";
}

// Each kind of element is written for all modules before the next kind begins. The list of written
// parameter links is shared by the calls, so what one module recorded is there when the next one
// is handled.
void SelectionSerializer::saveClosing(std::ostream& out, const std::vector<std::string>& selected) {
    // Looked up again: a module may have gone since the canvas listed it.
    std::vector<Dorvel*> live;
    for (const std::string& uid : selected)
        if (Dorvel* module = Dorvel::findByUID(uid)) live.push_back(module);
    std::vector<ParameterLink> written;
    for (Dorvel* module : live) saveDorvelParameterLinks(out, *module, true, written);
    for (Dorvel* module : live) saveDorvelSyncLinks(out, *module);
    for (Dorvel* module : live) saveDorvelMIDIFeedback(out, *module);
    saveOSCServers(
        out,
        [](const void* scope, const std::string& uid) {
            const auto& uids = *static_cast<const std::vector<std::string>*>(scope);
            return std::find(uids.begin(), uids.end(), uid) != uids.end();
        },
        &selected);
}

namespace {

// False only where saveClosing certainly writes nothing for the module (no group) alone: no
// parameter link touches it, it has no sync source, it is no MIDI device and keeps no feedback
// pairs, and no OSC client exists. An element that saveClosing comes to write needs its case here.
bool mayHaveClosing(Dorvel& module) {
    if (module.getSyncSource() != nullptr || OSCClient::existingInstance() != nullptr) return true;
    if (dynamic_cast<MIDIDevice*>(&module) != nullptr || module.hasAttribute("MIDIFeedback")) return true;
    ParameterPool* pool = ParameterPool::instance();
    // Without a pool there are no parameter links to look through, and the other cases have been
    // ruled out above.
    if (pool == nullptr) return false;
    const ParameterSource* source = &module;
    for (const ParameterLink& link : pool->getLinkList()) {
        const Parameter* ends[] = {link.first, link.second};
        for (const Parameter* end : ends)
            if (end != nullptr && end->getOwner() == source) return true;
    }
    return false;
}

}  // namespace

namespace {

bool beyondASCII(std::string_view text) {
    // The cast matters where char is signed: byte 0xE9 would be -23 there and never reach 0x80.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The text with an XML declaration that names UTF-8: the encoding's value in the declaration
// replaced, or, without a declaration, one put in front.
std::string declaredUTF8(std::string text) {
    // Blank text counts as having no declaration and gets one in front.
    const size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos || text.compare(at, 5, "<?xml") != 0)
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + text;
    const size_t close = text.find("?>", at);
    const size_t word = text.find("encoding", at);
    // A declaration without an encoding is returned unchanged, since XML then defaults to UTF-8.
    // The test against close keeps the word "encoding" in the document's body from being taken for
    // the declaration's.
    if (close == std::string::npos || word == std::string::npos || word > close) return text;
    const size_t open = text.find_first_of("\"'", word);
    const size_t end = open == std::string::npos ? open : text.find(text[open], open + 1);
    if (end == std::string::npos || end > close) return text;
    // Both quotes stay: in encoding="ISO-8859-1" the ten characters between them give way to the
    // five of UTF-8.
    text.replace(open + 1, end - open - 1, "UTF-8");
    return text;
}

}  // namespace

// Pure ASCII has the same bytes in Latin-1 and UTF-8, so it passes unchanged, as does text in an
// encoding other than the legacy one. Otherwise bytes and declaration change together, so that
// they keep agreeing.
std::string selectionClipboardText(std::string_view document) {
    if (!beyondASCII(document) || outsideXMLEncoding(document) != TIXML_ENCODING_LEGACY) return std::string(document);
    return declaredUTF8(cf::latin1ToUTF8(document));
}

// Here only the declaration is rewritten, as the bytes are UTF-8 already. A Latin-1 "é" before a
// plain letter, 0xE9 then ASCII, is invalid UTF-8, so such text keeps its legacy declaration.
std::string selectionFromClipboardText(std::string_view text) {
    // Bytes that are no UTF-8 came by some other way than characters: read as they are declared.
    if (!beyondASCII(text) || outsideXMLEncoding(text) != TIXML_ENCODING_LEGACY || !cf::isValidUTF8(text))
        return std::string(text);
    return declaredUTF8(std::string(text));
}

// Groups and group wrappers are written out as a full document at once. Other modules are only
// read into a record, which text() turns into XML later; this spares the formatting when the text
// is never needed.
SavedModule::SavedModule(Dorvel& module) {
    SelectionSerializer writer;
    if (dynamic_cast<DorvelGroup*>(&module) != nullptr || dynamic_cast<GroupWrapperDorvel*>(&module) != nullptr) {
        std::ostringstream out;
        writer.saveSelection({SelectedObject{SelectedObject::Kind::moduleBox, &module, {}}}, out);
        document = std::move(out).str();
        return;
    }
    // Kept as a UID rather than a pointer, because the parent may be gone by the time text()
    // writes the header.
    if (DorvelGroup* parent = module.getParentGroup()) parentUID = parent->getUID();
    try {
        prepareForSave(module);
        writer.readDorvel(module, 1, record.emplace());
        // The closing elements describe links to other modules, which may change after this
        // moment, so they are rendered now and not in text().
        if (mayHaveClosing(module)) {
            std::ostringstream out;
            writer.saveClosing(out, {module.getUID()});
            closing = std::move(out).str();
        }
    } catch (const std::exception& error) {
        reportSaveFailure(&error);
    } catch (...) {
        reportSaveFailure(nullptr);
    }
}

// The first call builds the document and later calls return it. The header, module, closing and
// footer follow the order of saveSelection, so loadSelection reads both alike. The reference is to
// a member and must not outlive this object.
const std::string& SavedModule::text() {
    if (!record) return document;
    SelectionSerializer writer;
    std::ostringstream out;
    logInfo() << "--saveSelection objects in";
    writer.writeHeader(out, parentUID);
    try {
        writer.writeDorvel(out, *record);
        out << closing;
    } catch (const std::exception& error) {
        reportSaveFailure(&error);
    } catch (...) {
        reportSaveFailure(nullptr);
    }
    writer.writeFooter(out);
    logInfo() << "--saveSelection objects out";
    document = std::move(out).str();
    // Dropping the record marks the document as finished. This happens after a reported failure
    // too, so the write is not tried again.
    record.reset();
    closing.clear();
    return document;
}

// Returns false for text that is not XML, holds no element or fails the nesting check, and true
// otherwise, even if nothing was built. With single set, building stops after the first module
// that succeeds.
bool SelectionSerializer::loadSelection(const std::string& text, DorvelGroup& target, DorvelContext* context,
                                        std::vector<Dorvel*>* windows, bool clone, Dorvel** lastBuilt, bool single) {
    beginLoad(context, windows);
    keepGuiState = !clone;
    // A paste (or an undo, or a voice) of many modules would stack one modal dialog a gone file
    // inside the host's idle call: the file stays as it was written, as a load keeps it unasked.
    asksForGoneFiles = false;

    TiXmlDocument document;
    size_t stopped = 0;
    if (!parseDocumentXML(document, text, "loadSelection: the text", &stopped) && !document.Error()) return false;
    if (document.Error()) {
        logError() << "loadSelection: the text is not XML: " << document.ErrorDesc() << " (row "
                   << document.ErrorRow() << ", column " << document.ErrorCol() << ")";
        return false;
    }
    // The parser stops at the first thing that is no XML node: text after the document.
    while (stopped < text.size() && std::strchr(" \t\r\n", text[stopped]) != nullptr && text[stopped] != '\0')
        ++stopped;
    // Trailing blanks and a NUL are accepted as the end: a line break after the closing tag
    // passes, while a letter there refuses the text.
    if (stopped < text.size() && text[stopped] != '\0') {
        logError() << "loadSelection: the text is not XML at its top level";
        return false;
    }
    const TiXmlElement* first = document.FirstChildElement();
    if (first == nullptr) {
        logError() << "loadSelection: the text holds no element";
        return false;
    }
    // Checked for the whole text before anything is built, so a refusal leaves the target group
    // untouched.
    for (const TiXmlElement* element = first; element != nullptr; element = element->NextSiblingElement())
        if (!acceptsGroupNesting(element)) return false;

    DorvelGroup* source = nullptr;
    // Looked up among the live modules under the UID as written. It stays null when the attribute
    // is missing or that group is gone, and then no cable is filtered out.
    if (const char* parentUID = first->Attribute("parentGroup"))
        source = dynamic_cast<DorvelGroup*>(Dorvel::findByUID(parentUID));

    const TiXmlElement* root = document.FirstChildElement(selectionRoot);
    if (root == nullptr) return true;

    Dorvel* last = nullptr;
    bool built = false;
    for (const TiXmlElement* child = root->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        const std::string& name = child->ValueStr();
        // Depends on built, not on the number of elements seen: if the first module cannot be
        // built, single lets the next one try.
        const bool mayBuild = !built || !single;
        if (name == "Dorvel") {
            if (!mayBuild) continue;
            if (Dorvel* module = buildDorvel(child, &target)) {
                completeAfterLoad(*module);
                admitToAudioThread(*module);
                target.addDorvel(module);
                last = module;
                built = true;
            }
        } else if (name == "DorvelGroup") {
            if (!mayBuild) continue;
            if (DorvelGroup* group = buildDorvelGroup(child, &target)) {
                // The parent is set before the load hooks run, and the group joins the target only
                // after it was admitted to the audio thread.
                group->setParentGroup(&target);
                completeAfterLoad(*group);
                admitToAudioThread(*group);
                target.addDorvel(group);
                last = group;
                built = true;
            }
        } else if (WrapperBuilder builder = wrapperBuilder(name)) {
            if (!mayBuild) continue;
            last = buildWrapper(builder, child, &target);
            if (last != nullptr) built = true;
        } else if (name == "Link") {
            if (!mayBuild) continue;
            LinkInfo link;
            buildLink(child, link);
            // Cables to the pins of the group the selection came from only fit that group.
            const bool keep = source == nullptr || source->getUID() == target.getUID() ||
                              (link.listenerId != source->getUID() && link.producerId != source->getUID());
            // For a selection copied from G and pasted into H, a cable from G's pin to module M is
            // dropped, and one from M to N is kept.
            if (keep) target.linkDorvels(link, true);
        } else if (name == "ParameterLink") {
            if (clone)
                buildParameterLink(child);
            else
                buildSelectionParameterLink(child);
        } else if (name == "SyncLink") {
            if (!clone && !(single && built)) buildSelectionSyncLink(child);
        } else if (name == "MIDIFeedback") {
            buildMIDIFeedback(child);
        } else if (name == "OSCServer") {
            buildOSCServer(child);
        }
    }
    // The caller's pointer is left as it was when there is no module to report, so it should be
    // initialised before the call.
    if (lastBuilt != nullptr && last != nullptr) *lastBuilt = last;
    return true;
}

// Links two parameters after translating both module ids. An end that was not copied keeps
// pointing to the existing module, so a pasted copy can stay linked to a module outside the
// selection.
void SelectionSerializer::buildSelectionParameterLink(const TiXmlElement* element) {
    const std::string writtenProducer = readText(element, "producerId");
    const std::string writtenListener = readText(element, "listenerId");
    const int32_t producerParamId = readInt(element, "producerParamId", 0);
    const int32_t listenerParamId = readInt(element, "listenerParamId", 0);
    const std::string producerUID = mapUID(writtenProducer);
    const std::string listenerUID = mapUID(writtenListener);
    // Asked with the written id, since uidMap is keyed by the ids in the document and not by the
    // new ones.
    const bool producerCopied = uidMap.count(writtenProducer) != 0;
    const bool listenerCopied = uidMap.count(writtenListener) != 0;

    Dorvel* producer = Dorvel::findByUID(producerUID);
    Dorvel* listener = Dorvel::findByUID(listenerUID);
    if (producer == nullptr || listener == nullptr) {
        logError() << "Cannot find either the producer or the listener of this paramlink";
        return;
    }
    // A copy linked to an outside module: the same link may have come already from the
    // listener's side of the selection.
    if (producerCopied && !listenerCopied) {
        // A link counts as the same only if both parameter ids and both owners match; ids alone
        // repeat from module to module.
        std::vector<ParameterLink> existing;
        producer->getAllLinks(existing);
        for (const ParameterLink& link : existing)
            if (link.first && link.second && link.first->getId() == producerParamId &&
                link.second->getId() == listenerParamId && ownerUID(link.first) == producerUID &&
                ownerUID(link.second) == listenerUID)
                return;
    }
    Parameter* from = producer->getParameter(producerParamId);
    Parameter* to = listener->getParameter(listenerParamId);
    // A parameter id the module does not have drops the link without a log entry.
    if (from == nullptr || to == nullptr) return;
    if (ParameterPool* pool = ParameterPool::instance()) pool->linkParameters(from, to, nullptr, false);
}

// Does nothing when the follower cannot be found. For example, when source S is pasted as a copy,
// an outside follower that already follows S stays with S, while one following nothing takes the
// copy.
void SelectionSerializer::buildSelectionSyncLink(const TiXmlElement* element) {
    const std::string writtenSource = readText(element, "source");
    const std::string writtenDestination = readText(element, "destination");
    Dorvel* destination = Dorvel::findByUID(mapUID(writtenDestination));
    if (destination == nullptr) return;
    SyncSource* source = nullptr;
    if (Dorvel* module = Dorvel::findByUID(mapUID(writtenSource))) source = dynamic_cast<SyncSource*>(module);
    const bool sourceCopied = uidMap.count(writtenSource) != 0;
    const bool destinationCopied = uidMap.count(writtenDestination) != 0;
    // A pasted source takes an outside follower only when that follower follows nothing.
    if (sourceCopied && !destinationCopied && destination->getSyncSource() != nullptr) return;
    // The source is null here if its module is missing or is no SyncSource, and the follower is
    // then set to none. Otherwise both sides are told: the follower its source, the source its
    // listener.
    destination->setSyncSource(source);
    if (source != nullptr) source->addListener(destination);
}

}  // namespace quorel
