#pragma once
// A module that stands in the patch for a group it wraps: from outside it looks like that group
// (names, window, attributes, parameters, presets), while "Mode", "Use fades", "Randomize",
// "Mutate" and "Open UI" stay its own. Subclasses say which group that is (null while there is
// none: then the module answers for itself) and add how they run it.
//
// Threads: as the module's own operations; the relay takes no lock of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class DorvelGroup;

// How a wrapper's element in a layout gets its attributes, in the order the wrapper names them;
// the layout writer supplies the text forms.
class WrapperAttributeWriter {
public:
    virtual ~WrapperAttributeWriter() = default;
    // A user's text (a name): converted and escaped.
    virtual void text(const char* name, const std::string& value) = 0;
    // A fixed word of the format, as it stands.
    virtual void word(const char* name, const char* value) = 0;
    virtual void count(const char* name, uint64_t value) = 0;
    virtual void number(const char* name, double value) = 0;
    // A processing mode, as the layout words it.
    virtual void mode(const char* name, uint32_t value) = 0;
};

// How a wrapper is made again from its element in a layout: the layout reader undoes the text
// forms of the attributes (absent ones give empty, 0 or false) and builds the group inside.
class WrapperElementReader {
public:
    virtual ~WrapperElementReader() = default;
    // The element's "id" as the file has it, for messages.
    virtual std::string fileId() const = 0;
    // A user's text (a name), converted.
    virtual std::string text(const char* name) const = 0;
    // Whether the attribute is the word exactly.
    virtual bool is(const char* name, const char* word) const = 0;
    // The attribute as it stands; null when absent.
    virtual const char* word(const char* name) const = 0;
    // The leading whole number.
    virtual uint64_t count(const char* name) const = 0;
    // True with the value when the attribute is a finite number.
    virtual bool number(const char* name, double& out) const = 0;
    virtual uint32_t mode(const char* name) const = 0;

    virtual DorvelContext* instance() const = 0;
    // The settings a module built into the parent runs at.
    virtual DSPInfo* settingsFor(DorvelGroup* parent) const = 0;
    // The group inside the element, built but not added anywhere; null (logged) without one.
    virtual DorvelGroup* buildGroup() = 0;
    // The uid the element asks for when it is free, else a fresh one.
    virtual std::string takeUID() = 0;
    // The wrapper under that uid is part of the patch being loaded: links may reach it.
    virtual void built(const std::string& uid) = 0;
};

class GroupWrapperDorvel : public Dorvel {
public:
    // The group the relay goes to; null when there is none.
    virtual DorvelGroup* wrappedGroup() const = 0;

    // ---- The wrapper's layout element: the writer puts down "id", then these attributes, then
    // the wrapped group inside. Each wrapper class also has a builder that reads the element
    // back (WrapperElementReader), which the layout reader is told of by name.
    virtual const char* layoutElementName() const = 0;
    virtual void writeLayoutAttributes(WrapperAttributeWriter& out) = 0;

    // ---- Relayed to the wrapped group, in the module's table order ----------------------------
    void setName(const std::string& newName) override;
    void applyName(const std::string& newName) override;
    WindowPlacement getPlacement(size_t index) const override;
    void setPlacement(const WindowPlacement& placement, size_t index) override;
    void addPlacement(const WindowPlacement& placement) override;
    const std::vector<WindowPlacement>& getPlacements() const override;
    void setPlacements(const std::vector<WindowPlacement>& list) override;
    int32_t getUIKind() const override;
    void setWindowPosition(const WindowPlacement& placement) override;
    WindowPlacement getWindowPosition() const override;
    // The group's own hooks run the module rule on the group and then on every member.
    void prepareSave() override;
    void completeLoad() override;
    void setMode(uint32_t newMode, bool notify) override;
    DorvelGUI* getWindowGUI() override;
    void openUI(wxWindow* parent) override;
    void hideUI() override;
    void closeUI() override;
    bool hasFlags(uint32_t mask) override;
    void setAttribute(const std::string& name, const std::string& value) override;
    std::string getAttribute(const std::string& name) override;
    bool hasAttribute(const std::string& name) const override;
    void getAttributeNames(std::vector<std::string>& names) const override;
    bool setParameter(int32_t id, const std::string& text) override;
    bool setParameterValue(Parameter* parameter, float value) override;
    bool setParameterValue(Parameter* parameter, int32_t value) override;
    bool setParameterValue(Parameter* parameter, const std::string& value) override;
    bool setParameterValue(Parameter* parameter, bool value) override;
    bool setParameterFrom(Parameter* parameter, Parameter* from) override;
    bool setParameterValue(Parameter* parameter, double value) override;
    bool setParameterIncremented(Parameter* parameter, int32_t steps, double value) override;
    bool setParameterDecremented(Parameter* parameter, int32_t steps, double value) override;
    void setParameterEditable(Parameter* parameter, bool flag) override;
    void parameterChoicesChanged(Parameter* parameter) override;
    void randomize() override;
    void mutate() override;
    void collectParameters(std::vector<Parameter*>& list) override;
    void collectParametersForHost(std::vector<Parameter*>& list) override;
    void getPresetNames(std::vector<std::string>& names) override;
    void storePresetsAndState() override;
    void loadPresetsState() override;
    size_t addPreset(bool readonly, bool initFromModule) override;
    void resetPreset(size_t index) override;
    void copyPreset(size_t from, size_t to) override;
    size_t removePreset(size_t index) override;
    void renamePreset(size_t index, const std::string& newName) override;
    void reorderPresets(const std::vector<size_t>& order, const std::map<size_t, bool>& readonlyFlags) override;
    std::vector<ModulePreset*>& getPresets() override;
    void setPresetParameter(size_t index, int32_t id, Parameter* parameter, const std::string& valueText,
                            bool lockedForRandom, double userMin, double userMax, double mutationFactor) override;
    void setParameterSettingsInPresets(int32_t id, bool lockedForRandom, double userMin, double userMax,
                                       double mutationFactor) override;
    void setPresetAttribute(size_t index, const std::string& name, const std::string& value) override;
    void clearPresets() override;
    void formatValue(Parameter* parameter, std::string& text) override;
    Parameter* getParameter(int32_t id) override;
    void addLinkTarget(int32_t id, Parameter* target) override;
    void removeLinkTarget(int32_t id, Parameter* target) override;
    void fireParameterUpdate(Parameter* parameter, bool notifySelf) override;
    void collectAllParameters(std::vector<Parameter*>& list) override;
    void getAllLinks(std::vector<ParameterLink>& list) override;
    // The group's name.
    std::string getName() const override;

    using Dorvel::setParameterValue;  // the const char* form

    // The standard parameters that stay the wrapper's own; without "Use fades", whose editable
    // flag, link targets and text form are the group's.
    static bool isOwnId(int32_t id);
    static bool isOwnIdWithoutFades(int32_t id);
    // Every module inside the group, inner groups' members included.
    static void collectMembers(const DorvelGroup& group, std::vector<Dorvel*>& out);

    // A parameter link by its two ends' owner uids and ids, so that it outlives the parameters
    // while a group leaves the parameter pool and comes back under a wrapper.
    struct KeptLink {
        std::string leaderOwner;
        int32_t leaderId;
        std::string followerOwner;
        int32_t followerId;
        bool operator==(const KeptLink&) const = default;
    };
    // The links the modules' parameters take part in, each once; with within given, only those
    // whose two owners that group holds.
    static std::vector<KeptLink> linksOf(const std::vector<Dorvel*>& modules, const DorvelGroup* within = nullptr);

protected:
    // Takes over what the group shows outside: its type name, its port counts, window kind and
    // placements, and takes it out of the parameter pool. Spectral ports count only when asked
    // for; the number of ports left uncounted is returned.
    size_t takeShapeOf(DorvelGroup& group, bool spectralPorts);
    // The ports' names as the wrapped group has them.
    void copyGroupPortNames();

    // A setter of one of the wrapper's own parameters has run with this result; what the
    // setter returns.
    virtual bool ownParameterSet(int32_t id, bool result) {
        (void)id;
        return result;
    }
    // Whether an update of the parameter stays with the wrapper.
    virtual bool keepsUpdateOf(int32_t id) const { return isOwnId(id); }
    // The wrapper's own parameters for collectAllParameters.
    virtual void collectOwnParameters(std::vector<Parameter*>& list) { Dorvel::collectAllParameters(list); }

private:
    template <typename Own, typename Relay>
    bool relaySetter(Parameter* parameter, Own own, Relay relay);
};

}  // namespace quorel
