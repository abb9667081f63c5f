/*
 * Holds one text parameter and opens web addresses on request. The comment_set command changes the
 * text through setParameterValue() and then fireParameterUpdate(), and getComment() reads it back.
 * openAddress() works apart from that text: it hands on only what isWebAddress() accepts and logs
 * the rest through shownInLog().
 */
#include "modules/control/DorvelComment.h"

#include <algorithm>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/OpenURL.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"

namespace quorel {

namespace {

// No ports.
// 0 "Comment: "  text, edited in the module's own panel

const commands::Command ownCommands[] = {
    {"comment_set", "Set the comment:\n[string]"},
};

// The refused text as a log may show it: one line, printable ASCII, bounded.
std::string shownInLog(std::string_view text) {
    // The limit counts bytes: a 250-byte text becomes its first 200 plus "...", 203 in all, and a
    // two-byte UTF-8 character turns into two question marks.
    constexpr size_t longest = 200;
    std::string shown(text.substr(0, longest));
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    if (text.size() > longest) shown += "...";
    return shown;
}

}  // namespace

DorvelComment::DorvelComment() {
    typeId = "com.quorel.Comment";
    typeName = "Comment";
    NamedObject::setName("Comment");
    // Presets and the one-sample form; no mode, fade, randomize or mutate parameters.
    flags = flagValueSignal | flagRendersOffline | flagPresets;
    parameters.emplace(idComment, new Parameter(this, idComment, translate("Comment: "), "", controlTextArea, true,
                                                "", Parameter::curveLinear));
}

DorvelComment::~DorvelComment() = default;

std::string DorvelComment::getComment() {
    Parameter* comment = getParameter(idComment);
    return comment != nullptr ? comment->getStringValue() : std::string();
}

void DorvelComment::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool DorvelComment::getCommandHelp(const std::string& name, std::string& help) {
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void DorvelComment::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != "comment_set") {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    // A missing or non-string first argument leaves the comment as it was; the command is not
    // passed on to the base class either.
    if (arguments.empty() || arguments.front().type != OSCArgument::typeString) return;
    Parameter* comment = getParameter(idComment);
    if (comment == nullptr) return;
    setParameterValue(comment, arguments.front().stringValue);
    fireParameterUpdate(comment, true);
}

// The quorel:: prefix selects the free function; unqualified, the name would find this member,
// which would call itself without end.
bool DorvelComment::isWebAddress(std::string_view address) { return quorel::isWebAddress(address); }

bool DorvelComment::openAddress(std::string_view address) {
    if (!isWebAddress(address)) {
        logInfo() << "Comment: only http and https addresses are opened; refused: " << shownInLog(address);
        return false;
    }
    openURL(address);
    // True means the address was handed to openURL(), not that a page was seen to open.
    return true;
}

}  // namespace quorel
