/*
 * Receives OSC datagrams on a thread of its own and calls the handlers bound to the leaves of an
 * address tree, which mirrors the modules and their parameters and also holds listeners' own
 * addresses. handleDatagram keeps treeLock for a whole datagram; code that changes the tree takes
 * the same lock through TreeGuard, which lets a change made from inside a handler go ahead. Such a
 * change also blanks the calls still waiting for what it removes. Two maps tie module uids to
 * containers, and two more remember the names that needed a suffix; they must change together with
 * the tree. Windows hear of module and parameter changes through tellWindows.
 */
#include "osc/OSCServer.h"

#include <arpa/inet.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "base/PluginLog.h"
#include "base/ServiceHooks.h"
#include "core/Dorvel.h"
#include "core/DorvelContext.h"
#include "core/DorvelGroup.h"
#include "core/HeldValueLog.h"
#include "core/NameChangeBroadcaster.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/ParameterSource.h"
#include "core/Preferences.h"
#include "engine/DorvelInstance.h"
#include "engine/HostGUITimerInterface.h"
#include "engine/MainDispatchQueue.h"
#include "osc/OSCClient.h"
#include "osc/OSCMonitor.h"

namespace quorel {

namespace {

// Set on the receive thread while it runs handlers with the tree lock held: a tree change that
// a handler's work leads to then goes ahead under the lock already held instead of waiting on it.
thread_local bool holdingTreeLock = false;

// Takes the tree lock for a scope unless this thread already runs handlers under it. The choice is
// made once, in the constructor, so the destructor unlocks exactly when the constructor locked.
// The flag is per thread: another thread still waits while the receive thread dispatches.
class TreeGuard {
public:
    explicit TreeGuard(MutexOLD& lock) : lock(lock), taken(!holdingTreeLock) {
        if (taken) lock.lock();
    }
    ~TreeGuard() {
        if (taken) lock.unlock();
    }

private:
    MutexOLD& lock;
    bool taken;
};

// Two values no further apart than this count as equal, so a repeated message neither sets the
// parameter nor fires an update. It serves decibels and plain numbers alike.
constexpr double valueEpsilon = 0.00001;

// Receive thread only, begun afresh before it starts. What senders named beyond a parameter's
// range is told once per parameter while it runs.
HeldValueLog& heldValues() {
    static HeldValueLog log("OSC");
    return log;
}

// Sets a gain parameter (curves 4 and 5) from a value in decibels; false when nothing changed.
bool setDecibels(Parameter* parameter, ParameterSource* owner, double decibels, double floor) {
    // The parameter stores a linear factor, so the current value is turned into decibels for the
    // comparison: a factor of 1.0 is 0 dB. Zero has no logarithm and counts as -9999 dB. In the
    // other direction -6 dB becomes 10^(-6 * 0.05), about 0.501.
    double current = 0.0;
    parameter->getValue(current);
    double currentDecibels = current > 0.0 ? 20.0 * std::log10(current) : -9999.0;
    if (std::fabs(currentDecibels - decibels) <= valueEpsilon) return false;
    if (decibels < floor) {
        owner->setParameterValue(parameter, 0.0f);
        return true;
    }
    // Beyond the range, as a file's value: held to it, with the line.
    double factor = std::pow(10.0, decibels * 0.05);
    heldValues().hold(*parameter, factor);
    owner->setParameterValue(parameter, factor);
    return true;
}

// A NaN fails both comparisons and so counts as outside the range.
bool inUserRange(Parameter* parameter, double value) {
    return value >= parameter->getUserMin() && value <= parameter->getUserMax();
}

// Gives an empty text for a null sender, so the monitor line then begins with the address. The
// buffer is sized for the longest dotted IPv4 text with its NUL.
std::string senderText(const sockaddr_in* sender) {
    if (sender == nullptr) return {};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &sender->sin_addr, text, sizeof text);
    return std::string(text) + " : ";
}

// The monitor line of a message handled by a parameter or media pool leaf.
void logIncomingOSC(const char* address, const sockaddr_in* sender, const OSCInArgument* argument, bool noArguments,
                    bool typeError) {
    // Asked first, so that no text is put together while monitoring is off.
    OSCMonitor* monitor = OSCMonitor::ifMonitoring();
    if (monitor == nullptr) return;
    std::string line = senderText(sender) + address;
    if (argument != nullptr) appendOSCArgumentText(line, *argument);
    if (noArguments)
        line += " no args?!";
    else if (typeError)
        line += " argument type error!";
    monitor->addIncoming(line);
}

// A number for a parameter outside the gain curves: inside the user range, and different from
// the current value unless the parameter takes every value it is sent. Beyond the hard range (or
// between two entries of a choice) it is held as a file's value is, with the line, and then set;
// inside the hard range but outside the user range, or no number a range holds, the value stays,
// with the line.
template <typename T>
bool setNumber(Parameter* parameter, ParameterSource* owner, T value) {
    double number = double(value);
    // Must come before the user-range test: a held value is set even if it lies outside the user
    // range, while a value that was not held has to pass that test. With a hard range of 0 to 20
    // and a user range of 0 to 10, a 12 is reported and the old value stays, whereas a 25 is held
    // and set.
    const bool held = heldValues().hold(*parameter, number);
    if (!held && !inUserRange(parameter, number)) {
        std::string kept;
        parameter->getValueText(kept);
        const std::string was = "value " + HeldValueLog::numberText(number);
        heldValues().keep(*parameter,
                          !std::isfinite(number) ? was + " is no finite number"
                                                 : was + " lies outside its user range " +
                                                       HeldValueLog::numberText(parameter->getUserMin()) + " to " +
                                                       HeldValueLog::numberText(parameter->getUserMax()),
                          kept);
        return false;
    }
    double current = 0.0;
    parameter->getValue(current);
    // A strict bool skips this test, so sending it the value it already has still sets it and
    // fires an update.
    if (!parameter->isStrictBool() && std::fabs(current - number) <= valueEpsilon) return false;
    // `number` carries the held value and is a double. A value that was not held goes out in its
    // own type T, so the overload for an int32_t or a float is the one chosen.
    if (held)
        owner->setParameterValue(parameter, number);
    else
        owner->setParameterValue(parameter, value);
    return true;
}

// This thread walks the links as every thread but the instance's does: only while no link edit
// is under way. Unlike the audio thread it may wait for one to end (microseconds), and it makes
// its OSC sends itself.
template <typename Walk>
void walkWhenAdmitted(Walk walk) {
    // Each round asks for a fresh admission. The object lives until the end of the loop body, so
    // it still stands while `walk` runs; a refused round gives up the processor and tries again.
    for (;;) {
        const ParameterSource::ForeignWalk admission(ParameterSource::ForeignWalk::makesCallsOut);
        if (admission.admitted()) {
            walk();
            return;
        }
        sched_yield();
    }
}

// A free text (a path, a text field), set as any text is: when it differs from the parameter's.
void setFreeText(Parameter* parameter, ParameterSource* owner, const std::string& text) {
    // An equal text ends here, which also keeps the module from doing its work on a change, such
    // as loading a file, a second time.
    if (text == parameter->getStringValue()) return;
    owner->setParameterValue(parameter, text);
    owner->fireParameterUpdateWithoutEcho(parameter);
}

bool isFreeText(const Parameter& parameter) {
    return parameter.getType() == Parameter::typeText && !parameter.isChoice();
}

// Whether MODULE, of that uid, is still in GROUP, at any depth.
bool inPatch(const DorvelGroup* group, const Dorvel* module, const std::string& uid) {
    // Compares `module` as a bare address and never reads through it, so it may point at a module
    // that is already gone. The uid is compared as well: another module that was later made at the
    // same address does not match. A member that is no group casts to null, which ends the
    // recursion on that branch.
    if (group == nullptr) return false;
    for (const auto& [key, member] : group->getMembers()) {
        if (member == module && key == uid) return true;
        if (inPatch(dynamic_cast<const DorvelGroup*>(member), module, uid)) return true;
    }
    return false;
}

// The instance's thread: the module is looked for again, since it may have gone since the text
// came; then the text is set as the receive thread would have set it. The registry names one
// module a uid; a second copy of a layout in another instance has the same uids, so a module the
// registry does not name is looked for in its instance's patch.
void setHandedOverText(DorvelContext* instance, Dorvel* module, const std::string& uid, int32_t id,
                       const std::string& text) {
    // Until `live` is true the pointer may only be compared, never used. The parameter is looked
    // up again by its id, because only the module's presence has been established here, and a null
    // result drops the text silently.
    bool live = Dorvel::findByUID(uid) == module;
    if (!live)
        if (auto* engine = dynamic_cast<DorvelInstance*>(instance)) live = inPatch(engine->getRootGroup(), module, uid);
    if (!live) return;
    if (Parameter* parameter = module->getParameter(id)) setFreeText(parameter, module, text);
}

// A free text's string is no number one thread may write while another reads it, and what the
// module does on a change (loading a file) is work for the instance's thread: the receive thread
// holds the text as it holds any and hands it, with the module, its uid and the parameter's id,
// to the instance's next turn. A parameter of no instance with a turn is set here, as before.
void setOrHandOverFreeText(Parameter* parameter, ParameterSource* owner, const std::string& received) {
    // A copy, because hold may change the text to what the parameter can take.
    std::string text = received;
    heldValues().hold(*parameter, text);
    Dorvel* module = parameter->getModule();
    // Stays null when the parameter has no module or when its owner is something other than that
    // module. Such a text is set on this thread below.
    DorvelContext* instance =
        module != nullptr && static_cast<ParameterSource*>(module) == owner ? module->getContext() : nullptr;
    // Everything is captured by value, the uid included: when the turn comes, the module may be
    // gone and could no longer be asked for it.
    const auto later = [instance, module, uid = module != nullptr ? module->getUID() : std::string(),
                        id = parameter->getId(), text] { setHandedOverText(instance, module, uid, id, text); };
    // False means that the instance did not take the work, so it is done here under a link
    // admission.
    if (instance != nullptr && instance->handOver(later)) return;
    walkWhenAdmitted([&] { setFreeText(parameter, owner, text); });
}

// The message's value set and carried along the links.
void applyOSCArgument(Parameter* parameter, ParameterSource* owner, const OSCInArgument& argument) {
    // For curves 4 and 5 a number is read as decibels, otherwise as the parameter's own value.
    // `set` records whether anything was written, since the update at the end must not fire for a
    // message that changed nothing.
    bool gain = parameter->getCurve() == 4 || parameter->getCurve() == 5;
    bool set = false;
    switch (argument.type) {
        case OSCInArgument::typeString:
            // A choice is matched by its exact text. The first equal entry decides, and a text
            // that names no entry leaves the parameter as it is.
            if (parameter->isChoice()) {
                const std::vector<std::string>& choices = parameter->getChoices();
                int32_t current = 0;
                parameter->getValue(current);
                for (size_t i = 0; i < choices.size(); ++i)
                    if (choices[i] == argument.stringValue) {
                        if (int32_t(i) != current) {
                            owner->setParameterValue(parameter, int32_t(i));
                            set = true;
                        }
                        break;
                    }
            } else if (argument.stringValue != parameter->getStringValue()) {
                // A number parameter's text (a free text's goes to setOrHandOverFreeText).
                std::string text = argument.stringValue;
                heldValues().hold(*parameter, text);
                owner->setParameterValue(parameter, text);
                set = true;
            }
            break;
        case OSCInArgument::typeFloat: {
            OSCServer* server = OSCServer::existingInstance();
            // Normalizing concerns floats only; an integer message is read as a plain value or as
            // decibels even while it is on. It also comes before the gain case, so a normalized
            // float is not read as decibels. There is no comparison with the current value on this
            // path: each mapped value is set.
            if (server != nullptr && server->isNormalizeIn()) {
                double mapped = 0.0;
                if (parameter->fromNormalized(mapped, argument.floatValue)) {
                    heldValues().hold(*parameter, mapped);
                    owner->setParameterValue(parameter, mapped);
                    set = true;
                }
            } else if (gain) {
                set = setDecibels(parameter, owner, argument.floatValue, -9999.0);
            } else {
                set = setNumber(parameter, owner, argument.floatValue);
            }
            break;
        }
        default:
            if (gain)
                set = setDecibels(parameter, owner, argument.intValue, -9999.5);  // -10000 and below: silence
            else
                set = setNumber(parameter, owner, argument.intValue);
            break;
    }
    if (set) owner->fireParameterUpdateWithoutEcho(parameter);
}

void parameterHandler(const char* address, void* userData, size_t length, const uint8_t* block, OSCTimeTag,
                      const sockaddr_in* sender) {
    // The pointer is the one addParameter bound to the leaf, so a parameter has to leave the tree
    // before it is destroyed. Only the first argument counts; further ones are ignored.
    auto* parameter = static_cast<Parameter*>(userData);
    ParameterSource* owner = parameter->getOwner();
    OSCInArgument argument;
    if (!parseFirstOSCArgument(block, length, argument)) {
        logIncomingOSC(address, sender, nullptr, true, false);
        return;
    }
    // Logged before the value is applied, so the monitor shows the message as it was sent, even
    // when the value is then held, kept out or equal to the current one.
    logIncomingOSC(address, sender, &argument, false, false);
    if (owner == nullptr) return;
    if (argument.type == OSCInArgument::typeString && isFreeText(*parameter))
        setOrHandOverFreeText(parameter, owner, argument.stringValue);
    else
        walkWhenAdmitted([&] { applyOSCArgument(parameter, owner, argument); });
}

void listenerHandler(const char* address, void* userData, size_t length, const uint8_t* block, OSCTimeTag,
                     const sockaddr_in* sender) {
    // Decodes the whole block, unlike the parameter handler, since a command may take several
    // arguments. A message without arguments still reaches the callback, with an empty list.
    std::vector<OSCInArgument> arguments = parseOSCArguments(block, length);
    if (OSCMonitor* monitor = OSCMonitor::ifMonitoring()) {
        std::string line = senderText(sender) + address;
        for (const OSCInArgument& argument : arguments) appendOSCArgumentText(line, argument);
        monitor->addIncoming(line);
    }
    // A command may move parameters along their links: the same admission as a value's.
    walkWhenAdmitted([&] { static_cast<OSCCallback*>(userData)->executeCommand(address, arguments); });
}

// The pool changes only on the main thread: the request travels through the dispatch queue.
// The address is the pattern as sent, so the kind comes with the leaf's handler.
template <int32_t kind>
void mediaPoolHandler(const char* address, void*, size_t length, const uint8_t* block, OSCTimeTag,
                      const sockaddr_in* sender) {
    OSCInArgument argument;
    if (!parseFirstOSCArgument(block, length, argument)) {
        logIncomingOSC(address, sender, nullptr, true, false);
        return;
    }
    // Only a text can name a file. Another type is logged with the type error and goes no further.
    bool text = argument.type == OSCInArgument::typeString;
    logIncomingOSC(address, sender, &argument, false, !text);
    if (!text) return;
    // The event takes at most the first 2046 bytes of the text; a longer one is cut.
    DispatchEvent event(kind, std::string_view(argument.stringValue).substr(0, 2046));
    if (MainDispatchQueue* queue = MainDispatchQueue::instance()) queue->push(event);
}

struct BuiltinHelp {
    const char* name;
    const char* help;
};

// Texts for the names shown under the root key "/", found by getBuiltinOSCHelp. An entry here
// binds no handler: buildCommands does that for the two mediapool names.
const std::array<BuiltinHelp, 9> builtinHelp{{
    {"mediapool_load",
     "Load a file into the MediaPool.\n Parameters: \n filePath : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"mediapool_unload",
     "Unload a file from the MediaPool.\n Parameters: \n filePath : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"play",
     "Starts/stops the audio engine.\n Parameters: \n play : integer, float or string - 1/\"true\" to start audio, "
     "0/\"false\" to stop it."},
    {"open",
     "Open a .dorvel file.\n Parameters: \n filePath : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"file_import",
     "Import a .dorvel file.\n Parameters: \n filePath : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"file_save",
     "Save current layout.\n Parameters: \n filePath(optional) : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"file_saveas",
     "Save current layout as.\n Parameters: \n filePath : string - the absolute path on the remote machine "
     "(platform-dependant)"},
    {"file_savecopy",
     "Save a copy of the current layout.\n Parameters: \n filePath : string - the absolute path on the remote "
     "machine (platform-dependant)"},
    {"offline_set",
     "Starts/stops offline mode.\n Parameters: \n play : integer, float or string - 1/\"true\" to start audio, "
     "0/\"false\" to stop it."},
}};

// Splits at slashes: "a/b" gives "a" and "b". A trailing slash adds no part, but a leading or
// doubled one gives an empty part. Only an empty address gives no parts at all, which the two
// listener functions treat as a case of its own.
std::vector<std::string> splitAddress(const std::string& address) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = address.find('/', start);
        if (slash == std::string::npos) {
            if (start < address.size()) parts.push_back(address.substr(start));
            return parts;
        }
        parts.push_back(address.substr(start, slash - start));
        start = slash + 1;
    }
}

// Finds the first free name: with "gain" and "gain_1" taken, the result is "gain_2". `where` is
// handed to `taken` untouched, which lets a lambda without captures, passed as a plain function
// pointer, look into a container.
std::string withSuffix(const std::string& name, bool (*taken)(const void*, const std::string&), const void* where) {
    if (!taken(where, name)) return name;
    for (int i = 1;; ++i) {
        std::string candidate = name + "_" + std::to_string(i);
        if (!taken(where, candidate)) return candidate;
    }
}

}  // namespace

// Only a preference value of exactly 1 switches the server or the normalizing on. With the server
// off the object still listens for name changes, which nameChanged ignores until start() has run.
OSCServer::OSCServer() {
    int32_t enabled = readPreference(pref::oscServer);
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::instance()) broadcaster->addListener(this);
    if (enabled == 1) start();
    int32_t normalize = readPreference(pref::oscNormalizeParameterValuesIn);
    setNormalizeIn(normalize == 1);
}

// The listener goes first, so no name change arrives while the tree is being taken down.
// existingInstance is used because the broadcaster may already be gone at this point, and then
// there is nothing to remove.
OSCServer::~OSCServer() {
    if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::existingInstance())
        broadcaster->removeListener(this);
    stop();
}

void OSCServer::setNormalizeIn(bool flag) {
    normalizeIn = flag;
    logInfo() << "OSCServer - normalizeParameterValues: " << (flag ? 1 : 0);
}

// Needs no lock: start() calls it only while the server is not running, when no receive thread
// exists.
void OSCServer::buildCommands() {
    root = std::make_unique<OSCContainer>();
    root->setMethod("mediapool_load", mediaPoolHandler<DispatchEvent::loadFile>, nullptr);
    root->setMethod("mediapool_unload", mediaPoolHandler<DispatchEvent::unloadFile>, nullptr);
}

bool OSCServer::startReceiver() {
    // Has to come before the thread starts, because from then on the log belongs to that thread.
    heldValues().begin("OSC");
    int32_t configured = readPreference(pref::oscServerPortPlugin);
    port = uint16_t(configured);
    int32_t everyInterface = readPreference(pref::oscServerEveryInterface);
    receiver = std::make_unique<OSCThread>(port, everyInterface == 1,
                                           [this](const uint8_t* data, size_t length, const sockaddr_in& sender) {
                                               handleDatagram(data, length, &sender);
                                           });
    if (!receiver->start()) {
        // Leaves `receiver` null, which is how start() later knows that it may try again.
        receiver.reset();
        logInfo() << "OSCThread died";
        return false;
    }
    return true;
}

// `running` says that the tree exists, `receiver` that the thread does. If the thread fails to
// start, the server still counts as running: modules can register, and a later call tries the
// thread again without rebuilding the tree.
void OSCServer::start() {
    if (receiver) return;
    if (!running) buildCommands();
    running = true;
    startReceiver();
}

void OSCServer::stop() {
    if (!running) return;
    // Must happen before the lock is taken: the receive thread needs the lock to finish its
    // datagram, so joining it with the lock held would never end.
    receiver.reset();  // ends and joins the receive thread
    running = false;
    TreeGuard guard(treeLock);
    root.reset();
    // The maps point into the tree without owning it, so they are emptied together with it.
    containerByUID.clear();
    uidByContainer.clear();
    suffixedModuleNames.clear();
    suffixedParameterNames.clear();
}

// Reads the port and interface preferences afresh for a new receive thread. The tree stays, so
// registered addresses need not be added again.
void OSCServer::restart() {
    if (!running) return;
    receiver.reset();
    startReceiver();
}

void OSCServer::handleDatagram(const uint8_t* data, size_t length, const sockaddr_in* sender) {
    if (length % 4 != 0) return;
    // Held for the whole datagram, so a tree change on another thread falls between two datagrams,
    // never between the messages of one.
    treeLock.lock();
    holdingTreeLock = true;
    if (root) {
        frameOSCDatagram(data, length, [&](const OSCMessageView& message) {
            OSCHandlerCall calls[maxOSCHandlerCalls];
            size_t count = 0;
            // The root is asked for again per message, since handlers of an earlier one may have
            // changed the tree. The slash is cut off before matching; an address that does not
            // begin with one counts as reaching no handler.
            if (root && message.addressLength != 0 && message.address[0] == '/')
                count = dispatchOSC(*root, message.address + 1, message.addressLength - 1, calls);
            if (count == 0) {
                if (OSCMonitor* monitor = OSCMonitor::ifMonitoring()) {
                    std::string line = senderText(sender) + std::string(message.address, message.addressLength);
                    for (const OSCInArgument& argument : parseOSCArguments(message.arguments, message.argumentsLength))
                        appendOSCArgumentText(line, argument);
                    monitor->addNotProcessed(line);
                }
                return;
            }
            // Makes the list visible to dropPendingCall while the handlers run. `calls` lives on
            // the stack, so the pointer has to be cleared again before this visit ends.
            runningCalls = calls;
            runningCount = count;
            // The null test is needed because an earlier handler can blank later entries. If call
            // 0 removes the parameter behind call 2, entry 2 is empty by the time the loop gets
            // there and is skipped, instead of running with a pointer to a removed parameter.
            for (size_t i = 0; i < count; ++i)
                if (calls[i].handler != nullptr)
                    calls[i].handler(message.address, calls[i].userData, message.argumentsLength, message.arguments,
                                     OSCTimeTag::immediately(), sender);
            runningCalls = nullptr;
            runningCount = 0;
        });
    }
    holdingTreeLock = false;
    treeLock.unlock();
}

// Blanks entries instead of closing the gap, so the index of the loop in handleDatagram stays
// right. A pair that occurs several times is blanked each time.
void OSCServer::dropPendingCall(OSCMethodHandler handler, void* userData) {
    // Only the receive thread, inside a handler, can change the tree while a list runs.
    if (!holdingTreeLock || runningCalls == nullptr) return;
    for (size_t i = 0; i < runningCount; ++i)
        if (runningCalls[i].handler == handler && runningCalls[i].userData == userData) runningCalls[i] = {};
}

// Reads the handlers from the leaf itself, so it must be called before the leaf is removed or
// bound anew; afterwards the old pairs could no longer be found.
void OSCServer::dropPendingCalls(const OSCContainer& container, const std::string& leaf) {
    if (!holdingTreeLock || runningCalls == nullptr) return;
    auto found = container.methods.find(leaf);
    if (found == container.methods.end()) return;
    for (size_t i = 0; i < found->second.handlers.size(); ++i)
        dropPendingCall(found->second.handlers[i], found->second.userData[i]);
}

// Goes through the leaves of the container and of everything below it, so it has to run while the
// subtree is still whole.
void OSCServer::dropPendingCalls(const OSCContainer& subtree) {
    if (!holdingTreeLock || runningCalls == nullptr) return;
    for (const auto& entry : subtree.methods) dropPendingCalls(subtree, entry.first);
    for (const auto& child : subtree.children) dropPendingCalls(*child);
}

// The key by which windows know a container: "/" for the root, otherwise the module's uid. A
// container that exists only for an address listener has no uid and gives an empty key.
std::string OSCServer::keyOf(OSCContainer* container) {
    if (container == root.get()) return "/";
    auto found = uidByContainer.find(container);
    return found == uidByContainer.end() ? std::string() : found->second;
}

// Null and repeated windows are ignored. The plain pointer is kept, so a window must be removed
// before it is destroyed.
void OSCServer::addWindow(OSCServerWindow* window) {
    if (window != nullptr && std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

void OSCServer::removeWindow(OSCServerWindow* window) { std::erase(windows, window); }

OSCContainer* OSCServer::getDorvelNode(Dorvel* module, bool create) {
    if (!root) return nullptr;
    // The outermost group has no container of its own: its parameters and commands sit directly
    // under the root, as do those that belong to no module.
    if (module == nullptr || module->getParentGroup() == nullptr) return root.get();
    std::string uid = module->getUID();
    if (auto found = containerByUID.find(uid); found != containerByUID.end()) return found->second;
    if (!create) return nullptr;
    // Creates missing ancestors first, so a module can be registered before its groups. The
    // recursion ends at the outermost group, which is the root.
    OSCContainer* parent = getDorvelNode(module->getParentGroup(), true);
    // Siblings need different names, as the name is part of the address: a second "Mix" in the
    // same group becomes "Mix_1" and is remembered under its uid.
    std::string name = withSuffix(
        replaceOSCNameCharacters(module->getName()),
        [](const void* where, const std::string& n) { return static_cast<const OSCContainer*>(where)->hasChild(n); },
        parent);
    if (name != replaceOSCNameCharacters(module->getName())) suffixedModuleNames[uid] = name;
    OSCContainer* container;
    {
        TreeGuard guard(treeLock);
        container = parent->addChild(name);
    }
    if (container == nullptr) return nullptr;
    containerByUID[uid] = container;
    uidByContainer[container] = uid;
    std::string parentKey = keyOf(parent);
    // Called after the guard's scope has ended, so on threads other than the receive thread the
    // windows do not run under the tree lock.
    tellWindows([&](OSCServerWindow* window) { window->addNode(parentKey, uid, name); });
    return container;
}

std::string OSCServer::leafNameFor(Parameter* parameter, OSCContainer* container) {
    std::string base = replaceOSCNameCharacters(parameter->getName());
    std::string name = withSuffix(
        base,
        [](const void* where, const std::string& n) { return static_cast<const OSCContainer*>(where)->hasMethod(n); },
        container);
    // Remembered because the suffix cannot be worked out later from the parameter's name; removal
    // and renaming look here for the leaf's real name.
    if (name != base && parameter->getOwner() != nullptr)
        suffixedParameterNames[{parameter->getOwner()->getSourceUID(), parameter->getId()}] = name;
    return name;
}

// Returns the leaf's name and forgets its suffix. Without a remembered suffix the leaf carries the
// cleaned name, so this relies on the parameter still having the name it was added or last renamed
// under.
std::string OSCServer::removeLeafName(Parameter* parameter) {
    if (parameter->getOwner() != nullptr) {
        auto key = std::make_pair(parameter->getOwner()->getSourceUID(), parameter->getId());
        if (auto found = suffixedParameterNames.find(key); found != suffixedParameterNames.end()) {
            std::string name = found->second;
            suffixedParameterNames.erase(found);
            return name;
        }
    }
    return replaceOSCNameCharacters(parameter->getName());
}

void OSCServer::addParameter(Parameter* parameter) {
    if (!running || parameter == nullptr) return;
    OSCContainer* container = getDorvelNode(parameter->getModule(), true);
    if (container == nullptr) return;
    // Makes a second registration harmless. Without this search leafNameFor would find the name
    // taken by the parameter itself and add a second leaf with a suffix.
    for (const auto& [leaf, method] : container->methods)
        for (size_t i = 0; i < method.handlers.size(); ++i)
            if (method.handlers[i] == parameterHandler && method.userData[i] == parameter) return;  // already there
    std::string name = leafNameFor(parameter, container);
    {
        TreeGuard guard(treeLock);
        dropPendingCalls(*container, name);
        container->setMethod(name, parameterHandler, parameter);
    }
    std::string key = keyOf(container);
    tellWindows([&](OSCServerWindow* window) { window->addLeaf(key, name); });
}

void OSCServer::removeParameter(Parameter* parameter) {
    if (!running || parameter == nullptr) return;
    // Does not create: a parameter whose module has no container has no leaf to remove.
    OSCContainer* container = getDorvelNode(parameter->getModule(), false);
    if (container == nullptr) return;
    std::string name = removeLeafName(parameter);
    {
        TreeGuard guard(treeLock);
        // Comes before removeMethod, which takes away the handlers that this reads.
        dropPendingCalls(*container, name);
        container->removeMethod(name);
    }
    std::string key = keyOf(container);
    tellWindows([&](OSCServerWindow* window) { window->removeLeaf(key, name); });
}

void OSCServer::addMethod(const std::string& moduleUID, const std::string& command, OSCCallback* callback) {
    if (!running) return;
    OSCContainer* container = containerOf(moduleUID);
    if (container == nullptr) {
        // With no container for the uid yet, the callback itself is asked whether it is a module,
        // and its container is then created. A callback that is no module casts to null, which
        // getDorvelNode answers with the root.
        auto* module = dynamic_cast<Dorvel*>(callback);
        container = getDorvelNode(module, true);
    }
    if (container == nullptr) return;
    {
        TreeGuard guard(treeLock);
        dropPendingCalls(*container, command);
        container->setMethod(command, listenerHandler, callback);
    }
    if (container != root.get()) tellWindows([&](OSCServerWindow* window) { window->addLeaf(moduleUID, command); });
}

bool OSCServer::removeMethod(const std::string& moduleUID, const std::string& command) {
    if (!running) return false;
    auto found = containerByUID.find(moduleUID);
    if (found == containerByUID.end()) return false;
    {
        TreeGuard guard(treeLock);
        dropPendingCalls(*found->second, command);
        found->second->removeMethod(command);
    }
    tellWindows([&](OSCServerWindow* window) { window->removeLeaf(moduleUID, command); });
    return true;
}

// Cleans the maps only; the containers themselves stay until the caller removes them. Children go
// first, so windows hear of the inner nodes before the outer one. A container without a uid has no
// entry, but its children have been dealt with by then.
void OSCServer::forgetSubtree(OSCContainer* container) {
    for (const auto& child : container->children) forgetSubtree(child.get());
    auto found = uidByContainer.find(container);
    if (found == uidByContainer.end()) return;
    // Copied because the erase below destroys the string that `found` refers to.
    std::string uid = found->second;
    containerByUID.erase(uid);
    suffixedModuleNames.erase(uid);
    uidByContainer.erase(found);
    tellWindows([&](OSCServerWindow* window) { window->removeNode(uid); });
}

void OSCServer::removeDorvel(ParameterSource* source) {
    if (!running || source == nullptr) return;
    auto found = containerByUID.find(source->getSourceUID());
    if (found == containerByUID.end()) return;
    // Fetched before forgetSubtree, which erases the entry `found` points at. The maps and then
    // the pending calls must be done with the subtree before removeChild takes it out of the tree.
    OSCContainer* container = found->second;
    forgetSubtree(container);
    TreeGuard guard(treeLock);
    dropPendingCalls(*container);
    container->parent->removeChild(container);
}

bool OSCServer::addAddressListener(const std::string& address, OSCCallback* listener) {
    if (!running) return false;
    std::vector<std::string> parts = splitAddress(address);
    TreeGuard guard(treeLock);
    if (parts.empty()) {
        root->appendHandler(address, listenerHandler, listener);
        return false;
    }
    OSCContainer* container = root.get();
    // Walks to the last part but one and creates what is missing. For "a/b/c" that gives the
    // containers a and b, and c becomes a leaf of b. An existing module's container is used as it
    // is, so a listener can sit among its parameters.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        OSCContainer* next = container->findChild(parts[i]);
        container = next ? next : container->addChild(parts[i]);
    }
    // Appends instead of setting, so several listeners can share an address with each other or
    // with the handler already there.
    container->appendHandler(parts.back(), listenerHandler, listener);
    return true;
}

bool OSCServer::removeAddressListener(const std::string& address, OSCCallback* listener) {
    if (!running) return false;
    std::vector<std::string> parts = splitAddress(address);
    TreeGuard guard(treeLock);
    if (parts.empty()) {
        dropPendingCall(listenerHandler, listener);
        root->removeHandler(address, listenerHandler, listener);
        return true;
    }
    std::vector<OSCContainer*> path{root.get()};
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        OSCContainer* next = path.back()->findChild(parts[i]);
        // A missing part means that nothing is registered there; that counts as removed.
        if (next == nullptr) return true;
        path.push_back(next);
    }
    dropPendingCall(listenerHandler, listener);
    path.back()->removeHandler(parts.back(), listenerHandler, listener);
    // Clears away, from the innermost outwards, containers that have become empty. It stops at the
    // first one that still has leaves, children or a module's uid, since everything above it is
    // then still in use. Index 0 is the root, which always stays.
    for (size_t i = path.size() - 1; i >= 1; --i) {
        OSCContainer* container = path[i];
        if (!container->methods.empty() || !container->children.empty() || uidByContainer.count(container)) break;
        container->parent->removeChild(container);
    }
    return true;
}

void OSCServer::nameChanged(NamedObject* object, const std::string& oldName, const std::string& newName) {
    if (!running) return;
    if (auto* module = dynamic_cast<Dorvel*>(object)) {
        auto found = containerByUID.find(module->getUID());
        if (found == containerByUID.end()) return;
        OSCContainer* container = found->second;
        // Dropped first, as the new name may need no suffix. It is entered again below when it
        // does.
        suffixedModuleNames.erase(module->getUID());
        std::string base = replaceOSCNameCharacters(newName);
        std::string name = withSuffix(
            base,
            [](const void* where, const std::string& n) {
                return static_cast<const OSCContainer*>(where)->hasChild(n);
            },
            container->parent);
        if (name != base) suffixedModuleNames[module->getUID()] = name;
        {
            TreeGuard guard(treeLock);
            // The container itself stays and only its name in the parent changes, so the map
            // entries that point to it remain valid.
            container->parent->renameChild(container, name);
        }
        std::string uid = module->getUID();
        tellWindows([&](OSCServerWindow* window) { window->renameNode(uid, name); });
        return;
    }
    if (auto* parameter = dynamic_cast<Parameter*>(object)) {
        if (parameter->getModule() == nullptr) return;
        OSCContainer* container = getDorvelNode(parameter->getModule(), false);
        if (container == nullptr || container == root.get()) return;
        std::string oldLeaf;
        auto key = std::make_pair(parameter->getOwner()->getSourceUID(), parameter->getId());
        // A leaf with a suffix is known only through the map; otherwise its name follows from the
        // old one. The entry has to go before leafNameFor, which may store a new suffix under the
        // same key.
        if (auto found = suffixedParameterNames.find(key); found != suffixedParameterNames.end()) {
            oldLeaf = found->second;
            suffixedParameterNames.erase(found);
        } else {
            oldLeaf = replaceOSCNameCharacters(oldName);
        }
        // Reads the name from the parameter, not from `newName`, so the parameter must already
        // carry its new name when this is called.
        std::string newLeaf = leafNameFor(parameter, container);
        {
            TreeGuard guard(treeLock);
            container->renameMethod(oldLeaf, newLeaf);
        }
        std::string containerKey = keyOf(container);
        tellWindows([&](OSCServerWindow* window) { window->renameLeaf(containerKey, oldLeaf, newLeaf); });
    }
}

OSCContainer* OSCServer::containerOf(const std::string& key) {
    if (!root) return nullptr;
    if (key == "/") return root.get();
    auto found = containerByUID.find(key);
    return found == containerByUID.end() ? nullptr : found->second;
}

std::vector<std::string> OSCServer::getMethodNames(const std::string& key) {
    OSCContainer* container = containerOf(key);
    return container ? container->methodNames : std::vector<std::string>{};
}

// Climbs from the container to the root and puts each name in front: for leaf "gain" in b under a,
// the path grows from "b/" to "a/b/" and the result is "/a/b/gain". Relies on children and
// childNames having the same order. An unknown key gives the bare leaf.
std::string OSCServer::getAddress(const std::string& key, const std::string& leaf) {
    OSCContainer* container = containerOf(key);
    if (container == nullptr) return leaf;
    std::string path;
    for (OSCContainer* at = container; at->parent != nullptr; at = at->parent) {
        const auto& names = at->parent->childNames;
        for (size_t i = 0; i < names.size(); ++i)
            if (at->parent->children[i].get() == at) path = names[i] + "/" + path;
    }
    return "/" + path + leaf;
}

// Maps uid to name for the direct children. Those without a uid share the empty key, where only
// the name that sorts last is kept: with "x" and "y" the entry is "y".
std::map<std::string, std::string> OSCServer::getChildNodes(const std::string& key) {
    std::map<std::string, std::string> nodes;
    OSCContainer* container = containerOf(key);
    if (container == nullptr) return nodes;
    std::string lastUnowned;
    bool anyUnowned = false;
    for (size_t i = 0; i < container->children.size(); ++i) {
        auto owner = uidByContainer.find(container->children[i].get());
        if (owner != uidByContainer.end()) {
            nodes[owner->second] = container->childNames[i];
        } else if (!anyUnowned || container->childNames[i] > lastUnowned) {
            lastUnowned = container->childNames[i];
            anyUnowned = true;
        }
    }
    if (anyUnowned) nodes[""] = lastUnowned;
    return nodes;
}

bool getBuiltinOSCHelp(const std::string& name, std::string& help) {
    for (const BuiltinHelp& entry : builtinHelp)
        if (name == entry.name) {
            help = entry.help;
            return true;
        }
    return false;
}

// The root's texts come from the table above, a module's from the module itself. False means that
// there is no help, also when no module has that uid.
bool OSCServer::getHelp(const std::string& key, const std::string& leaf, std::string& help) {
    if (key == "/") return getBuiltinOSCHelp(leaf, help);
    Dorvel* module = Dorvel::findByUID(key);
    return module != nullptr && module->getCommandHelp(leaf, help);
}

// Fills a tree that buildCommands has left with little more than its root. Parameters already
// present are skipped by addParameter. Each module is the callback of its own commands and
// afterwards gets the chance to register more by itself.
void OSCServer::registerAllParameters() {
    if (!running) return;
    if (ParameterPool* pool = ParameterPool::instance()) {
        std::vector<Parameter*> all;
        pool->getParameters(all);
        for (Parameter* parameter : all) addParameter(parameter);
    }
    for (Dorvel* module : Dorvel::registeredModules()) {
        std::vector<std::string> commands;
        module->getCommands(commands);
        for (const std::string& command : commands) addMethod(module->getUID(), command, module);
        module->registerWithOSCServer();
    }
}

namespace {
// Return the singletons as their interfaces, so that code asking through the provider needs
// neither class. The object is fetched when asked for, not when the provider is installed.
OSCServerInterface* provideServer() { return OSCServer::instance(); }
OSCClientInterface* provideClient() { return OSCClient::instance(); }
}  // namespace

void installOSCServices() {
    setOSCServerProvider(&provideServer);
    setOSCClientProvider(&provideClient);
    ServiceHooks& hooks = serviceHooks();
    // A place already taken (a test's own service) is left alone. The client goes first: its
    // sends may come from handlers the server runs.
    if (hooks.closeOSCClient == nullptr) hooks.closeOSCClient = [] { OSCClient::destroy(); };
    if (hooks.closeOSCServer == nullptr) hooks.closeOSCServer = [] { OSCServer::destroy(); };
    if (hooks.createOSCMonitor == nullptr)
        hooks.createOSCMonitor = [] {
            // Ticked by the GUI timer, which the start-up has made by now.
            OSCMonitor* monitor = OSCMonitor::instance();
            // Without a timer or its listener list the monitor still exists and gathers lines, but
            // no tick hands them to the windows.
            HostGUITimerInterface* timer = ensureHostGUITimer();
            if (monitor != nullptr && timer != nullptr && timer->getGuiIdleListeners() != nullptr)
                monitor->registerWith(*timer->getGuiIdleListeners());
        };
    if (hooks.closeOSCMonitor == nullptr) hooks.closeOSCMonitor = [] { OSCMonitor::destroy(); };
}

}  // namespace quorel

// Puts the code of this singleton's template members into this one source file.
template class quorel::Singleton<quorel::OSCServer>;
