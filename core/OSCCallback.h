#pragma once
// The receiver of OSC commands addressed to an object (every module is one).

#include <cstdint>
#include <string>
#include <vector>

namespace quorel {

// One argument of an OSC message.
struct OSCArgument {
    static constexpr int32_t typeInt = 0;
    static constexpr int32_t typeFloat = 1;
    static constexpr int32_t typeString = 2;

    int32_t type = typeInt;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    std::string stringValue;
};

class OSCCallback {
public:
    OSCCallback() = default;
    virtual ~OSCCallback() = default;

    // The virtual operations below keep the order of the callback's virtual table.
    virtual void getCommands(std::vector<std::string>& names) { (void)names; }
    virtual bool getCommandHelp(const std::string& name, std::string& help) {
        (void)name;
        (void)help;
        return false;
    }
    // Runs on the OSC receive thread with the message's full address.
    virtual void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) = 0;
    // Called by the OSC server after it rebuilt its address space and registered the object's
    // commands: objects listening on addresses of their own register them again here.
    virtual void registerWithOSCServer() {}
};

}  // namespace quorel
