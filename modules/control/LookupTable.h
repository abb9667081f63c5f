#pragma once
// An input position read through a table of N points (N a power of two, read periodically) with
// one of six interpolation kinds. The points are parameters: saved, recalled, automated.
//
// Threads: the audio thread reads the table cells and the kind without a lock; each cell is one
// atomic double, so a change of one point never tears.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Dorvel.h"
#include "engine/MediaPoolInterface.h"

namespace quorel {

class LookupTable : public Dorvel, public MediaPoolUser {
public:
    // Spare cells on each side: copies of the points across the wrap.
    static constexpr int32_t spare = 4;

    explicit LookupTable(int size = 512);
    ~LookupTable() override;

    int32_t interpolationId() const { return size; }
    int32_t audioFileId() const { return size + 1; }
    int32_t shortcutId() const { return size + 2; }
    int32_t getSize() const { return size; }

    void nameChannels() override;
    void initialize() override;
    void process() override;
    void processDiscrete() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    void fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) override;
    void fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) override;

    // One lookup with the current kind (0 for an input that is not a finite number).
    double lookup(double x) const;
    double cell(int32_t k) const { return at(k); }

private:
    double at(int32_t k) const { return table[k + spare].load(std::memory_order_relaxed); }
    void setCell(int32_t k, double v);
    void takeFile();
    void refreshCopies();
    template <int32_t Kind>
    double read(double x) const;

    int32_t size = 512;
    uint32_t mask = 511;
    std::unique_ptr<std::atomic<double>[]> table;  // size + 2 * spare cells
    std::atomic<int32_t> kind{2};
    std::string lastApplied;
    MediaPoolInterface* pool = nullptr;
};

}  // namespace quorel
