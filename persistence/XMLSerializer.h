#pragma once
// The layout XML reader and writer: a whole patch (or a group file) to and from text.
// One serializer object lives on the caller's stack for one load or one save; selections use
// the element builders and writers one by one on the same state.

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/LinkInfo.h"
#include "core/GroupWrapperDorvel.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"
#include "core/WindowPlacement.h"
#include "persistence/LayoutFormat.h"
#include "persistence/PresetSerializer.h"

class TiXmlElement;

namespace quorel {

class Dorvel;
class DorvelContext;
class DorvelGroup;
class DSPInfo;
class GroupWrapperDorvel;

// What saveParameters writes of a module: its saveable parameters and custom data, read off the
// module at once and written later as the very text it would have given then.
struct ParametersRecord {
    struct Entry {
        ParameterElement element;  // all but the value's text
        StoredValueText value;
    };
    std::vector<Entry> parameters;
    std::vector<std::pair<std::string, std::string>> customData;  // name, value (not empty)
};

// What saveDorvel writes of a module that is no group or wrapper, likewise: reading it copies
// values, writing it makes the text.
struct DorvelRecord {
    int32_t depth = 0;
    std::string uid;
    std::string type;
    std::string name;
    uint32_t mode = 0;
    std::vector<WindowPlacement> placements;
    uint32_t portCounts[2][5] = {};  // [direction][kind]
    int32_t uiKind = 0;
    bool windowShown = false;
    WindowPlacement windowRect;
    std::string presets;  // the presets' text at depth + 1, when the module keeps presets
    ParametersRecord parameters;
};

class XMLSerializer : public PresetSerializer {
public:
    XMLSerializer();
    ~XMLSerializer() override;

    // ---- Settings and state of one load or save -------------------------------------------
    bool keepGuiState = true;      // reader: report open windows; writer: off writes every window hidden
    bool applyOffline = true;      // the file's "offline" attribute to and from the instance
    bool asksForGoneFiles = true;  // reader: a gone file a module loads is asked for (editor shown)
    bool linksByRegistry = false;  // writer: a live module counts as part of the saved patch
    double fileScaleFactor = -1.0;
    double displayScaleFactor = -1.0;
    std::set<std::string> builtUIDs;                // modules, groups, adapters built in this load
    std::map<std::string, std::string> uidMap;      // uid in the file -> uid given, when it changed
    std::vector<Dorvel*>* windowsToOpen = nullptr;  // caller's list, may be null
    size_t groupNesting = 0;                        // groups being built around the current one
    // Set by a caller that has had acceptsGroupNesting pass the very tree build is handed.
    bool groupNestingChecked = false;
    DorvelContext* instance = nullptr;
    DorvelGroup* topGroup = nullptr;  // during save only
    DorvelContext* savingContext = nullptr;  // during save only: the instance whose patch is written

    // The uid a reference in the file now means.
    std::string mapUID(const std::string& uid) const;

    // ---- Reader ----------------------------------------------------------------------------
    // The top-level group (the caller owns it), or null (logged) when the file cannot be read,
    // is not XML or is not a layout.
    DorvelGroup* load(const std::string& path, DorvelContext* instance, std::vector<Dorvel*>* windowsToOpen);
    // What load does before building: fresh uid tables, the instance, the caller's list.
    void beginLoad(DorvelContext* instance, std::vector<Dorvel*>* windowsToOpen);
    DorvelGroup* build(const TiXmlElement* boardLayout);
    // The group is not added to the parent; the caller does that.
    DorvelGroup* buildDorvelGroup(const TiXmlElement* element, DorvelGroup* parent);
    // The module is not added to the parent; the caller does that.
    Dorvel* buildDorvel(const TiXmlElement* element, DorvelGroup* parent);
    // The modules that wrap a group are read from elements of their own: each kind names its
    // element and the builder that makes the module from it and adds it to the parent group
    // (null when it builds nothing). The DSP adapter's is known from the start; kinds whose code
    // lies above this layer add theirs when they are part of the program; an element whose kind
    // is not is passed over.
    using WrapperBuilder = Dorvel* (*)(WrapperElementReader& element, DorvelGroup* parent);
    static void addWrapperElement(const std::string& name, WrapperBuilder builder);
    // Null for a name that is no wrapper element (or whose kind the program lacks).
    static WrapperBuilder wrapperBuilder(const std::string& name);
    // What the builder makes of the element.
    Dorvel* buildWrapper(WrapperBuilder builder, const TiXmlElement* element, DorvelGroup* parent);
    // Voices a saved container may ask for.
    static constexpr uint64_t maxPolyphony = 256;
    // Groups inside groups, counting the top group: building and saving recurse once per level,
    // and real patches stay far below.
    static constexpr size_t maxGroupNesting = 64;
    // False, logged, when the element's groups nest deeper than maxGroupNesting.
    static bool acceptsGroupNesting(const TiXmlElement* element);
    void setParams(Dorvel& module, const TiXmlElement* element);
    // A file parameter that loads a file which is not there: logged, and the user may pick it
    // (editor shown, asksForGoneFiles).
    void locateMissingFile(const Parameter& parameter, std::string& path);
    void buildLink(const TiXmlElement* element, LinkInfo& out);
    void buildGUIForDorvel(Dorvel& module, const TiXmlElement* element);
    void buildParameterLink(const TiXmlElement* element);
    void buildSyncLink(const TiXmlElement* element);
    void buildMIDIFeedback(const TiXmlElement* element);
    void buildOSCServer(const TiXmlElement* element);
    void buildMediaPool(const TiXmlElement* element);
    // Whether the instance being loaded shows its editor: only then does loading ask the user
    // (a question, a file dialog) or leave notices for the status line.
    bool editorShown() const;
    // The part of a path after its last "/", else its last "\", else the whole path.
    static std::string fileNameOf(const std::string& path);

    // ---- For the builders of wrapper elements ------------------------------------------------
    // The group inside the element, built but not added anywhere; null (logged) without one.
    DorvelGroup* buildWrappedGroup(const TiXmlElement* element);
    // The uid the file asks for when it is free, else a fresh one (remembered in uidMap).
    std::string takeUID(const std::string& wanted);
    void applyModuleName(Dorvel& module, const std::string& name);
    // The settings a module built into the parent runs at (the instance's without a parent).
    DSPInfo* settingsFor(DorvelGroup* parent) const;

    // ---- Writer ----------------------------------------------------------------------------
    // True when the whole file was written.
    bool save(DorvelGroup* top, const std::string& path, DorvelContext* instance, bool includeMediaPool);
    // The same document on a stream of the caller's.
    bool saveToStream(std::ostream& out, DorvelGroup* top, DorvelContext* instance, bool includeMediaPool);
    void saveGroup(std::ostream& out, DorvelGroup& group, int32_t depth);
    void saveDorvel(std::ostream& out, Dorvel& module, int32_t depth);
    // The wrapper's own element (it names it and its attributes) around the group it wraps.
    void saveWrapper(std::ostream& out, GroupWrapperDorvel& wrapper, int32_t depth);
    void saveParameters(std::ostream& out, Dorvel& module, int32_t depth);
    // saveDorvel of a module that is no group or wrapper, and saveParameters, in two steps.
    void readDorvel(Dorvel& module, int32_t depth, DorvelRecord& record);
    void writeDorvel(std::ostream& out, const DorvelRecord& record);
    void readParameters(Dorvel& module, ParametersRecord& record);
    void writeParameters(std::ostream& out, const ParametersRecord& record, int32_t depth);
    void saveLink(std::ostream& out, const LinkInfo& link, int32_t depth);
    void saveParameterLinks(std::ostream& out, DorvelGroup& group, bool wholeLayout);
    void saveSyncLinks(std::ostream& out, DorvelGroup& group);
    void saveMIDIFeedback(std::ostream& out, DorvelGroup& group);
    // Selection writers.
    void saveDorvelParameterLinks(std::ostream& out, Dorvel& module, bool avoidDuplicates,
                                  std::vector<ParameterLink>& written);
    void saveDorvelSyncLinks(std::ostream& out, Dorvel& module);
    void saveDorvelMIDIFeedback(std::ostream& out, Dorvel& module);
    // One OSCServer element per OSC server that has an exported module the test accepts.
    void saveOSCServers(std::ostream& out, bool (*contains)(const void* scope, const std::string& uid),
                        const void* scope);

private:
    void readPlacement(const TiXmlElement* element, float (&values)[4], const char* what) const;
    void setChannelsFromElement(DorvelGroup& group, const TiXmlElement* element);
    void buildVirtualParameter(DorvelGroup& group, const TiXmlElement* element);
    void applyPortConfig(Dorvel& module, const TiXmlElement* config);
    void rememberFeedbackOnPlaceholder(Dorvel& module, const std::string& source, const std::string& destination);

    void writeGui(std::ostream& out, Dorvel& module, int32_t depth);
    void writeGui(std::ostream& out, int32_t kind, bool shown, const WindowPlacement& rect, int32_t depth);
    void readGui(Dorvel& module, int32_t& kind, bool& shown, WindowPlacement& rect);
    void writeGeometry(std::ostream& out, float x, float y, float w, float h, int32_t depth);
    void writeParameterLink(std::ostream& out, Parameter& producer, Parameter& listener);
    void writeSyncLinkOf(std::ostream& out, Dorvel& module, bool testTop);
    // The feedback pairs of a MIDI device module, or the ones a placeholder keeps.
    void writeFeedbackOf(std::ostream& out, Dorvel& module);
    void writeContents(std::ostream& out, DorvelGroup* top, DorvelContext* context, bool includeMediaPool);
    bool countsAsPart(Dorvel* module, DorvelGroup& group, bool wholeLayout) const;
};

}  // namespace quorel
