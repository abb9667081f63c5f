/*
 * Resolves a control's listener and id to a parameter, then changes its value or its links. The
 * value actions check the number against the user range, set it through the owning source, have
 * that source fire an update and answer with the resulting normalized position. The link actions
 * fetch the parameter's links from the pool, which may not exist, and either show them or unlink
 * those that match at one end.
 */
#include "gui/windows/ParameterActions.h"

#include <cmath>
#include <vector>

#include "core/DorvelGUI.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "core/ParameterPool.h"
#include "core/ParameterSource.h"
#include "gui/widgets/EntryDialogs.h"
#include "gui/widgets/ParameterLinksDialog.h"

namespace quorel {

namespace {

Parameter* parameterOf(ControlListener* listener, int controlId) {
    return listener != nullptr ? listener->getParameterForControl(controlId) : nullptr;
}

// On these curves the value is a linear gain, while the user reads and types decibels.
bool isGainCurve(const Parameter& parameter) {
    return parameter.getCurve() == Parameter::curveCubicGain || parameter.getCurve() == Parameter::curveDecibel;
}

// Link ends are the same parameter when owner uid and id agree.
bool sameParameter(Parameter* a, Parameter* b) {
    // Without an owner there is no uid to compare, so only the same pointer counts as equal; two
    // nulls match.
    if (a == nullptr || b == nullptr || a->getOwner() == nullptr || b->getOwner() == nullptr) return a == b;
    return a->getId() == b->getId() && a->getOwner()->getSourceUID() == b->getOwner()->getSourceUID();
}

// Works through a local list of links, so unlinking does not disturb the loop. With towards set
// the link's second end must be the parameter, otherwise its first.
void removeLinks(ControlListener* listener, int controlId, bool towards) {
    Parameter* parameter = parameterOf(listener, controlId);
    if (parameter == nullptr) return;
    ParameterPool* pool = ParameterPool::instance();
    if (pool == nullptr) return;
    std::vector<ParameterLink> links;
    pool->getLinks(parameter, links);
    for (const ParameterLink& link : links)
        if (sameParameter(towards ? link.second : link.first, parameter)) pool->unlinkParameters(link.first, link.second, nullptr);
}

}  // namespace

double shownParameterValue(const Parameter& parameter) {
    double value = 0.0;
    parameter.getValue(value);
    // A gain of 1 shows as 0 and 0.5 as about -6.02; a gain of 0 gives minus infinity.
    return isGainCurve(parameter) ? 20.0 * std::log10(value) : value;
}

bool valueForEntry(const Parameter& parameter, double shown, double entry, double& value) {
    // Tested first, so confirming the dialog unchanged never sends the value through the rounding
    // of a decibel round trip.
    if (entry == shown) return false;
    const double low = parameter.getUserMin(), high = parameter.getUserMax();
    if (isGainCurve(parameter)) {
        // A range of 0 to 2 gives bounds of -9999 and about 6.02; an entry of 6 then sets 10^0.3,
        // about 1.995.
        const double lowDecibels = low > 0.0 ? 20.0 * std::log10(low) : -9999.0;
        const double highDecibels = 20.0 * std::log10(high);
        if (entry < lowDecibels || entry > highDecibels) return false;
        value = std::pow(10.0, entry * 0.05);
        return true;
    }
    if (entry < low || entry > high) return false;
    value = entry;
    return true;
}

double resetParameterToDefault(ControlListener* listener, int controlId) {
    Parameter* parameter = parameterOf(listener, controlId);
    if (parameter == nullptr || parameter->getOwner() == nullptr) return noParameterChange;
    const std::string text = parameter->getDefaultText();
    double number = 0.0;
    if (!QStringToDouble(text, number)) return noParameterChange;
    // The parsed number serves only this check; the owner is given the default text itself.
    if (number < parameter->getUserMin() || number > parameter->getUserMax()) return noParameterChange;
    ParameterSource* owner = parameter->getOwner();
    owner->setParameterValue(parameter, text);
    owner->fireParameterUpdate(parameter, true);
    return parameter->toNormalized();
}

double changeParameterValue(ControlListener* listener, int controlId) {
    Parameter* parameter = parameterOf(listener, controlId);
    if (parameter == nullptr || parameter->getOwner() == nullptr) return noParameterChange;
    // Read once, before the dialog, so the number offered and the number the entry is compared
    // with are the same.
    const double shown = shownParameterValue(*parameter);
    SelectedDoubleEntryDialog dialog(wxString::FromUTF8(parameter->getName()), "Change value", shown);
    if (dialog.ShowModal() != wxID_OK) return noParameterChange;
    double value = 0.0;
    if (!valueForEntry(*parameter, shown, dialog.getValue(), value)) return noParameterChange;
    ParameterSource* owner = parameter->getOwner();
    owner->setParameterValue(parameter, value);
    owner->fireParameterUpdate(parameter, true);
    return parameter->toNormalized();
}

void manageParameterLinks(ControlListener* listener, int controlId) {
    Parameter* parameter = parameterOf(listener, controlId);
    ParameterPool* pool = parameter != nullptr ? ParameterPool::instance() : nullptr;
    if (pool == nullptr) return;
    std::vector<ParameterLink> links;
    pool->getLinks(parameter, links);
    if (links.empty()) return;
    ParameterLinksManagementDialog dialog(nullptr, links);
    dialog.ShowModal();
}

void removeParameterLinksTo(ControlListener* listener, int controlId) { removeLinks(listener, controlId, true); }

void removeParameterLinksFrom(ControlListener* listener, int controlId) { removeLinks(listener, controlId, false); }

}  // namespace quorel
