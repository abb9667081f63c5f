/*
 * Loads one plug-in file, questions it through its dispatcher and turns the answers into scan
 * records. probeContained forks a child that runs probeInProcess, which wraps probePlugin and
 * turns exceptions into failure values. The child sends its outcome as tagged text lines through a
 * pipe; the parent collects them until the pipe ends or the deadline passes, then rebuilds the
 * outcome. A closing "D" line marks the outcome as complete, and without it the parent drops the
 * records and reports why the child ended. When no pipe or child can be made, the probe runs in
 * the host's own process.
 */
#include "hosting/vst2/VSTProbe.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "hosting/vst2/DorvelVST.h"
#include "hosting/vst2/VSTDLLCache.h"
#include "platform/vst2/PluginBundle.h"

namespace quorel {

namespace {

constexpr const char* extension = ".so";

void info(ProbeOutcome& outcome, const std::string& text) { outcome.log.push_back({false, text}); }

// A plug-in's text: at most the buffer, always terminated.
std::string askText(AEffect* effect, VstInt32 opcode) {
    // Zeroed beforehand, so a plug-in that ignores the opcode yields an empty text.
    char buffer[512] = {};
    effect->dispatcher(effect, opcode, 0, 0, buffer, 0.0f);
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

// Reusable argument for the offers. The record starts zeroed and set changes just its type and
// channel count, so the rest stays zero.
struct Arrangement {
    VstSpeakerArrangement record{};
    void set(VstInt32 type, VstInt32 channels) {
        record.type = type;
        record.numChannels = channels;
    }
};

// Offers the speaker arrangements of the scan and returns the accepted (inputs, outputs) pairs.
std::vector<std::pair<int32_t, int32_t>> acceptedPairs(AEffect* effect) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    Arrangement in;
    Arrangement out;
    // Only a return value of exactly 1 counts as acceptance. The two records are shared by all
    // offers and overwritten each time.
    auto offer = [&](VstInt32 inType, VstInt32 inChannels, VstInt32 outType, VstInt32 outChannels) {
        in.set(inType, inChannels);
        out.set(outType, outChannels);
        return effect->dispatcher(effect, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&in.record),
                                  &out.record, 0.0f) == 1;
    };
    auto pair = [&](int32_t inputs, int32_t outputs) { pairs.emplace_back(inputs, outputs); };
    // Read once before the first offer, so the loops keep their bound even if an offer makes the
    // plug-in change its channel count.
    const VstInt32 outputs = effect->numOutputs;
    if (effect->numInputs != 0) {
        if (offer(kSpeakerArrMono, 1, kSpeakerArrMono, 1)) pair(1, 1);
        if (offer(kSpeakerArrMono, 1, kSpeakerArrStereo, 2)) pair(1, 2);
        // For 6 and 8 channels the surround type is offered first, and the stereo type with that
        // many channels follows only if the first is refused. Either way the pair is recorded
        // once.
        if (offer(kSpeakerArrMono, 1, kSpeakerArr51, 6) || offer(kSpeakerArrMono, 1, kSpeakerArrStereo, 6)) pair(1, 6);
        if (offer(kSpeakerArrMono, 1, kSpeakerArr71Music, 8) || offer(kSpeakerArrMono, 1, kSpeakerArrStereo, 8))
            pair(1, 8);
        if (offer(kSpeakerArrStereo, 2, kSpeakerArr51, 6) || offer(kSpeakerArrStereo, 2, kSpeakerArrStereo, 6))
            pair(2, 6);
        if (offer(kSpeakerArrStereo, 2, kSpeakerArr71Music, 8) || offer(kSpeakerArrStereo, 2, kSpeakerArrStereo, 8))
            pair(2, 8);
        // Equal even widths up to the plug-in's output count: with 6 outputs the offers are 2, 4
        // and 6 channels.
        for (int32_t n = 2; n <= outputs; n += 2) {
            const bool accepted = n == 6 ? offer(kSpeakerArr51, 6, kSpeakerArr51, 6) ||
                                               offer(kSpeakerArrStereo, 6, kSpeakerArrStereo, 6)
                                         : offer(kSpeakerArrStereo, n, kSpeakerArrStereo, n);
            if (accepted) pair(n, n);
        }
    } else {
        if (offer(kSpeakerArrEmpty, 0, kSpeakerArrMono, 1)) pair(0, 1);
        for (int32_t n = 2; n <= outputs; n += 2) {
            const bool accepted = n == 6 ? offer(kSpeakerArrEmpty, 0, kSpeakerArr51, 6) ||
                                               offer(kSpeakerArrEmpty, 0, kSpeakerArrStereo, 6)
                                         : offer(kSpeakerArrEmpty, 0, kSpeakerArrStereo, n);
            if (accepted) pair(0, n);
        }
    }
    // A single accepted pair offers no choice, so it is dropped and the plug-in gets just its
    // plain record.
    if (pairs.size() == 1) pairs.clear();
    return pairs;
}

// Decides whether the arrangements may be offered. The exclusions come first and win over the
// version test, so an excluded plug-in is skipped even at version 2400 or above. upperVendor must
// already be in upper case, as the comparisons are exact.
bool tryArrangements(const std::string& upperVendor, int32_t uniqueId, VstInt32 vendorVersion, VstInt32 vstVersion,
                     ProbeOutcome& outcome) {
    const char* memoryIssues = "skipping new world record of memory issues on effSetSpeakerArrangement!";
    bool yes = false;
    if (upperVendor == "INA-GRM" && vendorVersion <= 198148) {
        info(outcome, memoryIssues);
    } else if (upperVendor == "FLUX:: / IRCAM" && vendorVersion <= 2999) {
        info(outcome, memoryIssues);
    } else if (uniqueId == fourCharCode('p', 'l', 'a', 'y') || uniqueId == fourCharCode('v', 's', 'e', 'p')) {
        info(outcome, "effSetSpeakerArrangement returns OK but crashes when processing, investigate!");
    } else if (uniqueId == fourCharCode('A', 'V', 'r', '5') || vstVersion >= 2400) {
        info(outcome, "VSTVersion >= 2400, trying to use effSetSpeakerArrangement");
        yes = true;
    }
    if (!yes) info(outcome, "Not trying effSetSpeakerArrangement VSTVersion: " + std::to_string(vstVersion));
    return yes;
}

// What differs between the sub-plug-ins of one shell. Vendor, product and flags are taken from the
// file as a whole and shared by its records.
struct Entry {
    std::string name;
    std::string idText;
};

}  // namespace

// Needed only for an entry found under the name "main", which an ordinary program or library may
// export too.
bool identifiesAsVST2(AEffect* effect) {
    if (effect->dispatcher(effect, effIdentify, 0, 0, nullptr, 0.0f) == kEffectIdentify) return true;
    // Linux plug-ins export their 2.4 entry as "main" and need not know the old identification.
    return effect->dispatcher(effect, effGetVstVersion, 0, 0, nullptr, 0.0f) >= kVstVersion;
}

// Cuts the folders and the last extension: "/a/Synth.v2.so" gives "Synth.v2". A dot at the very
// start is kept, so ".so" stays as it is.
std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = last.rfind('.');
    if (dot != std::string::npos && dot > 0) last.erase(dot);
    return last;
}

// Path of the folders between the plug-in folder and the file: "/usr/lib/vst/Synths/Big/x.so"
// below "/usr/lib/vst/" gives "Synths/Big". The result is empty for a file directly in the folder
// or outside it. The test for a slash after the prefix keeps "/usr/lib/vst2/x.so" from counting as
// below "/usr/lib/vst".
std::string subFolderOf(const std::string& path, const std::string& pluginFolder) {
    std::string folder = pluginFolder;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || folder.empty() || path.compare(0, folder.size(), folder) != 0 ||
        path.size() <= folder.size() || path[folder.size()] != '/')
        return std::string();
    if (slash <= folder.size()) return std::string();
    return path.substr(folder.size() + 1, slash - folder.size() - 1);
}

// Reads the id as four characters, highest byte first, with "_" for unprintable ones: 0x41423100
// gives "AB1_". Different ids can share a text, so it can't replace the numeric type id.
std::string idTextOf(int32_t uniqueId) {
    std::string text(4, '_');
    const auto value = static_cast<uint32_t>(uniqueId);
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<unsigned char>((value >> (24 - 8 * i)) & 0xff);
        if (std::isprint(byte)) text[static_cast<size_t>(i)] = static_cast<char>(byte);
    }
    return text;
}

// Appends to outcome and throws VSTLoadingException when the plug-in throws while being entered,
// questioned or closed. A file that turns out not to be a VST2 plug-in just returns without
// records, which is no failure.
void probePlugin(const std::string& path, const std::string& pluginFolder, ProbeOutcome& outcome) {
    DorvelVST::setLoadingPlugin(0, path);
    std::printf("%s", path.c_str());
    // Ends the printed line on each way out, including exceptions. The flush matters in the
    // probing child, which leaves through _exit and would otherwise lose buffered output.
    struct LineEnd {
        ~LineEnd() {
            std::printf("\n");
            std::fflush(stdout);
        }
    } lineEnd;
    const size_t suffix = std::strlen(extension);
    if (path.size() <= suffix || path.compare(path.size() - suffix, suffix, extension) != 0) return;
    VSTDLLCache* cache = VSTDLLCache::instance();
    PluginBundle* bundle = cache->acquire(path);
    if (bundle == nullptr) return;
    if (!bundle->loadExecutable()) {
        // From a successful acquire onwards, each return has to give the bundle back first.
        cache->release(path);
        return;
    }
    // Remembers which name the entry was found under, since one found as "main" must also pass
    // identifiesAsVST2 below.
    bool entry24 = true;
    auto entry = reinterpret_cast<VstPluginEntry>(bundle->functionPointer("VSTPluginMain"));
    if (entry != nullptr) {
        std::printf(" is a VST 2.4 ");
    } else {
        entry24 = false;
        entry = reinterpret_cast<VstPluginEntry>(bundle->functionPointer("main"));
    }
    if (entry == nullptr) {
        bundle->unloadExecutable();
        cache->release(path);
        return;
    }
    AEffect* effect = nullptr;
    try {
        effect = entry(&DorvelVST::hostCallback);
    } catch (...) {
        cache->release(path);
        throw VSTLoadingException("caused an error while trying to access its infos ");
    }
    if (effect == nullptr) {
        outcome.log.push_back({true, "pEffect is nullptr"});
        cache->release(path);
        return;
    }
    // The magic is tested before any dispatcher call, because until then nothing shows that the
    // pointer refers to an effect.
    if (effect->magic != kEffectMagic || (!entry24 && !identifiesAsVST2(effect))) {
        cache->release(path);
        return;
    }

    std::map<int64_t, Entry> entries;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::string effectName;
    std::string product;
    std::string vendor;
    VstInt32 flags = 0;
    try {
        // The plug-in is opened before it is questioned, and its flags are read afterwards so that
        // changes made while opening are seen.
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
        flags = effect->flags;
        // Hands over a writable copy, as the dispatcher takes a plain pointer and a string literal
        // must not be modified. Zero and negative answers both count as no.
        auto can = [&](const char* text) {
            char copy[64];
            std::snprintf(copy, sizeof(copy), "%s", text);
            return effect->dispatcher(effect, effCanDo, 0, 0, copy, 0.0f) > 0;
        };
        const bool receiveMIDI = can("receiveVstMidiEvent");
        const bool sendMIDI = can("sendVstMidiEvent");
        const bool sendTime = can("sendVstTimeInfo");
        const bool receiveTime = can("receiveVstTimeInfo");
        effectName = askText(effect, effGetEffectName);
        product = askText(effect, effGetProductString);
        vendor = askText(effect, effGetVendorString);
        const VstIntPtr category = effect->dispatcher(effect, effGetPlugCategory, 0, 0, nullptr, 0.0f);
        if (category == kPlugCategShell) {
            info(outcome, "is a shell plug-in");
            char name[128] = {};
            // The list normally ends with id 0. The cap on calls also stops a shell that keeps
            // returning empty names, since skipping one still counts as a call.
            for (int asked = 0;; ++asked) {
                if (asked == maxShellPlugins) {
                    info(outcome, "shell gave " + std::to_string(maxShellPlugins) +
                                      " sub-plug-ins without ending its list; the rest is left out");
                    break;
                }
                const VstIntPtr id = effect->dispatcher(effect, effShellGetNextPlugin, 0, 0, name, 0.0f);
                name[sizeof(name) - 1] = 0;
                if (id == 0) break;
                if (name[0] == 0) continue;
                // A known id suggests that the shell has started over, so the list ends there and
                // the first name is kept.
                if (entries.count(id) != 0) {
                    info(outcome, "shell repeated sub-plug-in id " + std::to_string(id) + "; its list ends there");
                    break;
                }
                info(outcome, std::string("sub-plug: ") + name);
                entries[id] = {name, idTextOf(static_cast<int32_t>(id))};
            }
        } else {
            const std::string idText = idTextOf(effect->uniqueID);
            const auto vstVersion = static_cast<VstInt32>(effect->dispatcher(effect, effGetVstVersion, 0, 0, nullptr, 0.0f));
            std::string upper = vendor;
            // The cast to unsigned char is required, as toupper is undefined for negative char
            // values.
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const auto vendorVersion =
                static_cast<VstInt32>(effect->dispatcher(effect, effGetVendorVersion, 0, 0, nullptr, 0.0f));
            if (tryArrangements(upper, effect->uniqueID, vendorVersion, vstVersion, outcome))
                pairs = acceptedPairs(effect);
            std::ostringstream line;
            line << "," << std::hex << static_cast<uint32_t>(effect->uniqueID) << std::dec << "," << idText << ","
                 << vendor << "," << effectName << "," << product << "," << effect->numParams << ","
                 << effect->numInputs << "," << effect->numOutputs << "," << ((flags & effFlagsIsSynth) ? 1 : 0)
                 << "," << receiveMIDI << "," << sendMIDI << "," << sendTime << "," << receiveTime << ","
                 << ((flags & effFlagsCanReplacing) ? 1 : 0);
            info(outcome, line.str());
            // The map is keyed by id, so the records of a shell come out in ascending id order,
            // not in the order the shell listed them.
            entries[effect->uniqueID] = {effectName, idText};
        }
    } catch (...) {
        cache->release(path);
        throw VSTLoadingException("caused an error while trying to access its infos ");
    }
    effect->resvd1 = 0;
    try {
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    } catch (...) {
        cache->release(path);
        throw VSTLoadingException("caused an error while unloading ");
    }
    // The effect must not be touched after this. Everything used below was copied into local
    // strings and numbers beforehand.
    cache->release(path);

    for (const auto& [id, found] : entries) {
        VSTPluginRecord record;
        record.dll = path;
        record.fileName = fileNameOf(path);
        // A plug-in without an effect name falls back on its product string. Names from a shell
        // are never empty here.
        record.effName = !found.name.empty() ? found.name : product;
        record.vendor = vendor.empty() ? "Unknown vendor" : vendor;
        record.subFolder = subFolderOf(path, pluginFolder);
        record.typeId = std::to_string(static_cast<int32_t>(id));
        record.uniqueIdText = found.idText;
        record.isSynth = (flags & effFlagsIsSynth) != 0;
        // Without pairs there is one record per id. Otherwise the plain record comes first, with
        // -1 for the default channels, followed by one per pair: id 1234 with (1, 1) and (2, 2)
        // gives "1234", "1234_1_1" and "1234_2_2".
        if (pairs.empty()) {
            outcome.records.push_back(record);
            continue;
        }
        record.hasIOConfig = true;
        record.numInputs = -1;
        record.numOutputs = -1;
        outcome.records.push_back(record);
        for (const auto& [inputs, outputs] : pairs) {
            VSTPluginRecord configuration = record;
            configuration.typeId += "_" + std::to_string(inputs) + "_" + std::to_string(outputs);
            configuration.numInputs = inputs;
            configuration.numOutputs = outputs;
            outcome.records.push_back(configuration);
        }
    }
}

// Lets no exception through. A failed outcome has no records but keeps the log lines gathered
// before the failure.
ProbeOutcome probeInProcess(const std::string& path, const std::string& pluginFolder) {
    ProbeOutcome outcome;
    try {
        probePlugin(path, pluginFolder, outcome);
    } catch (const std::exception& e) {
        outcome.records.clear();
        outcome.failure = ProbeOutcome::Failure::withMessage;
        outcome.message = e.what();
    } catch (...) {
        outcome.records.clear();
        outcome.failure = ProbeOutcome::Failure::unknown;
    }
    return outcome;
}

namespace {

// One line per item through the pipe: a tag, a tab and the text with line breaks blanked.
std::string oneLine(std::string text) {
    // The receiver splits the text at line breaks, so one inside a plug-in's name or message would
    // cut the item in two.
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

std::string serialise(const ProbeOutcome& outcome) {
    std::string out;
    for (const ProbeOutcome::LogLine& line : outcome.log) out += (line.error ? "E\t" : "I\t") + oneLine(line.text) + "\n";
    // No line break is added here, so formatRecordLine has to end its line itself.
    for (const VSTPluginRecord& record : outcome.records) out += "R\t" + formatRecordLine(record);
    if (outcome.failure == ProbeOutcome::Failure::withMessage) out += "X\t" + oneLine(outcome.message) + "\n";
    if (outcome.failure == ProbeOutcome::Failure::unknown) out += "U\t\n";
    // Must stay last: its arrival proves that everything before it was written.
    out += "D\t\n";
    return out;
}

// Returns whether the closing "D" line was seen. Lines without a tag and tab, and unknown tags,
// are skipped, so stray text does not stop the reading.
bool deserialise(const std::string& text, ProbeOutcome& outcome) {
    std::istringstream in(text);
    std::string line;
    bool done = false;
    while (std::getline(in, line)) {
        if (line.size() < 2 || line[1] != '\t') continue;
        const std::string body = line.substr(2);
        switch (line[0]) {
            case 'I': outcome.log.push_back({false, body}); break;
            case 'E': outcome.log.push_back({true, body}); break;
            case 'R': {
                VSTPluginRecord record;
                if (parseRecordLine(body, record)) outcome.records.push_back(record);
                break;
            }
            case 'X':
                outcome.failure = ProbeOutcome::Failure::withMessage;
                outcome.message = body;
                break;
            case 'U': outcome.failure = ProbeOutcome::Failure::unknown; break;
            case 'D': done = true; break;
            default: break;
        }
    }
    return done;
}

// The monotonic clock keeps a change of the system time from moving the probe's deadline.
int64_t nowMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

// A crash or hang of the plug-in stays in the child and reaches the caller as a failure message.
// The call blocks until the child has ended.
ProbeOutcome probeContained(const std::string& path, const std::string& pluginFolder, int timeoutMilliseconds) {
    int fds[2];
    if (pipe(fds) != 0) return probeInProcess(path, pluginFolder);
    // Text still buffered at the fork would be copied into the child and could be printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return probeInProcess(path, pluginFolder);
    }
    if (child == 0) {
        close(fds[0]);
        const std::string text = serialise(probeInProcess(path, pluginFolder));
        size_t written = 0;
        // A pipe may take less than was asked, so writing goes on from where the last call
        // stopped. If it fails, the missing "D" line tells the parent.
        while (written < text.size()) {
            const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);  // no atexit handlers or static destructors of the host in the child
    }
    // As long as the parent held its own writing end, read would never report the end of the data.
    close(fds[1]);
    std::string text;
    const int64_t deadline = nowMilliseconds() + timeoutMilliseconds;
    bool timedOut = false;
    for (;;) {
        // The remaining time is worked out anew each turn, so a child that sends a little at a
        // time can't extend its limit.
        const int64_t left = deadline - nowMilliseconds();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (timedOut) kill(child, SIGKILL);
    int status = 0;
    // Collects the exit status and keeps the ended child from remaining as a zombie; a signal that
    // interrupts the wait just restarts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProbeOutcome outcome;
    const bool complete = deserialise(text, outcome);
    // A complete outcome counts even if the child crashed or had to be stopped after sending it.
    if (complete) return outcome;
    outcome.records.clear();
    outcome.failure = ProbeOutcome::Failure::withMessage;
    // The timeout is tested first because the kill also makes WIFSIGNALED true, and the message
    // would then speak of a crash. A limit of 30000 is reported as 30 seconds.
    if (timedOut)
        outcome.message = "did not answer within " + std::to_string(timeoutMilliseconds / 1000) +
                          " seconds while being probed; it was stopped";
    else if (WIFSIGNALED(status))
        outcome.message = std::string("crashed while being probed (") + strsignal(WTERMSIG(status)) + ")";
    else
        outcome.message = "ended the probing process (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return outcome;
}

}  // namespace quorel
