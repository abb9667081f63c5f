/*
 * Brings values that do not suit their parameter to ones that do, and logs what was done. Each
 * hold tries the hard range, then the entries; the text form also replaces what is no finite
 * number. All messages end in line, which logs a parameter once and stops at a limit. begin names
 * the source and resets both, so it comes before a new run of holds.
 */
#include "core/HeldValueLog.h"

#include <charconv>

#include "base/PluginLog.h"
#include "core/Parameter.h"
#include "core/ParameterSource.h"

namespace quorel {

std::string HeldValueLog::numberText(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    return written.ec == std::errc() ? std::string(buffer, written.ptr) : std::string();
}

void HeldValueLog::begin(std::string name) {
    from = std::move(name);
    told.clear();
    lines = 0;
}

// True means text was replaced, whether or not a line was logged.
bool HeldValueLog::hold(const Parameter& parameter, std::string& text) {
    const std::string was = text;
    if (parameter.holdToHardRange(text)) {
        tell(parameter, was, text);
        return true;
    }
    if (parameter.holdToEntry(text)) {
        tellEntry(parameter, was, text);
        return true;
    }
    if (parameter.readsAsFiniteNumber(text)) return false;
    // No number, or one no range held (a value the module writes beyond its nominal range).
    const bool number = parameter.readsAsNumber(text);
    // This overwrites text with the parameter's present value, so the number test has to come
    // first. With a present value of 3, "abc" is logged as: value "abc" is no number; 3 kept.
    parameter.getValueText(text);
    keep(parameter, number ? "value " + was + " is no finite number" : "value \"" + was + "\" is no number", text);
    return true;
}

bool HeldValueLog::hold(const Parameter& parameter, double& value) {
    const double was = value;
    if (parameter.holdToHardRange(value)) {
        tell(parameter, numberText(was), numberText(value));
        return true;
    }
    if (!parameter.holdToEntry(value)) return false;
    tellEntry(parameter, numberText(was), numberText(value));
    return true;
}

void HeldValueLog::keep(const Parameter& parameter, const std::string& why, const std::string& kept) {
    line(parameter.getOwner(), parameter.getId(), parameter.getName(), why + "; " + kept + " kept");
}

void HeldValueLog::tellEntry(const Parameter& parameter, const std::string& was, const std::string& used) {
    line(parameter.getOwner(), parameter.getId(), parameter.getName(),
         "value " + was + " lies between two of its entries; " + used + " used");
}

void HeldValueLog::tell(const Parameter& parameter, const std::string& was, const std::string& used) {
    tell(parameter.getOwner(), parameter.getId(), parameter.getName(), parameter.getHardMin(), parameter.getHardMax(),
         was, used);
}

void HeldValueLog::tell(ParameterSource* owner, int32_t id, const std::string& name, double low, double high,
                        const std::string& was, const std::string& used) {
    line(owner, id, name,
         "value " + was + " does not fit its range " + numberText(low) + " to " + numberText(high) + "; " + used +
             " used");
}

void HeldValueLog::line(ParameterSource* owner, int32_t id, const std::string& name, const std::string& what) {
    const std::string uid = owner != nullptr ? owner->getSourceUID() : std::string();
    // The limit is tested first, so told stops growing once it is passed. Parameters without an
    // owner share the empty uid and differ by id alone.
    if (lines > maxLines || !told.emplace(uid, id).second) return;
    // With maxLines at 3, three parameters get a line, the fourth triggers the closing note, and
    // later ones return above.
    if (++lines > maxLines) {
        logError() << from << ": more values beyond their parameters' ranges, or no numbers, were held; they are not "
                   << "logged";
        return;
    }
    logError() << from << ": " << (owner != nullptr ? owner->getName() : std::string("?")) << " (" << uid
               << "), parameter \"" << name << "\": " << what;
}

}  // namespace quorel
