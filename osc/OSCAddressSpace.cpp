/*
 * Holds the tree of OSC containers and methods and finds the handlers an address pattern reaches.
 * dispatchOSC hands the pattern to collect, which peels off one part per "/" and descends: literal
 * parts go through a map lookup, the others are matched against each name by matchFrom. The
 * handlers land in the caller's fixed array and are reversed at the end. The tree methods keep the
 * name vectors, the owning vector and the lookup maps in step, which the matching relies on.
 */
#include "osc/OSCAddressSpace.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace quorel {

namespace {

bool holdsSlash(const std::string& name) { return name.find('/') != std::string::npos; }

// Pattern work is bounded: a step budget against backtracking blow-up, a depth limit against
// deep recursion on long runs of '*' or '{'.
struct MatchBudget {
    // Spent across the whole recursion of one match, since the same budget is passed down by
    // reference; another name starts with a fresh one.
    long steps = 200000;
    int depth = 0;
};
constexpr int maxMatchDepth = 64;

// Matches one '[...]' set at p (just after '['); sets `end` past the ']'. False for a stray set.
bool matchSet(const char* p, const char* pEnd, char c, const char*& end) {
    // A leading '!' inverts the set: "[!a-c]" accepts 'd' and refuses 'b'.
    bool negate = p < pEnd && *p == '!';
    if (negate) ++p;
    bool found = false;
    bool first = true;
    // A ']' in first place is a member of the set, not its end, so "[]a]" holds ']' and 'a'.
    while (p < pEnd && (*p != ']' || first)) {
        first = false;
        char low = *p;
        // A '-' makes a range only with a character on both sides inside the set; in "[a-]" it
        // stands for itself. The ends may come in either order, so "[c-a]" equals "[a-c]".
        if (p + 2 < pEnd && p[1] == '-' && p[2] != ']') {
            char high = p[2];
            if (std::min(low, high) <= c && c <= std::max(low, high)) found = true;
            p += 3;
        } else {
            if (low == c) found = true;
            ++p;
        }
    }
    if (p >= pEnd) return false;  // no closing ']'
    end = p + 1;
    return found != negate;
}

// Walks pattern and name together and recurses only after '*' and '{', where several continuations
// are possible. Running out of steps or depth gives false, the same answer as a mismatch. Each
// exit must give back the depth it took.
bool matchFrom(const char* p, const char* pEnd, const char* n, const char* nEnd, MatchBudget& budget) {
    if (++budget.depth > maxMatchDepth) {
        --budget.depth;
        return false;
    }
    bool result = false;
    while (true) {
        if (--budget.steps < 0) break;
        if (p == pEnd) {
            result = n == nEnd;
            break;
        }
        char c = *p;
        if (c == '*') {
            while (p < pEnd && *p == '*') ++p;
            // A trailing star takes the rest of the name, even an empty rest, without trying each
            // position.
            if (p == pEnd) {
                result = true;
                break;
            }
            // Tries the rest of the pattern at each remaining position, nEnd included, so that the
            // star may also stand for nothing or for the whole rest.
            for (const char* at = n; at <= nEnd && budget.steps > 0; ++at)
                if (matchFrom(p, pEnd, at, nEnd, budget)) {
                    result = true;
                    break;
                }
            break;
        }
        // Handled before the test for the name's end, because an option may be empty: "a{,b}"
        // matches "a" as well as "ab".
        if (c == '{') {
            const char* close = static_cast<const char*>(std::memchr(p, '}', size_t(pEnd - p)));
            if (close == nullptr) break;
            const char* option = p + 1;
            // Options are compared as plain text. The first that fits need not win: for "{a,ab}c"
            // and "abc", "a" leaves "bc", which fails against "c", and then "ab" succeeds.
            while (option <= close && !result) {
                const char* comma = option;
                while (comma < close && *comma != ',') ++comma;
                size_t length = size_t(comma - option);
                if (size_t(nEnd - n) >= length && std::memcmp(option, n, length) == 0)
                    result = matchFrom(close + 1, pEnd, n + length, nEnd, budget);
                option = comma + 1;
            }
            break;
        }
        if (n == nEnd) break;
        if (c == '?') {
            ++p;
            ++n;
            continue;
        }
        if (c == '[') {
            const char* end = nullptr;
            if (!matchSet(p + 1, pEnd, *n, end)) break;
            p = end;
            ++n;
            continue;
        }
        if (c == ']' || c == '}') break;
        if (c == '\\') {
            // A backslash with nothing after it matches no name.
            if (++p == pEnd) break;
            c = *p;
        }
        if (c != *n) break;
        ++p;
        ++n;
    }
    --budget.depth;
    return result;
}

struct Collector {
    OSCHandlerCall (&calls)[maxOSCHandlerCalls];
    size_t count = 0;
};

// A part without pattern characters matches only the one name equal to it (names in a container
// are unique), found without matching every name.
bool isLiteral(const char* pattern, size_t length) {
    // strchr also finds the terminating zero of its list, hence the separate test for '\0'.
    for (size_t i = 0; i < length; ++i)
        if (std::strchr("?*[]{}\\", pattern[i]) != nullptr && pattern[i] != '\0') return false;
    return true;
}

void addHandlers(const OSCMethod& method, Collector& out) {
    for (size_t i = 0; i < method.handlers.size() && out.count < maxOSCHandlerCalls; ++i)
        out.calls[out.count++] = {method.handlers[i], method.userData[i]};
}

void collect(const OSCContainer& container, const char* pattern, size_t length, Collector& out) {
    const char* slash = static_cast<const char*>(std::memchr(pattern, '/', length));
    if (slash != nullptr) {
        size_t head = size_t(slash - pattern);
        if (isLiteral(pattern, head)) {
            auto found = container.childByName.find(std::string_view(pattern, head));
            // With a full array a deeper walk could add nothing, so it is not started.
            if (found != container.childByName.end() && out.count < maxOSCHandlerCalls)
                collect(*found->second, slash + 1, length - head - 1, out);
            return;
        }
        for (size_t i = 0; i < container.children.size() && out.count < maxOSCHandlerCalls; ++i)
            if (matchOSCPattern(pattern, head, container.childNames[i]))
                collect(*container.children[i], slash + 1, length - head - 1, out);
        return;
    }
    if (isLiteral(pattern, length)) {
        auto found = container.methods.find(std::string_view(pattern, length));
        if (found != container.methods.end()) addHandlers(found->second, out);
        return;
    }
    for (const auto& [name, method] : container.methods) {
        if (out.count == maxOSCHandlerCalls) return;
        if (matchOSCPattern(pattern, length, name)) addHandlers(method, out);
    }
}

}  // namespace

OSCContainer* OSCContainer::addChild(const std::string& name) {
    if (holdsSlash(name)) return nullptr;
    auto child = std::make_unique<OSCContainer>();
    child->parent = this;
    childNames.push_back(name);
    children.push_back(std::move(child));
    // The map entry points to the child that was last given the name; removeChild and renameChild
    // therefore erase it only while it still points to their child.
    childByName[name] = children.back().get();
    return children.back().get();
}

OSCContainer* OSCContainer::findChild(const std::string& name) const {
    auto found = childByName.find(name);
    return found == childByName.end() ? nullptr : found->second;
}

// Frees the child with its whole subtree, so pointers into it end here. The map entry goes first,
// while childNames still holds the key, and both vectors lose the same index to stay parallel.
void OSCContainer::removeChild(OSCContainer* child) {
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) {
            if (auto found = childByName.find(childNames[i]); found != childByName.end() && found->second == child)
                childByName.erase(found);
            children.erase(children.begin() + long(i));
            childNames.erase(childNames.begin() + long(i));
            return;
        }
}

bool OSCContainer::renameChild(OSCContainer* child, const std::string& name) {
    if (holdsSlash(name)) return false;
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i].get() == child) {
            if (auto found = childByName.find(childNames[i]); found != childByName.end() && found->second == child)
                childByName.erase(found);
            childNames[i] = name;
            childByName[name] = child;
            return true;
        }
    return false;
}

bool OSCContainer::setMethod(const std::string& name, OSCMethodHandler handler, void* userData) {
    if (holdsSlash(name)) return false;
    // Asked before the map insertion below, which would make the name look present and keep it out
    // of methodNames.
    if (!hasMethod(name)) methodNames.push_back(name);
    methods[name] = OSCMethod{{handler}, {userData}};
    return true;
}

bool OSCContainer::appendHandler(const std::string& name, OSCMethodHandler handler, void* userData) {
    if (!hasMethod(name)) return setMethod(name, handler, userData);
    OSCMethod& method = methods[name];
    // A listener registered again (after the server rebuilt its tree) is called once.
    for (size_t i = 0; i < method.handlers.size(); ++i)
        if (method.handlers[i] == handler && method.userData[i] == userData) return true;
    method.handlers.push_back(handler);
    method.userData.push_back(userData);
    return true;
}

bool OSCContainer::removeMethod(const std::string& name) {
    if (methods.erase(name) == 0) return false;
    methodNames.erase(std::find(methodNames.begin(), methodNames.end(), name));
    return true;
}

void OSCContainer::removeHandler(const std::string& name, OSCMethodHandler handler, void* userData) {
    auto found = methods.find(name);
    if (found == methods.end()) return;
    OSCMethod& method = found->second;
    // handlers and userData are parallel: both lose the same index, or later handlers would be
    // called with another listener's data.
    for (size_t i = 0; i < method.handlers.size(); ++i)
        if (method.handlers[i] == handler && method.userData[i] == userData) {
            method.handlers.erase(method.handlers.begin() + long(i));
            method.userData.erase(method.userData.begin() + long(i));
            break;
        }
    if (method.handlers.empty()) removeMethod(name);
}

bool OSCContainer::renameMethod(const std::string& oldName, const std::string& newName) {
    auto found = methods.find(oldName);
    if (found == methods.end() || holdsSlash(newName)) return false;
    // Moved out and erased before the insertion, so that renaming to the same name keeps the
    // handlers. The name keeps its place in methodNames, while its place in the dispatch order
    // follows the new spelling.
    OSCMethod method = std::move(found->second);
    methods.erase(found);
    methods[newName] = std::move(method);
    std::replace(methodNames.begin(), methodNames.end(), oldName, newName);
    return true;
}

bool matchOSCPattern(const char* pattern, size_t patternLength, const std::string& name) {
    MatchBudget budget;
    return matchFrom(pattern, pattern + patternLength, name.data(), name.data() + name.size(), budget);
}

size_t dispatchOSC(const OSCContainer& container, const char* pattern, size_t patternLength,
                   OSCHandlerCall (&calls)[maxOSCHandlerCalls]) {
    Collector out{calls};
    collect(container, pattern, patternLength, out);
    // Handlers run in the reverse of the order in which they were found.
    std::reverse(calls, calls + out.count);
    return out.count;
}

std::string replaceOSCNameCharacters(const std::string& name) {
    std::string replaced = name;
    // "Gain [dB]" becomes "Gain__dB_": one underscore for each replaced character, so the length
    // stays the same.
    for (char& c : replaced)
        if (std::strchr(" #*,/?[]{}", c) != nullptr && c != '\0') c = '_';
    return replaced;
}

}  // namespace quorel
