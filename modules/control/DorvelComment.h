#pragma once
// A note inside a patch: a module without ports whose only parameter is the text, so the note
// is saved, restored, linked and reachable over OSC like any parameter.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Dorvel.h"

namespace quorel {

class DorvelComment : public Dorvel {
public:
    static constexpr int32_t idComment = 0;

    DorvelComment();
    ~DorvelComment() override;

    void process() override {}
    void processDiscrete() override {}
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    std::string getComment();

    // A clicked address in the note opens only when it is a web address (http or https): any
    // other scheme could start a program or reach a local file. True when it was handed on.
    static bool openAddress(std::string_view address);
    static bool isWebAddress(std::string_view address);
};

}  // namespace quorel
