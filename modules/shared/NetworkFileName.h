#pragma once
// The "filename_set" OSC command of the recording modules: its string argument names the file
// to write.

#include <string>
#include <vector>

#include "core/OSCCallback.h"

namespace quorel {

class Dorvel;
class Parameter;

inline constexpr const char* fileNameCommand = "filename_set";
inline constexpr const char* fileNameCommandHelp = "Set the filename for recording:\n[string]";

// A path from the network may name only files in the user's audio folder: one inside it is set
// into the parameter and fired; one outside is refused with an error line and message. Without a
// string argument nothing happens.
void applyNetworkFileName(Dorvel& module, Parameter* file, const std::vector<OSCArgument>& arguments);

}  // namespace quorel
