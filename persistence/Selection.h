#pragma once
// Selection documents: a part of a patch as XML text under the root "DorvelSelection", with
// the layout's own elements. They carry cut and paste, what undoable editing commands keep to
// rebuild removed modules, and the voice group a polyphonic container clones per voice.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/LinkInfo.h"
#include "persistence/XMLSerializer.h"

namespace quorel {

class Dorvel;
class DorvelContext;
class DorvelGroup;

// One object selected on the patch canvas, as the canvas hands it over in selection order.
struct SelectedObject {
    enum class Kind { moduleBox, cable, other };
    Kind kind = Kind::other;
    Dorvel* module = nullptr;  // moduleBox: the module the box shows
    LinkInfo cable;            // cable: its record
};

class SelectionSerializer : public XMLSerializer {
public:
    // One module or group with every cable of its parent group that touches it (also those
    // to modules outside the selection), its parameter links and its sync link.
    void saveSingleSelection(Dorvel& module, std::ostream& out);
    // The group with its own cables and links. clone: for copies of a voice group (window
    // state not kept, the layout's parameter-link writer).
    void saveGroupSelection(DorvelGroup& group, std::ostream& out, bool clone);
    // The selected module boxes and cables with their parameter links, sync links and MIDI
    // feedback; the root names the group of the first selected module.
    void saveSelection(const std::vector<SelectedObject>& objects, std::ostream& out);

    // Builds the selection's objects into target. single: only the first object (and nothing
    // that follows it but links of the selection); lastBuilt, when given, receives the last
    // object built (untouched when none). False, nothing built, for an empty text or one that
    // is not XML.
    bool loadSelection(const std::string& text, DorvelGroup& target, DorvelContext* context,
                       std::vector<Dorvel*>* windows, bool clone, Dorvel** lastBuilt, bool single);

private:
    friend class SavedModule;
    // What follows the modules and cables: the modules' parameter links, sync links, MIDI
    // feedback and OSC exports.
    void saveClosing(std::ostream& out, const std::vector<std::string>& selected);
    void buildSelectionParameterLink(const TiXmlElement* element);
    void buildSelectionSyncLink(const TiXmlElement* element);
    void writeHeader(std::ostream& out, const std::string& parentGroupUID);
    void writeFooter(std::ostream& out);
};

// The clipboard carries characters, not bytes. A selection document goes there as UTF-8 with a
// declaration that says so (a Latin-1 document through the platform's conversion); a text taken
// from there, ours or another program's, is UTF-8 whatever its declaration names, and comes back
// declared so, for the reader to read it as it is. Plain ASCII texts stay as they are.
std::string selectionClipboardText(std::string_view document);
std::string selectionFromClipboardText(std::string_view text);

// One module's selection document, the text saveSelection writes for the module alone, taken
// off the module at once and made into text when first asked: taking it copies what the text
// will say, so that an edit that deletes the module keeps it for its undo at next to no cost.
// The text is the one saveSelection gave at the take (a group's or wrapper's is written then).
class SavedModule {
public:
    explicit SavedModule(Dorvel& module);
    const std::string& text();

private:
    std::string parentUID;
    std::optional<DorvelRecord> record;  // none: the document is written already
    std::string closing;
    std::string document;
};

}  // namespace quorel
