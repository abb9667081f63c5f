#pragma once
// "Change dorvels colour" and "Reset dorvels colour": a custom body colour for the modules of
// the selected boxes, and back to the skin's colours. Neither touches the modified flag: the
// colour is a matter of the view, kept in the module and its boxes only.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gui/main/CommandBase.h"

namespace quorel {

class GLObject;

class ChangeColourCommand : public CommandBase {
public:
    // colour: red, green, blue, alpha bytes; uids in selection order.
    ChangeColourCommand(const std::string& name, DorvelInstance* instance, const std::array<uint8_t, 4>& colour,
                        const std::vector<std::string>& uids);
    bool doCommand() override;
    // Clears the listed modules' colour (a colour they had before is not brought back).
    bool undoCommand() override;

    const std::array<uint8_t, 4>& getColour() const { return colour; }
    const std::vector<std::string>& getUIDs() const { return uids; }

private:
    std::array<uint8_t, 4> colour;
    std::vector<std::string> uids;
};

class ResetColourCommand : public CommandBase {
public:
    ResetColourCommand(const std::vector<GLObject*>& selection, DorvelInstance* instance);
    bool doCommand() override;
    // Puts back the colours the first do found.
    bool undoCommand() override;

    const std::vector<std::string>& getUIDs() const { return uids; }

private:
    std::vector<std::string> uids;
    std::map<std::string, std::array<float, 4>> remembered;
};

}  // namespace quorel
