#pragma once
// "Align Selection": the selected module boxes lined up or spaced out on the canvas. Only box
// positions and the modules' placements change; the records keep the positions from before the
// first do, so every redo gives the same result.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/main/CommandBase.h"

namespace quorel {

class GLObject;

class AlignCommand : public CommandBase {
public:
    // kind: 0 centre horizontally, 1 top, 2 bottom, 3 centre vertically, 4 left, 5 right,
    // 6 distribute horizontally (gaps of 20), 7 distribute vertically (gaps of 50).
    AlignCommand(const std::vector<GLObject*>& selection, DorvelInstance* instance, int32_t kind);
    bool doCommand() override;
    bool undoCommand() override;

    struct Record {
        float x = 0, y = 0, width = 0, height = 0;
    };
    using Key = std::pair<std::string, int32_t>;  // module uid, box part index

    // The targets of the kind for the records, in record order (kinds 0-2 shift a module's
    // second box that overlaps its first by 25).
    static std::vector<std::pair<Key, Record>> targets(const std::map<Key, Record>& records, int32_t kind);

private:
    void move(const Key& key, float x, float y) const;
    int32_t kind;
    std::map<Key, Record> records;
};

}  // namespace quorel
