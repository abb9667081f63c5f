#pragma once
// "Change dorvels colour" and "Reset dorvels colour": a custom body colour for the modules of
// the selected boxes, and back to the skin's colours. The layout saves the colour, so both mark
// the patch modified (and undo puts the flag back).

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
    // Gives each listed module back the colour it had before the do (or none).
    bool undoCommand() override;

    const std::array<uint8_t, 4>& getColour() const { return colour; }
    const std::vector<std::string>& getUIDs() const { return uids; }

private:
    std::array<uint8_t, 4> colour;
    std::vector<std::string> uids;
    std::map<std::string, std::array<float, 4>> previous;  // by the last do; modules without a colour absent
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
