// Construction, identity, lifecycle, window, attributes, placements and save hooks of a module.

#include "core/Dorvel.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DorvelContext.h"
#include "core/DorvelGUI.h"
#include "core/DorvelPoolModules.h"
#include "core/InstanceEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/Preferences.h"
#include "core/StringRoutines.h"

namespace quorel {

namespace {

// Key shared by prepareSave, applyStoredBodyColour and clearBodyColour; a patch saved under
// another spelling would load without its colour.
constexpr const char* bodyColourAttribute = "CustomBodyColour";

std::once_flag g_firstModule;
std::atomic<bool> g_presetIntegerScaling{false};
std::atomic<bool> g_mutateOverRange{true};

// Gives null for a null owner and for a source that is not a module, so users of the resolver must
// expect null.
Dorvel* resolveModule(ParameterSource* owner) { return dynamic_cast<Dorvel*>(owner); }

// Process-wide set-up done by the first module constructed.
void setUpFirstModule() {
    int32_t value = readPreference(pref::parameterPresetUsesIntegerScaling);
    g_presetIntegerScaling = value == 1;
    if (value == 1) logInfo() << "Preset integer scaling enabled";

    // Preset to 1 so the option stays on if readConfigInt leaves the variable untouched; a value
    // other than 1 turns it off.
    value = 1;
    readConfigInt(pref::parameterUseMutateOverRange.name, &value);
    g_mutateOverRange = value == 1;
    logInfo() << (value == 1 ? "Mutate over range enabled" : "Mutate over range disabled");

    Parameter::setModuleResolver(resolveModule);
    // An owner already installed is kept. The static object lives until process exit, so the
    // pointer handed over does not dangle.
    if (ParameterPool::getModules() == nullptr) {
        static DorvelPoolModules poolModules;
        ParameterPool::setModules(&poolModules);
    }
}

// The default float text form: up to six significant digits, no trailing zeros, always ".".
void appendFloatText(std::string& out, float value) {
    // Six significant digits need at most 12 characters, as in "-1.17549e-38", so the conversion
    // cannot run out of room. to_chars writes no terminator, hence the append by range.
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, result.ptr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

Dorvel::Dorvel() {
    makeUID(uid);
    setContext(nullptr);
    registerUID(uid, this);
    // Must precede createStandardParameters, which picks the preset number's curve from the
    // integer scaling flag read here. Constructors running at the same time wait until the set-up
    // is done.
    std::call_once(g_firstModule, setUpFirstModule);
    createStandardParameters();
}

// Builds the full set whatever the flags say, because a derived constructor that changes them has
// not run yet; dropLackingStandardParameters removes the surplus later.
void Dorvel::createStandardParameters() {
    auto insert = [this](Parameter* parameter) {
        // A duplicate id keeps the parameter already in the map and deletes the new one, so a
        // pointer must not be used after it went through insert.
        if (!parameters.emplace(parameter->getId(), parameter).second) delete parameter;
    };
    const int32_t linear = Parameter::curveLinear;

    auto* modeParameter = new Parameter(this, idMode, translate("Mode"), 3, true, 0.0, 0.0, 2.0, 1.0, "", 0,
                                        linear, "");
    // The order follows the mode constants (0 processing, 1 mute, 2 bypass), since setMode writes
    // the mode number straight into this parameter.
    modeParameter->setChoices({translate("Processing"), translate("Mute"), translate("Bypass")});
    insert(modeParameter);

    for (int32_t id : {idRandomize, idMutate}) {
        auto* button = new Parameter(this, id, translate(id == idRandomize ? "Randomize" : "Mutate"), false, 6,
                                     true, linear);
        button->setSaveable(false);
        button->setStrictBool(true);
        insert(button);
    }

    // Listed only while presets exist: the preset operations switch it on with the first one.
    const int32_t presetCurve = presetIntegerScaling() ? Parameter::curveIntegerSteps : linear;
    auto* presetNumber = new Parameter(this, idPresetNumber, translate("Preset Number"), 3, false, 0.0, 0.0,
                                       0.0, 1.0, "", 0, presetCurve, "");
    presetNumber->setAttribute("isDynamicChoice", "1");
    insert(presetNumber);

    auto* syncSource = new Parameter(this, idSyncSource, translate("Sync Source"), 0, false, 0.0, 0.0, 0.0, 1.0,
                                     "", 0, linear, "");
    syncSource->setSaveable(false);
    insert(syncSource);

    insert(new Parameter(this, idUseFades, translate("Use fades"), true, 2, false, linear));

    auto* openUIParameter = new Parameter(this, idOpenUI, translate("Open UI"), false, 2, true, linear);
    openUIParameter->setSaveable(false);
    openUIParameter->setStrictBool(true);
    insert(openUIParameter);

    insert(new Parameter(this, idNumColumns, translate("Num Columns"), 0, false, 1.0, 0.0, 0.0, 1.0, "", 0,
                         linear, ""));
}

// Derived parts are already gone, so virtual calls here reach Dorvel's own versions. closeUI goes
// first because it still looks up and announces a parameter; the destroyWindow after it returns at
// once when no window is left.
Dorvel::~Dorvel() {
    closeUI();
    destroyWindow();
    cables.clear();
    freeChannels();
    // While the registry still finds this module: the pool looks it up to tell its windows.
    if (ParameterPool* pool = ParameterPool::instance()) pool->unregisterSource(this);
    clearPresets();
    unregisterUID(uid, this);
}

bool Dorvel::presetIntegerScaling() { return g_presetIntegerScaling.load(std::memory_order_relaxed); }

bool Dorvel::mutateOverRange() { return g_mutateOverRange.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
// Lifecycle

bool Dorvel::init(DorvelContext* instance, DSPInfo* settings) {
    // Context and settings are stored before createChannels, which sizes the buffers from those
    // settings. They stay set when init fails.
    setContext(instance);
    dspInfo = settings;
    if (!createChannels()) {
        logError() << "Dorvel::init: no ports for " << getName() << " - " << typeId;
        return false;
    }
    initialize();
    // Id -1 lies outside the standard ids, which start at -2, and comes with a null parameter, so
    // overrides must check the pointer before using it.
    parameterChanged(-1, nullptr);
    return true;
}

// fetch_and returns the word as it was, hence the second mask. A module loaded as muted goes from
// 0x80000001 to 1 with previousMode 1, so no change is left pending to fade.
void Dorvel::postLoad() {
    // A loaded module starts in its mode, without a fade into it.
    previousMode = mode.fetch_and(~modeChangeAsked, std::memory_order_relaxed) & ~modeChangeAsked;
}

void Dorvel::stop() { clearChannels(true, portAllKinds); }

bool Dorvel::isActive() const { return active; }

// Whether a module takes part in evaluation is part of the wiring a compiled pull relies on.
void Dorvel::setActive(bool flag) {
    // Leaving early matters beyond this module: wiringChanged moves a process-wide count that
    // makes modules resolve their cables again.
    if (active == flag) return;
    active = flag;
    wiringChanged();
}

void Dorvel::setParentGroup(DorvelGroup* group) { parentGroup = group; }

uint8_t* Dorvel::getExternalBuffer(size_t& byteCount) {
    (void)byteCount;
    // byteCount is left as the caller had it, so test the pointer before reading the count.
    return nullptr;
}

void Dorvel::applyConfig(const std::string& key, const std::string& value) {
    (void)key;
    (void)value;
}

// Every bit of the mask must be set: with the default flags 124, mask 20 passes, mask 5 fails for
// lack of bit 1, and mask 0 passes.
bool Dorvel::hasFlags(uint32_t mask) { return (flags & mask) == mask; }

void Dorvel::postInstanceEvent(int32_t kind) {
    if (DorvelContext* instance = getContext()) instance->pushEvent(kind, nullptr);
}

void Dorvel::setMode(uint32_t newMode, bool notify) {
    // No mode reaches the bit of a change asked for; a value past the modes stays one.
    static_assert(modeBypass < modeChangeAsked);
    const uint32_t asked = newMode & ~modeChangeAsked;
    const bool changed = asked != getMode();
    // Mode and request bit travel in one word, so the audio thread cannot see one without the
    // other. Bypass is stored as 0x80000002 while getMode already returns 2.
    if (changed) mode.store(asked | modeChangeAsked, std::memory_order_release);
    if (Parameter* modeParameter = getParameter(idMode)) {
        // Written even when the mode is unchanged, which brings a differing parameter back into
        // line. As the mode is stored first, a nested setMode with the same value would find no
        // change.
        setParameterValue(modeParameter, static_cast<int32_t>(newMode));
        if (notify) fireParameterUpdate(modeParameter, true);
    }
    if (changed) postInstanceEvent(InstanceEvent::redrawRequest);
}

// ---------------------------------------------------------------------------------------------
// Identity

std::string Dorvel::getUID() const { return uid; }

std::string Dorvel::getSourceUID() { return uid; }

void Dorvel::setUID(const std::string& newUID) {
    // The old entry has to go while uid still holds its key. If another module already owns the
    // new uid, that one stays registered and findByUID keeps returning it.
    unregisterUID(uid, this);
    uid = newUID;
    registerUID(uid, this);
}

void Dorvel::setName(const std::string& newName) {
    DorvelContext* instance = getContext();
    if (instance == nullptr) {
        // Not running in an instance yet (being built or loaded): nothing to defer to.
        applyName(newName);
        return;
    }
    // The module is named by uid, not by pointer. The rename may be applied after this call
    // returns, so getName can still give the old name.
    InstanceEvent event(InstanceEvent::renameModule, uid);
    event.setText(newName);
    instance->pushEvent(InstanceEvent::renameModule, &event);
}

void Dorvel::applyName(const std::string& newName) {
    // The qualified call is essential: plain setName would dispatch to the deferring override and
    // post another rename event instead of storing the name.
    NamedObject::setName(newName);
    if (window) window->onDorvelRenamed(newName);
}

// ---------------------------------------------------------------------------------------------
// Module window

int32_t Dorvel::getUIKind() const { return uiKind; }

DorvelGUI* Dorvel::getWindowGUI() { return window; }

ContainedGUI* Dorvel::createPanel(wxWindow* parent) {
    auto create = moduleWindowFactory().createPanel;
    // Null when no panel factory is installed; callers have to handle that.
    return create ? create(*this, parent) : nullptr;
}

void Dorvel::openUI(wxWindow* parent) {
    if (getUIKind() != uiGeneric) return;
    if (window == nullptr) {
        if (auto create = moduleWindowFactory().createWindow) window = create(*this, windowPosition, parent);
        if (window != nullptr) {
            if (DorvelContext* instance = getContext()) instance->addGuiIdleListener(window);
            // Published last, with release order, so a thread that finds the pointer also sees the
            // finished window.
            publishedWindow.store(window, std::memory_order_release);
        }
    }
    if (window) window->show(true);
}

void Dorvel::hideUI() {
    // The window object is kept, so a later openUI shows it again without building a new one.
    if (window) window->show(false);
}

void Dorvel::closeUI() {
    // The parameter can be absent, as standard ones the flags do not ask for are deleted. It is
    // switched off even when no window is open.
    if (Parameter* openUIParameter = getParameter(idOpenUI)) {
        setParameterValue(openUIParameter, false);
        fireParameterUpdate(openUIParameter, false);
    }
    destroyWindow();
}

// The instance must not tick a window that is gone, nor another thread mark it.
void Dorvel::destroyWindow() {
    GUIContainer* closing = window;
    if (closing == nullptr) return;
    // Cleared before the waiting and deleting, so a nested call on this thread finds no window and
    // the delete runs once.
    window = nullptr;
    // Taken back, then every mark that found it still there waited out: a mark sees either no
    // window or one whose deletion waits for it (both sides sequentially consistent).
    publishedWindow.store(nullptr, std::memory_order_seq_cst);
    while (windowMarks.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    if (DorvelContext* instance = getContext()) instance->removeGuiIdleListener(closing);
    delete closing;
}

void Dorvel::markParameterInWindow(int32_t id) {
    // Counted before the pointer is loaded. The other way round, destroyWindow could read a zero
    // count between the two steps and delete the window this mark had just fetched.
    windowMarks.fetch_add(1, std::memory_order_seq_cst);
    if (GUIContainer* shown = publishedWindow.load(std::memory_order_seq_cst)) shown->markParameterChanged(id);
    // Release order makes the work inside the window visible to destroyWindow before it sees the
    // count reach zero.
    windowMarks.fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Placements

WindowPlacement Dorvel::getPlacement(size_t index) const {
    return index < placements.size() ? placements[index] : WindowPlacement{};
}

void Dorvel::setPlacement(const WindowPlacement& placement, size_t index) {
    if (index >= maxPlacements) {
        logError() << "Dorvel::setPlacement: index " << index << " refused for " << getName();
        return;
    }
    // Gaps are filled with default placements: index 3 on an empty list gives four entries, the
    // first three default.
    if (index >= placements.size()) placements.resize(index + 1);
    placements[index] = placement;
}

void Dorvel::addPlacement(const WindowPlacement& placement) { placements.push_back(placement); }

const std::vector<WindowPlacement>& Dorvel::getPlacements() const { return placements; }

void Dorvel::setPlacements(const std::vector<WindowPlacement>& list) { placements = list; }

void Dorvel::setWindowPosition(const WindowPlacement& placement) { windowPosition = placement; }

WindowPlacement Dorvel::getWindowPosition() const { return windowPosition; }

// ---------------------------------------------------------------------------------------------
// Attributes and body colour

void Dorvel::setAttribute(const std::string& name, const std::string& value) { attributes[name] = value; }

// The lookup inserts a missing name, after which hasAttribute reports it and getAttributeNames
// lists it. Ask hasAttribute first to test for presence.
std::string Dorvel::getAttribute(const std::string& name) { return attributes[name]; }

bool Dorvel::hasAttribute(const std::string& name) const { return attributes.count(name) != 0; }

void Dorvel::getAttributeNames(std::vector<std::string>& names) const {
    // Appends in name order and leaves what the caller's list already holds.
    for (const auto& entry : attributes) names.push_back(entry.first);
}

void Dorvel::setBodyColour(float red, float green, float blue, float alpha) {
    customColour[0] = red;
    customColour[1] = green;
    customColour[2] = blue;
    customColour[3] = alpha;
    hasCustomColour = true;
}

void Dorvel::clearBodyColour() {
    hasCustomColour = false;
    // An earlier prepareSave may have left the text here; without the erase it would be saved
    // again and bring the colour back on load.
    attributes.erase(bodyColourAttribute);
}

// ---------------------------------------------------------------------------------------------
// Save and load hooks

void Dorvel::prepareSave() {
    if (hasCustomColour) {
        std::string text;
        // Components 1, 0.5, 0.25 and 1 become "1;0.5;0.25;1", the four pieces
        // applyStoredBodyColour expects.
        for (int i = 0; i < 4; ++i) {
            if (i > 0) text += ';';
            appendFloatText(text, customColour[i]);
        }
        setAttribute(bodyColourAttribute, text);
    }
    // Runs before the presets and state are stored, so changes an override makes here are in place
    // by then.
    preSave();
    storePresetsAndState();
}

void Dorvel::completeLoad() {
    applyStoredBodyColour();
    postLoad();
    loadPresetsState();
}

void Dorvel::applyStoredBodyColour() {
    auto found = attributes.find(bodyColourAttribute);
    if (found != attributes.end()) {
        std::vector<std::string> pieces;
        splitString(found->second, ";", pieces);
        double components[4] = {};
        bool valid = pieces.size() == 4;
        // The count is checked first and the loop ends at the first failure, so "1;0.5;0.25" is
        // rejected without reading a fourth piece.
        for (size_t i = 0; valid && i < 4; ++i) valid = QStringToDouble(pieces[i], components[i]);
        // A damaged colour is dropped rather than half applied.
        if (valid) {
            setBodyColour(static_cast<float>(components[0]), static_cast<float>(components[1]),
                          static_cast<float>(components[2]), static_cast<float>(components[3]));
        }
        // Erased whether valid or not: from here the colour lives in customColour, and prepareSave
        // writes the text anew.
        attributes.erase(bodyColourAttribute);
    }
}

}  // namespace quorel
