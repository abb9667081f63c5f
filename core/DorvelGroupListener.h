#pragma once
// What a group tells its listeners: members added and removed, and its pins re-created.

#include <cstdint>

namespace quorel {

class Dorvel;
class DorvelGroup;

struct DorvelGroupEvent {
    static constexpr int32_t moduleAdded = 0;
    static constexpr int32_t moduleRemoved = 1;
    static constexpr int32_t portsAboutToChange = 2;  // module is the group itself
    static constexpr int32_t portsChanged = 3;        // module is the group itself

    int32_t kind = moduleAdded;
    Dorvel* module = nullptr;
    DorvelGroup* group = nullptr;
};

class DorvelGroupListener {
public:
    virtual ~DorvelGroupListener() = default;
    virtual void groupChanged(const DorvelGroupEvent& event) = 0;
};

}  // namespace quorel
