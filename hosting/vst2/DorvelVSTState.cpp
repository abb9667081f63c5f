// The hosted VST2 module's state in the layout (the plug-in's chunk, or a bank of its programs'
// parameter values, as a compressed blob with size and checksum) and its program and bank
// files, with the module commands that reach them (also over OSC).

#include <cstdio>
#include <cstring>

#include "base/PluginLog.h"
#include "core/CompressedBlob.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "core/StringRoutines.h"
#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/DorvelVSTInternal.h"
#include "hosting/vst2/VSTFxBank.h"

namespace quorel {

namespace {

// Moves a hosted VST2 plug-in's state between the running plug-in and two stores: the module's
// layout attributes and fxp or fxb files. Both routes use the plug-in's own chunk when it sets
// effFlagsProgramChunks; otherwise buildParameterBank and applyParameterBank walk the programs one
// by one, reading or writing names and values. A walk switches the selected program as it goes, so
// the save, restore and file methods hold walkLock around it. savePluginState fills the
// attributes, and restorePluginState applies them and then clears them, apart from the plug-in's
// id. The module commands end in loadFx or saveFx, where the file extension selects bank or
// program.
std::string lowerExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory name, so "/sets.v2/Lead" has no
    // extension, while "/sets.v2/Lead.FXP" gives "fxp".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string extension = path.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char for
    // bytes above 127.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Returns true when every byte was written and the close succeeded. The path goes through
// toNativeString before it is opened.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An empty image counts as a failure. Testing it before fopen leaves a file already at that
    // path untouched, since mode "wb" truncates on opening.
    if (bytes.empty()) return false;
    std::string native;
    toNativeString(path, native);
    FILE* file = std::fopen(native.c_str(), "wb");
    if (file == nullptr) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the expression so that the file is closed after a short write too. Its
    // result matters because buffered bytes may reach the disk, and fail, at that moment.
    return std::fclose(file) == 0 && whole;
}

}  // namespace

// Reports through the context's event queue under this module's UID, or in the log when the module
// has no context.
void DorvelVST::showError(const std::string& text) {
    DorvelContext* context = getContext();
    if (context == nullptr) {
        logError() << text;
        return;
    }
    InstanceEvent event(InstanceEvent::errorMessage, getUID());
    event.setText(text);
    context->pushEvent(InstanceEvent::errorMessage, &event);
}

// ---------------------------------------------------------------------------------------------
// Parameter banks

bool DorvelVST::buildParameterBank(VSTFxBank& bank, VstInt32 currentProgram) {
    const VstInt32 programs = effect->numPrograms;
    const VstInt32 params = std::max(parameterCount, 0);
    if (!bank.createImage(programs, params, false)) return false;
    pluginWatch.entering("get state");
    for (VstInt32 i = 0; i < programs; ++i) {
        // The name and parameter calls below act on the selected program, so the selection has to
        // come first.
        safeDispatch(effSetProgram, 0, i, nullptr);
        char name[128] = {};
        safeDispatch(effGetProgramName, 0, 0, name);
        // Ends the text even if the plug-in filled the whole buffer; the zeroed start gives an
        // empty name if it wrote nothing.
        name[sizeof(name) - 1] = 0;
        const int64_t base = bank.programOffset(i);
        if (base < 0) break;
        bank.writeName(static_cast<size_t>(base) + VSTFxBank::offName, name);
        for (VstInt32 j = 0; j < params; ++j)
            bank.writeFloat(static_cast<size_t>(base) + VSTFxBank::programHeaderSize + 4 * size_t(j), safeGetParameter(j));
        // Each program record carries the id and version itself, besides the pair in the bank
        // header written after the loop.
        bank.writeInt(static_cast<size_t>(base) + VSTFxBank::offFxID, effect->uniqueID);
        bank.writeInt(static_cast<size_t>(base) + VSTFxBank::offFxVersion, effect->version);
    }
    safeDispatch(effSetProgram, 0, currentProgram, nullptr);
    bank.writeInt(VSTFxBank::offFxID, effect->uniqueID);
    bank.writeInt(VSTFxBank::offFxVersion, effect->version);
    return true;
}

// Sends each program's name and values by selecting the programs in turn. It leaves the last one
// it visited selected, so the caller has to choose the program to end on, and it expects walkLock
// to be held.
void DorvelVST::applyParameterBank(const VSTFxBank& bank) {
    // A chunk image holds no list of values: first becomes -1 and count 0, so no parameter is
    // sent. For a parameter bank, the first program's count sets how many values go to every
    // program.
    const bool chunkBank = bank.isChunk();
    const int64_t first = chunkBank ? -1 : bank.programOffset(0);
    const VstInt32 count = first < 0 ? 0 : bank.readInt(static_cast<size_t>(first) + VSTFxBank::offCount);
    // Values beyond what the plug-in has are not sent.
    const VstInt32 sent = std::min(std::max(count, 0), parameterCount);
    // The smaller of the two counts, so a bank of 128 programs fills just the first 16 of a
    // plug-in with 16. Zero or less skips the loop.
    const VstInt32 programs = std::min(bank.readInt(VSTFxBank::offCount), effect->numPrograms);
    pluginWatch.entering("set state");
    for (VstInt32 i = 0; i < programs; ++i) {
        const int64_t base = bank.programOffset(i);
        if (base < 0) break;
        safeDispatch(effSetProgram, 0, i, nullptr);
        if (!chunkBank) {
            char name[VSTFxBank::nameLength] = {};
            const std::string text = bank.readName(static_cast<size_t>(base) + VSTFxBank::offName);
            // Copies at most nameLength - 1 bytes into the zeroed buffer, which keeps a terminator
            // at the end.
            std::memcpy(name, text.data(), std::min(text.size(), sizeof(name) - 1));
            safeDispatch(effSetProgramName, 0, 0, name);
        }
        // A program may store fewer values than the first one. With 10 values to send and 8 stored
        // here, parameters 8 and 9 are set to 0.0 instead of reading past this program's values.
        const VstInt32 own = bank.readInt(static_cast<size_t>(base) + VSTFxBank::offCount);
        for (VstInt32 j = 0; j < sent; ++j) {
            const float value =
                j < own ? bank.readFloat(static_cast<size_t>(base) + VSTFxBank::programHeaderSize + 4 * size_t(j)) : 0.0f;
            safeSetParameter(j, value);
        }
    }
    refreshAllParameters();
}

// ---------------------------------------------------------------------------------------------
// State in the layout

namespace {

// Turns a nanosecond difference into seconds: 2,500,000,000 gives 2.5. The subtraction is
// unsigned, so startNanos must not lie after the current time.
double secondsSince(uint64_t startNanos) { return static_cast<double>(hostTimeNanos() - startNanos) * 1e-9; }

}  // namespace

// Compresses data into blob and logs size and duration. kind affects just the log wording; the
// caller stores the blob, and does so only when this returns true.
bool DorvelVST::encodeState(const void* data, size_t size, CompressedBlob& blob, const char* kind,
                            const std::string& who) {
    const bool chunk = std::strcmp(kind, "chunk") == 0;
    logInfo() << "Dorvel is encoding " << getName() << "'s " << kind << " to base64";
    const uint64_t start = hostTimeNanos();
    // A failed compression stores nothing: the attributes saved before stay as they were.
    if (encodeBlob(data, size, blob, who) != BlobResult::Ok) return false;
    const double seconds = secondsSince(start);
    logInfo() << "Dorvel compress " << (chunk ? "chunks" : kind) << " to " << blob.compressedLength << " in " << seconds
              << " seconds";
    logInfo() << "Dorvel encoded " << (chunk ? "chunks" : kind) << " to base64 in " << seconds << " seconds";
    return true;
}

// Copies the live values into the module's parameters, notes the current program as curProg, then
// stores either the chunk or a parameter bank in the same blob attributes. Early returns leave out
// the blob step, so attributes written before them remain.
void DorvelVST::savePluginState() {
    if (effect == nullptr) return;
    ScopedLock guard(walkLock);
    for (VstInt32 index = 0; index < parameterCount; ++index)
        if (Parameter* parameter = getParameter(index)) parameter->setValue(static_cast<double>(safeGetParameter(index)));
    // Stays -1 when the plug-in has no programs. A negative answer is logged and not stored,
    // because restorePluginState refuses a negative curProg.
    VstInt32 current = -1;
    if (effect->numPrograms >= 1) {
        current = static_cast<VstInt32>(safeDispatch(effGetProgram, 0, 0, nullptr));
        logInfo() << "saving plug's program:" << current;
        if (current < 0)
            logError() << "effGetProgram returned negative?!?!";
        else
            setAttribute("curProg", std::to_string(current));
    }
    const std::string who = getName() + " DorvelVST::preSave()";
    if (effect->flags & effFlagsProgramChunks) {
        logInfo() << "Saving chunks for " << getName();
        try {
            void* data = nullptr;
            // Index 0 asks for the whole bank, 1 would mean the current program. The plug-in hands
            // out a pointer to its own memory, so the bytes are encoded at once and not freed
            // here.
            const VstIntPtr size = safeDispatch(effGetChunk, 0, 0, &data, true);
            // Returning before storeBlob means an empty answer does not replace a blob stored
            // earlier.
            if (size < 1 || data == nullptr) {
                reportProblem("said it supported chunks but has changed its mind and doesn't want to give them");
                return;
            }
            logInfo() << "Dorvel is fetching chunk of size: " << static_cast<int64_t>(size) << " from " << getName();
            CompressedBlob blob;
            if (!encodeState(data, static_cast<size_t>(size), blob, "chunk", who + "1")) return;
            storeBlob(*this, vstChunkBlob, blob);
        } catch (const std::exception&) {
            logError() << getName() << " save chunk crash...";
            return;
        }
    } else if (effect->numPrograms > 0) {
        // Without chunks the state is a parameter bank. The walk changes the selected program, and
        // passing current lets buildParameterBank select it again.
        VSTFxBank bank;
        if (!buildParameterBank(bank, current)) return;
        // The blob holds the bank in the big-endian byte order of an fxb file; restorePluginState
        // hands the decoded bytes to loadFromMemory.
        const std::vector<uint8_t> stored = bank.bigEndianCopy();
        CompressedBlob blob;
        if (stored.empty() || !encodeState(stored.data(), stored.size(), blob, "param-fxb", who + "2")) return;
        storeBlob(*this, vstChunkBlob, blob);
    }
    logInfo() << "DorvelVST::preSave()" << getName() << " out";
}

// Decodes the stored blob and sends it as a chunk or as a parameter bank, then selects the saved
// program and brings the module's parameters in step. It uses up the attributes: they are cleared
// at the end even if decoding failed, so a second call finds no state to apply.
void DorvelVST::restorePluginState() {
    if (effect != nullptr && hasAttribute("VSTChunk")) {
        ScopedLock guard(walkLock);
        const bool chunks = (effect->flags & effFlagsProgramChunks) != 0;
        logInfo() << (chunks ? "Loading chunks for " : "Loading chunks2 for ") << getName() << " by " << vendor;
        const std::string who = getName();
        try {
            const uint64_t start = hostTimeNanos();
            CompressedBlob blob;
            std::vector<uint8_t> data;
            BlobResult result = loadBlob(*this, vstChunkBlob, blob, who);
            // A missing attribute counts as uncompressed, which sends the text down the plain
            // decoding path.
            const bool compressed = hasAttribute("VSTChunkCompressed") && getAttribute("VSTChunkCompressed") == "yes";
            if (result == BlobResult::Ok) {
                if (compressed) {
                    result = decodeBlob(blob, data, who);
                } else {
                    result = decodePlainBlob(blob.text, blob.checksum, data, who);
                    // decodePlainBlob is not given the expected size, so the comparison with the
                    // stored size is made here. A mismatch keeps the data from the plug-in.
                    if (result == BlobResult::Ok && data.size() != blob.uncompressedSize) {
                        logError() << getName() << " has different chunk size between save and load";
                        result = BlobResult::SizeMismatch;
                    }
                }
            }
            if (result == BlobResult::ChecksumMismatch) logError() << getName() << " has a chunk checksum failure";
            if (result == BlobResult::Ok) {
                const char* which = compressed ? " loaded chunks uncompressed:" : " loaded chunks:";
                const char* saved = compressed ? " saved chunks uncompressed:" : " saved chunks:";
                // The estimate follows from base64, where 4 characters carry 3 bytes: 4000
                // characters give 3000, plus 10 spare.
                logInfo() << "Decoded " << typeName << "'s chunks in " << secondsSince(start) << " seconds"
                          << " (estimate:" << blob.text.size() * 3 / 4 + 10 << which << data.size() << saved
                          << blob.uncompressedSize << " loaded sum:" << blob.checksum << " saved sum:" << blob.checksum
                          << ")";
                // The plug-in's present flag decides how the bytes are read, so it has to match
                // the form used when saving.
                if (chunks) {
                    const VstIntPtr answer = safeDispatch(effSetChunk, 0, static_cast<VstIntPtr>(data.size()), data.data(),
                                                          compressed);
                    logInfo() << (compressed ? "Have sent chunks2 to " : "Have sent chunks to ") << getName()
                              << " with result:" << static_cast<int64_t>(answer);
                    refreshAllParameters();
                    // Takes over the decoded bytes beyond this method. It has to follow the
                    // dispatch, as data must not be read after the move.
                    decodedState = std::move(data);
                } else {
                    VSTFxBank bank;
                    // Bytes that do not parse as a bank are dropped, and the plug-in keeps its
                    // values.
                    if (bank.loadFromMemory(data.data(), data.size())) applyParameterBank(bank);
                }
            }
        } catch (const std::exception&) {
            logError() << getName() << " load chunk crash...";
        }
    } else if (effect != nullptr && (effect->flags & effFlagsProgramChunks)) {
        logInfo() << "Loading chunks for " << getName() << " by " << vendor;
        logError() << getName() << " VSTChunk member not found in file!!";
    }
    if (effect != nullptr) {
        checkPrograms(true);
        // Comes after the state is applied, because applyParameterBank ends on the last program it
        // visited. The choice goes through the preset parameter rather than a direct
        // effSetProgram.
        if (hasFlags(flagPresets) && hasAttribute("curProg")) {
            // strtol gives 0 for text without a leading number, which then selects program 0.
            const long program = std::strtol(getAttribute("curProg").c_str(), nullptr, 10);
            if (program < 0) {
                logError() << "cprog is negative?!?!?!?!";
            } else if (Parameter* preset = getParameter(idPresetNumber)) {
                logInfo() << "setting plug to program:" << program;
                preset->setValue(static_cast<int32_t>(program));
                fireParameterUpdate(preset, true);
            }
        }
        // The plug-in's loaded values go along the links now, before the first block: an export
        // makes no idle call, and a layout whose values travel as module parameters has had no
        // refresh yet. The GUI tick's refresh below then finds them in step.
        refreshAllParameters();
        displayRefreshPending.store(true);
    }
    // The applied state goes; the plug-in's own id stays, so the next save keeps it and the load
    // after that asks for the same plug-in (a shell's sub-plug-in).
    const auto id = attributes.find("uniqueID");
    // The id is copied before the clear, which invalidates the iterator. A missing or empty id is
    // not put back.
    const std::string keptId = id != attributes.end() ? id->second : std::string();
    attributes.clear();
    if (!keptId.empty()) attributes["uniqueID"] = keptId;
}

// ---------------------------------------------------------------------------------------------
// Program and bank files

void DorvelVST::loadFx(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if (extension != "fxp" && extension != "fxb") return;
    std::string native;
    toNativeString(path, native);
    VSTFxBank image(native);
    const bool isBank = extension == "fxb";
    if (!image.hasImage()) {
        if (isBank) showError("Bank could not be loaded!");
        return;
    }
    if (effect == nullptr) return;
    // Values and chunks have meaning just for the plug-in that wrote them, so a differing id stops
    // the load before anything is sent.
    if (image.readInt(VSTFxBank::offFxID) != effect->uniqueID) {
        showError(isBank ? "This bank is not made for this plugin!" : "This program is not made for this plugin!");
        return;
    }
    const VstInt32 magic = image.fxMagic();
    ScopedLock guard(walkLock);
    if (isBank && magic == VSTFxBank::bankMagic) {
        // Read before the bank is applied, since that walk moves the selection; the dispatch after
        // it selects this program again.
        const VstIntPtr current = safeDispatch(effGetProgram, 0, 0, nullptr);
        applyParameterBank(image);
        safeDispatch(effSetProgram, 0, current, nullptr);
        if (Parameter* preset = getParameter(idPresetNumber)) {
            // Program numbers start at 0, so a bank of 16 gives a maximum of 15. A count of 0 or
            // less is treated as 1 and gives 0.
            preset->setHardMax(static_cast<double>(std::max(image.readInt(VSTFxBank::offCount), 1) - 1));
            if (!programParameterListed) setPresetListed(true);
            preset->setValue(static_cast<int32_t>(current));
            // forceProgramChange is a one-time request: it is acted on here and then reset, so the
            // next bank load does not repeat it.
            if (forceProgramChange) {
                checkPrograms(true);
                fireParameterUpdate(preset, true);
            }
            forceProgramChange = false;
        }
        refreshAllParameters();
        return;
    }
    size_t length = 0;
    const uint8_t* chunkBytes = image.chunkData(length);
    if (isBank && magic == VSTFxBank::bankChunkMagic) {
        if (effect->flags & effFlagsProgramChunks) {
            // Index 0 replaces the whole bank. The chunk bytes lie inside image, which lives until
            // this method returns, and the cast is there because the dispatch takes a non-const
            // pointer.
            safeDispatch(effSetChunk, 0, static_cast<VstIntPtr>(length), const_cast<uint8_t*>(chunkBytes));
            if (forceProgramChange) checkPrograms(true);
            forceProgramChange = false;
            refreshAllParameters();
        } else {
            showError("The plugin can't handle that type of chunk banks!");
            if (programParameterListed) setPresetListed(false);
        }
        return;
    }
    // From here the magic number alone decides: a program stored under an fxb name is still loaded
    // as a program, while a bank stored under an fxp name matches neither test below and changes
    // nothing.
    char name[VSTFxBank::nameLength] = {};
    const std::string text = image.readName(VSTFxBank::offName);
    std::memcpy(name, text.data(), std::min(text.size(), sizeof(name) - 1));
    if (magic == VSTFxBank::programChunkMagic) {
        if ((effect->flags & effFlagsProgramChunks) == 0) {
            showError("The plugin can't handle that type of chunk programs!");
            return;
        }
        // Index 1 replaces just the current program. The name is set afterwards, so the one in the
        // file header is the last to be applied.
        safeDispatch(effSetChunk, 1, static_cast<VstIntPtr>(length), const_cast<uint8_t*>(chunkBytes));
        safeDispatch(effSetProgramName, 0, 0, name);
        refreshAllParameters();
        return;
    }
    if (magic == VSTFxBank::programMagic) {
        safeDispatch(effSetProgramName, 0, 0, name);
        // Sends as many values as both sides have. With 8 in the file and 10 in the plug-in,
        // parameters 8 and 9 keep their values, unlike in a bank load, which sets missing ones to
        // 0.
        const VstInt32 values = std::min(image.readInt(VSTFxBank::offCount), parameterCount);
        for (VstInt32 i = 0; i < values; ++i) {
            safeSetParameter(i, image.readFloat(VSTFxBank::programHeaderSize + 4 * size_t(i)));
            refreshParameter(i);
        }
    }
}

// Builds one of four images, chunk or plain values for a bank or a program, and then shares the
// steps for name, id and writing. Other extensions are ignored.
void DorvelVST::saveFx(const std::string& path) {
    const std::string extension = lowerExtension(path);
    if ((extension != "fxp" && extension != "fxb") || effect == nullptr) return;
    const bool isBank = extension == "fxb";
    const bool chunks = (effect->flags & effFlagsProgramChunks) != 0;
    ScopedLock guard(walkLock);
    VSTFxBank image;
    if (chunks) {
        void* data = nullptr;
        // The same index convention as in loadFx: 0 for the bank, 1 for the current program.
        const VstIntPtr size = safeDispatch(effGetChunk, isBank ? 0 : 1, 0, &data);
        logInfo() << "saveFx() " << getName() << "effGetChunk returned:" << static_cast<int64_t>(size);
        const size_t header = isBank ? VSTFxBank::bankChunkHeaderSize : VSTFxBank::programChunkHeaderSize;
        // The header is subtracted from the limit instead of being added to size, so a huge size
        // cannot overflow the comparison.
        if (size <= 0 || data == nullptr || static_cast<uint64_t>(size) > VSTFxBank::maxImageSize - header) {
            showError(isBank ? "Bank saver could not allocate memory!" : "Program could not be saved!");
            return;
        }
        if (!image.createImage(0, 0, true)) {
            showError(isBank ? "Bank saver could not allocate memory!" : "Program could not be saved!");
            return;
        }
        std::vector<uint8_t>& bytes = image.bytes();
        try {
            // Resizes the image to header plus chunk and zeroes all of it, so the header fields
            // have to be written after this line.
            bytes.assign(header + static_cast<size_t>(size), 0);
        } catch (const std::bad_alloc&) {
            showError(isBank ? "Bank saver could not allocate memory!" : "Program could not be saved!");
            return;
        }
        image.writeInt(0, VSTFxBank::chunkMagic);
        // The size field leaves out the magic and itself, 4 bytes each. A header of h bytes with a
        // chunk of 1000 gives h + 992.
        image.writeInt(VSTFxBank::offByteSize, static_cast<VstInt32>(bytes.size() - 8));
        image.writeInt(VSTFxBank::offFxMagic, isBank ? VSTFxBank::bankChunkMagic : VSTFxBank::programChunkMagic);
        image.writeInt(VSTFxBank::offVersion, 1);
        image.writeInt(VSTFxBank::offCount, 1);
        // The chunk length fills the last four bytes of the header, directly before the chunk.
        image.writeInt(header - 4, static_cast<VstInt32>(size));
        std::memcpy(bytes.data() + header, data, static_cast<size_t>(size));
    } else if (isBank) {
        const VstIntPtr current = safeDispatch(effGetProgram, 0, 0, nullptr);
        // Also writes the program names and selects current again, so the shared steps below add a
        // name for single programs alone.
        if (!buildParameterBank(image, static_cast<VstInt32>(current))) {
            showError("Bank saver could not allocate memory!");
            return;
        }
    } else {
        if (!image.createImage(1, std::max(parameterCount, 0), true)) {
            showError("Program could not be saved!");
            return;
        }
        for (VstInt32 i = 0; i < parameterCount; ++i)
            image.writeFloat(VSTFxBank::programHeaderSize + 4 * size_t(i), safeGetParameter(i));
    }
    if (!isBank) {
        char name[128] = {};
        safeDispatch(effGetProgramName, 0, 0, name);
        name[sizeof(name) - 1] = 0;
        image.writeName(VSTFxBank::offName, name);
    }
    // Needed most by the chunk images, whose headers were zeroed above: loadFx compares this id
    // and turns away a file where it differs.
    image.writeInt(VSTFxBank::offFxID, effect->uniqueID);
    image.writeInt(VSTFxBank::offFxVersion, effect->version);
    // Converts to the big-endian order of the file format. An empty copy makes writeFile return
    // false and so ends in the same message.
    if (!writeFile(path, image.bigEndianCopy()))
        showError(isBank ? "Bank could not be saved!" : "Program could not be saved!");
}

// ---------------------------------------------------------------------------------------------
// Commands

std::vector<HostedPluginDorvel::PluginCommand> DorvelVST::pluginCommands() const {
    // Bank and patch entries share one module command for loading and one for saving, because the
    // file extension tells them apart. A path ending in fxp given to bank_load is thus loaded as a
    // patch.
    return {{"bank_load", "Load a VST Bank (fxb) file:\n [string]", loadCommand},
            {"patch_load", "Load a VST Patch (fxp) file:\n [string]", loadCommand},
            {"patch_save", "Save a VST Patch (fxp) file (complete path):\n [string]", saveCommand},
            {"bank_save", "Save a VST Bank (fxb) file (complete path):\n [string]", saveCommand}};
}

// Compares the text of the command, not the pointer. Whatever is not loadCommand is treated as a
// save, so a further kind of command in the table would need its own branch here.
void DorvelVST::runPluginCommand(const PluginCommand& command, const std::string& argument) {
    if (std::strcmp(command.moduleCommand, loadCommand) == 0)
        loadFx(argument);
    else
        saveFx(argument);
}

// The base class sees every command first, and its answer is returned for those not named here.
bool DorvelVST::handleCommand(const std::string& command, const std::string& argument) {
    const bool handled = HostedPluginDorvel::handleCommand(command, argument);
    if (command == vst2detail::parameterListCommand) {
        long first = 0;
        long count = 0;
        // Expects two integers, so "0 16" gives first 0 and count 16. Other text applies nothing,
        // yet the command still counts as handled.
        if (std::sscanf(argument.c_str(), "%ld %ld", &first, &count) == 2) applyParameterList(first, count);
        return true;
    }
    // Reported as handled whatever the base class answered, with no further action here.
    if (command == "DOR_syncable_state_change") return true;
    return handled;
}

}  // namespace quorel
