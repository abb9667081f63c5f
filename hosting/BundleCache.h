#pragma once
// The process-wide share of loaded plug-in bundles that a format's scanner and modules use: one
// bundle object per path text (compared as bytes) with a count of its users, so that a library is
// loaded once however many modules run it. Opening a bundle is the format's business; main
// thread only, no lock.

#include <cstdint>
#include <map>
#include <string>

namespace quorel {

template <class Bundle>
class BundleCache {
public:
    // What the release of the last use does: forget the bundle, or keep it (and its count at 1)
    // for a format whose libraries must never be unloaded.
    enum class LastUse { forget, keep };

    explicit BundleCache(LastUse lastUse) : lastUse(lastUse) {}

    // The path's bundle, opened by open() on its first use; null when open gives none. Every
    // non-null answer needs one release of the same text.
    template <class Open>
    Bundle* acquire(const std::string& path, Open&& open) {
        auto found = entries.find(path);
        if (found != entries.end()) {
            ++found->second.uses;
            return found->second.bundle;
        }
        Bundle* bundle = open();
        if (bundle != nullptr) entries.emplace(path, Entry{bundle, 1});
        return bundle;
    }

    // A path that is not held is ignored.
    void release(const std::string& path) {
        auto found = entries.find(path);
        if (found == entries.end()) return;
        if (found->second.uses > 1)
            --found->second.uses;
        else if (lastUse == LastUse::forget)
            entries.erase(found);
    }

    // Uses of the path, 0 when absent.
    int32_t useCount(const std::string& path) const {
        auto found = entries.find(path);
        return found == entries.end() ? 0 : found->second.uses;
    }
    size_t size() const { return entries.size(); }
    // Forgets every bundle; none is unloaded.
    void clear() { entries.clear(); }

private:
    struct Entry {
        Bundle* bundle;
        int32_t uses;
    };
    std::map<std::string, Entry> entries;
    LastUse lastUse;
};

}  // namespace quorel
