/*
 * Lines up or spaces out the selected module boxes as one undoable step. The constructor records
 * where the boxes stand, targets() computes new positions from those records alone, and doCommand
 * and undoCommand write positions to both the canvas boxes and the modules' placements. A do never
 * changes the records, so a redo lands on the same places and an undo returns to the recorded
 * ones. Modules are looked up by uid on every run, so one that has gone is skipped.
 */
#include "gui/main/AlignCommand.h"

#include <algorithm>
#include <cmath>

#include "core/Dorvel.h"
#include "engine/DorvelInstance.h"
#include "engine/EditorInterfaces.h"
#include "gui/canvas/Body.h"
#include "gui/canvas/Scene.h"

namespace quorel {

AlignCommand::AlignCommand(const std::vector<GLObject*>& selection, DorvelInstance* owner, int32_t alignKind)
    : CommandBase("Align Selection", owner), kind(alignKind) {
    for (GLObject* object : selection) {
        auto* box = dynamic_cast<Body*>(object);
        // Selected objects that are not module boxes, such as cables, take no part.
        if (box == nullptr) continue;
        Dorvel* module = box->getModule();
        const size_t side = static_cast<size_t>(box->getSide());
        Record record;
        // The saved placement is preferred; a part without one falls back to its box's canvas
        // position. A negative part index becomes a huge number in the cast and takes the fallback
        // too.
        if (side < module->getPlacements().size()) {
            record.x = module->getPlacement(side).x;
            record.y = module->getPlacement(side).y;
        } else {
            record.x = static_cast<float>(box->getPosition().x);
            record.y = static_cast<float>(box->getPosition().y);
        }
        record.width = static_cast<float>(box->getWidth());
        record.height = static_cast<float>(box->getHeight());
        records.emplace(Key{module->getUID(), box->getSide()}, record);  // the first record of a key stays
    }
}

std::vector<std::pair<AlignCommand::Key, AlignCommand::Record>> AlignCommand::targets(
    const std::map<Key, Record>& records, int32_t kind) {
    std::vector<std::pair<Key, Record>> out;
    // With no records the extremes below would stay infinite, and sorted.front() would read an
    // empty vector.
    if (records.empty()) return out;
    float minX = INFINITY, minY = INFINITY, maxRight = -INFINITY, maxTop = -INFINITY, maxY = -INFINITY;
    for (const auto& [key, r] : records) {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxY = std::max(maxY, r.y);
        maxRight = std::max(maxRight, r.x + r.width);
        maxTop = std::max(maxTop, r.y + r.height);
    }
    if (kind == 6 || kind == 7) {
        const bool across = kind == 6;
        std::vector<std::pair<Key, Record>> sorted(records.begin(), records.end());
        // Sorting ignores fractions, so boxes at 10.2 and 10.9 count as level and the stable sort
        // leaves them in record order.
        auto keyOf = [across](const Record& r) { return std::trunc(across ? r.x : r.y); };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](const auto& a, const auto& b) { return keyOf(a.second) < keyOf(b.second); });
        float running = keyOf(sorted.front().second);
        for (auto& [key, r] : sorted) {
            Record target = r;
            (across ? target.x : target.y) = running;
            // The first box starts at its own truncated coordinate and each next one follows the
            // previous box's size plus the gap. Across, boxes 100 and 60 wide with the first at
            // 10.7 go to 10 and 130.
            running += across ? 20.0f + r.width : 50.0f + r.height;
            out.emplace_back(key, target);
        }
        return out;
    }
    std::map<std::string, float> firstX;
    for (const auto& [key, r] : records) {
        Record target = r;
        switch (kind) {
            case 0: target.y = (minY + maxTop) * 0.5f; break;
            case 1: target.y = maxY; break;
            case 2: target.y = minY; break;
            // For boxes spanning 0 to 300, one 100 wide goes to x = 100, and to 200 when aligned
            // right.
            case 3: target.x = (minX + maxRight - r.width) * 0.5f; break;
            case 5: target.x = maxRight - r.width; break;
            default: target.x = minX; break;
        }
        if (kind <= 2) {
            // A duplex module's second box would land on its first.
            auto seen = firstX.find(key.first);
            if (seen == firstX.end())
                firstX.emplace(key.first, r.x);
            else if (std::fabs(r.x - seen->second) <= r.width)
                target.x += 25.0f;
        }
        out.emplace_back(key, target);
    }
    return out;
}

void AlignCommand::move(const Key& key, float x, float y) const {
    Dorvel* module = Dorvel::findByUID(key.first);
    if (module == nullptr) return;
    // Without a canvas no box moves, but the callers still update the placements.
    if (instance != nullptr && instance->patchbay != nullptr && instance->patchbay->getScene() != nullptr) {
        std::vector<Body*> boxes;
        instance->patchbay->getScene()->findBodiesOf(module, boxes);
        for (Body* box : boxes)
            if (box->getSide() == key.second) box->moveTo(Point3{x, y, 0});
    }
}

bool AlignCommand::doCommand() {
    CommandBase::doCommand();
    // Computed again from the records on each do, not from where the boxes stand now.
    for (const auto& [key, target] : targets(records, kind)) {
        move(key, target.x, target.y);
        if (Dorvel* module = Dorvel::findByUID(key.first))
            module->setPlacement(WindowPlacement{target.x, target.y, target.width, target.height},
                                 static_cast<size_t>(key.second));
    }
    refreshCanvas();
    return true;
}

bool AlignCommand::undoCommand() {
    CommandBase::undoCommand();
    for (const auto& [key, r] : records) {
        Dorvel* module = Dorvel::findByUID(key.first);
        if (module == nullptr) continue;
        module->setPlacement(WindowPlacement{r.x, r.y, r.width, r.height}, static_cast<size_t>(key.second));
        move(key, r.x, r.y);
    }
    refreshCanvas();
    return undone();
}

}  // namespace quorel
