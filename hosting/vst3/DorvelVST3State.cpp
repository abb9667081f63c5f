// The VST3 module's state in the layout (component and controller states as compressed
// attributes), its ".vstpreset" files and its command.

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/PluginLog.h"
#include "core/CompressedBlob.h"
#include "core/DorvelGUI.h"
#include "core/Parameter.h"
#include "engine/FileSystem.h"
#include "hosting/vst3/DorvelVST3.h"
#include "hosting/vst3/VST3Windows.h"
#include "platform/vst3/VST3PresetFile.h"
#include "platform/vst3/VST3Streams.h"
#include "platform/vst3/VST3Text.h"

namespace quorel {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The three attributes that together describe one stored state. restoreState uses a group only
// when all of its names are present, so the names have to be written and kept as a set.
struct StateNames {
    const char* state;
    const char* checksum;
    const char* size;
};
// These strings are the attribute keys inside saved layouts. Changing one makes the states of
// existing layouts unreachable.
constexpr StateNames componentNames{"VST3ComponentState", "VST3ComponentStateCheckSum", "VST3ComponentStateSize"};
constexpr StateNames controllerNames{"VST3ControllerState", "VST3ControllerStateCheckSum", "VST3ControllerStateSize"};

// A stored state larger than this is refused before anything is allocated for it.
constexpr uint64_t maxStateSize = uint64_t(1) << 30;

// Leaves value alone and returns false when the text holds no number or one beyond the range of
// long long. errno has to be cleared first because strtoll sets it on overflow but does not reset
// it on success.
bool parseChecksum(const std::string& text, int64_t& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno != 0) return false;
    value = parsed;
    return true;
}

}  // namespace

// ---- Layout state ------------------------------------------------------------------------------

void DorvelVST3::saveState(bool component) {
    // Asks the component or the controller for its state, packs it and sets the three attributes.
    // Each early return sets none of them, so whatever savePluginState wrote before the call
    // remains.
    const StateNames& names = component ? componentNames : controllerNames;
    if (!m_stateTouched && m_keptState.count(names.state) != 0) return;  // preSave wrote the kept one
    vst3::MemoryStream stream;
    pluginWatch.entering(component ? "get state" : "get controller state");
    const tresult result = component ? m_component->getState(&stream) : m_controller->getState(&stream);
    // Having no state to give is a normal answer in VST3, so this case passes without a log line.
    if (result == kNotImplemented) return;
    if (result != kResultOk) {
        logInfo() << getName() << (component ? " Can't get state from component" : " Can't getstate from controller");
        return;
    }
    logInfo() << getName() << (component ? " component data size: " : " controller data size: ") << stream.size();
    // An empty state is not stored; restoreState would reject a size of 0 anyway.
    if (stream.size() == 0) return;
    CompressedBlob blob;
    if (encodeBlob(stream.data(), stream.size(), blob, getName() + " DorvelVST3::preSave()") != BlobResult::Ok) return;
    setAttribute(names.state, blob.text);
    setAttribute(names.checksum, std::to_string(blob.checksum));
    setAttribute(names.size, std::to_string(blob.uncompressedSize));
}

// Kept texts go out first and even when no plug-in is loaded, so saving a layout does not lose a
// state that could not be applied. Fresh states then overwrite them under the same names, unless
// saveState finds that the kept one still counts.
void DorvelVST3::savePluginState() {
    // A state that could not be applied at load stays in the layout until the plug-in's own
    // state replaces it below.
    if (m_stateTouched) m_keptState.clear();
    for (const auto& [name, text] : m_keptState) setAttribute(name, text);
    if (!loaded) return;
    // Edits made while no block ran are still staged: the states must have them.
    flushStagedChanges();
    deliverControllerValues();
    if (m_component != nullptr) saveState(true);
    // When one object plays both roles it is asked only once, as the component.
    if (!m_controllerIsComponent && m_controller != nullptr) saveState(false);
}

// True when the state was handed over; false (the attributes then stay kept) when the group is
// incomplete or its data is bad.
bool DorvelVST3::restoreState(bool component, bool& stop) {
    const StateNames& names = component ? componentNames : controllerNames;
    if (!hasAttribute(names.state) || !hasAttribute(names.size) || !hasAttribute(names.checksum)) return false;
    CompressedBlob blob;
    blob.text = getAttribute(names.state);
    const std::string sizeText = getAttribute(names.size);
    const std::string checksumText = getAttribute(names.checksum);
    uint64_t size = 0;
    const bool sized = parseBlobSize(sizeText, size);
    const bool summed = parseChecksum(checksumText, blob.checksum);
    // Stores the texts exactly as they were read, not a repacked form, so savePluginState can
    // write the same three attributes back.
    auto keep = [&] {
        m_keptState[names.state] = blob.text;
        m_keptState[names.size] = sizeText;
        m_keptState[names.checksum] = checksumText;
    };
    // The size is still only a claim at this point and is checked before decodeBlob gets it:
    // 1073741824 bytes pass, 1073741825 do not, and neither does 0.
    if (!sized || !summed || size == 0 || size > maxStateSize) {
        logError() << getName() << " has a chunk checksum failure";
        keep();
        return false;
    }
    blob.uncompressedSize = size;
    std::vector<uint8_t> bytes;
    const BlobResult decoded = decodeBlob(blob, bytes, getName());
    // A clean decode is not enough: the byte count must also match the stored size. Running out of
    // memory is told apart from bad data because it ends the whole restore through stop, while bad
    // data costs just this one state.
    if (decoded != BlobResult::Ok || bytes.size() != size) {
        if (decoded == BlobResult::OutOfMemory) {
            logError() << getName() << (component ? " VST3::postLoad chunk2 is 0" : " VST3::postLoad1 chunk2 is 0");
            stop = true;
        } else {
            logError() << getName() << " has a chunk checksum failure";
        }
        keep();
        return false;
    }
    vst3::MemoryStream stream(bytes.data(), bytes.size());
    pluginWatch.entering(component ? "set state" : "set controller state");
    if (component) {
        if (const tresult result = m_component->setState(&stream); result != kResultOk)
            logError() << "Have sent state to " << getName() << " with result:" << result;
        // The component has read the stream to some point, and the controller needs the same bytes
        // from the beginning.
        stream.rewind();
        if (m_controller != nullptr) {
            const tresult result = m_controller->setComponentState(&stream);
            if (result != kResultOk && result != kNotImplemented)
                logError() << "Have sent controller.componentState to " << getName() << " with result:" << result;
        }
    } else if (const tresult result = m_controller->setState(&stream); result != kResultOk) {
        logError() << "Have sent controller state to " << getName() << " with result:" << result;
    }
    // A refusal by the plug-in is logged but still counts as handed over. Nothing is kept then,
    // and the next save asks the plug-in for its own state.
    return true;
}

// The component comes first because its state is also passed to the controller, whose own state is
// then applied on top. Parameter values are read last, when both are in place. Clearing the
// attributes loses no rejected state, as restoreState has copied it to m_keptState.
void DorvelVST3::restorePluginState() {
    if (!loaded) return;
    m_keptState.clear();
    m_stateTouched = false;
    bool stop = false;
    if (m_component != nullptr) restoreState(true, stop);
    // After running out of memory the controller state, the parameter sync and the clearing of the
    // attributes are all skipped.
    if (stop) return;
    if (m_controller != nullptr) restoreState(false, stop);
    if (stop) return;
    if (m_controller != nullptr) syncParametersFromController();
    attributes.clear();
}

// Pulls values from the controller into the module's parameters after the plug-in's state changed
// behind them. m_controller must not be null; both callers check it.
void DorvelVST3::syncParametersFromController() {
    std::vector<Parameter*> all;
    collectAllParameters(all);
    for (Parameter* parameter : all) {
        // A negative id cannot be a VST3 ParamID: the cast to the unsigned type would turn -1 into
        // 4294967295.
        if (parameter == nullptr || parameter->getId() < 0) continue;
        parameter->setValue(m_controller->getParamNormalized(static_cast<ParamID>(parameter->getId())));
        markChanged(parameter);
        fireParameterUpdate(parameter, false);
    }
}

// ---- Presets -------------------------------------------------------------------------------------

bool DorvelVST3::presetFolder(int32_t scope, std::string& out) {
    // An empty result is how failure shows, for example when HOME is unset, so callers test the
    // text.
    out.clear();
    if (scope == 1) {
        std::string share;
        if (getStandardFolder(standardFolderApplicationSupport, folderDomainLocal, share))
            out = share + "/vst3/presets/" + vendor + "/" + m_pluginName;
    } else if (scope != 2) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != 0) out = std::string(home) + "/.vst3/presets/" + vendor + "/" + m_pluginName;
    }
    // Only the user's folder is made; the machine-wide one is read where it exists.
    if (scope != 1 && !out.empty() && !pathExists(out)) createFolder(out, true);
    return true;
}

bool DorvelVST3::saveVSTPreset(const std::string& name) {
    // The name becomes one path component, so "Pad" gives "Pad.vstpreset" in the preset folder,
    // while "a/b" would point into another folder and is refused.
    if (name.empty() || name == ".." || name == "." || name.find('/') != std::string::npos) {
        logError() << "refused preset name \"" << name << "\"";
        return false;
    }
    std::string folder;
    presetFolder(0, folder);
    if (folder.empty()) {
        logError() << "no user preset folder for " << m_pluginName;
        return false;
    }
    const std::string path = folder + "/" + name + ".vstpreset";
    logInfo() << "saving to " << path;
    if (m_component == nullptr) return false;
    // Pending edits must reach the component and the controller before their states are read, or
    // the preset would miss the latest changes.
    flushStagedChanges();
    deliverControllerValues();
    // Written beside the target and renamed over it, so a failed write leaves no half file.
    const std::string partial = path + ".part";
    vst3::FileStream* stream = vst3::FileStream::open(partial, "wb");
    if (stream == nullptr) {
        logError() << "cannot write " << path;
        return false;
    }
    TUID cid;
    vst3::classIdFromText(m_classId, cid);
    bool written = vst3::savePreset(stream, cid, m_component, m_controller);
    // close stands on the left so that it runs even after a failed write. Buffered data may fail
    // only at this point, which must also stop the rename.
    written = stream->close() && written;
    stream->release();
    if (!written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        logError() << "writing the preset " << path << " failed";
        return false;
    }
    // One slot number indexes all four tables, so they have to be filled together.
    const int32_t slot = m_nextPresetSlot++;
    m_presetPrograms[slot] = -1;
    m_presetNames[slot] = name;
    m_presetPaths[slot] = path;
    m_presetDisplayNames[slot] = name;
    if (Parameter* preset = getParameter(idPresetNumber)) {
        preset->setListed(true);
        preset->setHostListed(true);
        preset->setChoices({name});
        preset->setHardMax(static_cast<double>(preset->getChoices().size() - 1));
        parameterChoicesChanged(preset);
    }
    // The pointer is loaded once, so the test and the call use the same value.
    if (VST3EditorWindow* editor = m_editorWindow.load(std::memory_order_acquire)) editor->presetSaved(slot, name);
    return true;
}

bool DorvelVST3::loadVSTPreset(const std::string& path) {
    vst3::FileStream* stream = vst3::FileStream::open(path, "rb");
    if (stream == nullptr) return false;
    TUID cid;
    vst3::classIdFromText(m_classId, cid);
    std::string reason;
    // Without a component loadPreset is not called and reason stays empty, which the log line
    // below turns into "no plug-in".
    const bool applied = m_component != nullptr && vst3::loadPreset(stream, cid, m_component, m_controller, reason);
    stream->release();
    if (!applied) {
        logError() << "preset " << path << " not applied: " << (reason.empty() ? "no plug-in" : reason);
        return false;
    }
    // The preset replaces whatever was kept from the layout; without this flag the next save would
    // write the old kept state again.
    m_stateTouched = true;
    if (m_controller != nullptr) syncParametersFromController();
    return true;
}

std::vector<HostedPluginDorvel::PluginCommand> DorvelVST3::pluginCommands() const {
    return {{nullptr, nullptr, loadPresetCommand}};
}

// The command itself is ignored because pluginCommands offers just one; the argument is the
// preset's path.
void DorvelVST3::runPluginCommand(const PluginCommand&, const std::string& argument) { loadVSTPreset(argument); }

}  // namespace quorel
