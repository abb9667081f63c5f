#pragma once
// An ordered table from a note key (note number and detune in cents) to the note sent for it,
// in storage made once with its owner: the audio thread fills and empties it without ever
// allocating. When the table is full a new key is refused (insert returns false); the caller
// counts it. Keys are ordered by note, then by detune; a detune that is not a number sorts after
// every number and equals only itself, so that a damaged event cannot break the order.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorel::midi {

struct NoteKey {
    uint8_t note = 0;
    float detune = 0.0f;
};

class NoteKeyTable {
public:
    struct Entry {
        NoteKey key;
        NoteKey sent;
    };

    explicit NoteKeyTable(size_t capacity) { entries.resize(capacity); }

    size_t size() const { return count; }
    size_t capacity() const { return entries.size(); }

    // The entry of the key, null when there is none.
    const Entry* find(NoteKey key) const {
        const size_t i = lowerBound(key);
        return i < count && !less(key, entries[i].key) ? &entries[i] : nullptr;
    }
    bool contains(NoteKey key) const { return find(key) != nullptr; }

    // A key that is already there keeps its entry (true). False when the table is full.
    bool insert(NoteKey key, NoteKey sent) {
        const size_t i = lowerBound(key);
        if (i < count && !less(key, entries[i].key)) return true;
        if (count == entries.size()) return false;
        for (size_t j = count; j > i; --j) entries[j] = entries[j - 1];
        entries[i] = Entry{key, sent};
        ++count;
        return true;
    }

    // Removes the key's entry; false when there was none.
    bool erase(NoteKey key) {
        const size_t i = lowerBound(key);
        if (i >= count || less(key, entries[i].key)) return false;
        for (size_t j = i + 1; j < count; ++j) entries[j - 1] = entries[j];
        --count;
        return true;
    }

    void clear() { count = 0; }

private:
    static bool less(NoteKey a, NoteKey b) {
        if (a.note != b.note) return a.note < b.note;
        const bool aNaN = std::isnan(a.detune);
        const bool bNaN = std::isnan(b.detune);
        if (aNaN || bNaN) return !aNaN && bNaN;
        return a.detune < b.detune;
    }
    size_t lowerBound(NoteKey key) const {
        size_t lo = 0, hi = count;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (less(entries[mid].key, key))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    std::vector<Entry> entries;
    size_t count = 0;
};

}  // namespace quorel::midi
