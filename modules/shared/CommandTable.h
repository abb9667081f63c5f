#pragma once
// A module's own OSC commands with their help texts, listed after the base's commands.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/StringRoutines.h"

namespace quorel::commands {

struct Command {
    std::string_view name;
    std::string_view help;
};

inline void appendNames(std::span<const Command> table, std::vector<std::string>& names) {
    for (const Command& command : table) names.emplace_back(command.name);
}

// False, help untouched, for a name the table does not hold.
inline bool findHelp(std::span<const Command> table, const std::string& name, std::string& help) {
    for (const Command& command : table) {
        if (command.name != name) continue;
        help = command.help;
        return true;
    }
    return false;
}

// The last component of an OSC address: the command name.
inline std::string commandOf(const std::string& address) {
    std::vector<std::string> pieces;
    splitString(address, "/", pieces);
    return pieces.empty() ? std::string() : pieces.back();
}

}  // namespace quorel::commands
