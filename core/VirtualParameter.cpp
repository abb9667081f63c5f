/*
 * Mirrors one parameter of an inner module on its group. Both constructors register the proxy with
 * the target's owner, and the destructor undoes that through the same owner. A value written with
 * setValue runs through the owner's setParameterValue to fireTarget, while copyFrom takes in both
 * foreign links and the echo of such an update. Most other methods forward to the target and fall
 * back to the proxy's own Parameter state when there is none. The control kind and a cached type
 * stay with the proxy, and the cached type picks the branch in copyFrom.
 */
#include "core/VirtualParameter.h"

#include <cmath>

#include "base/PluginLog.h"
#include "core/ParameterSource.h"

namespace quorel {

namespace {
// Only the presence of this attribute on the target is tested here; its value is not read.
const char* const dynamicChoiceKey = "isDynamicChoice";
}  // namespace

// The base starts with an empty name, which the body replaces once the target is known. With a
// null target the proxy still exists, but keeps that empty name and control kind 0.
VirtualParameter::VirtualParameter(ParameterSource* owningGroup, int32_t parameterId, Parameter* exposed)
    : Parameter(owningGroup, parameterId, "", false, 0, true, 0), target(exposed) {
    // Comes before the null test so that a missing target is logged as well.
    registerWithTarget();
    if (!target) return;
    // Copied once: a later change of the target's control kind does not reach the proxy, which
    // setControlKind can change on its own.
    proxyControlKind = target->getControlKind();
    type = target->getType();
    setName(target->getName());
}

// The given name and control kind are kept even without a target; only the type then stays as the
// base constructor left it.
VirtualParameter::VirtualParameter(ParameterSource* owningGroup, int32_t parameterId, Parameter* exposed,
                                   const std::string& parameterName, int32_t kind)
    : Parameter(owningGroup, parameterId, "", false, 0, true, 0), target(exposed), proxyControlKind(kind) {
    registerWithTarget();
    if (target) type = target->getType();
    // Assigned directly rather than through setName, which is what keeps this constructor from
    // broadcasting a rename.
    name = parameterName;
}

// Reads the owner and id from the target itself, so the target has to be alive here. Without the
// removals the owner would keep pointers to a destroyed proxy.
VirtualParameter::~VirtualParameter() {
    if (!target) return;
    ParameterSource* targetOwner = target->getOwner();
    if (!targetOwner) return;
    const int32_t targetId = target->getId();
    // The attribute is looked up again instead of being remembered from registration, so it must
    // not be taken off the target while the proxy lives.
    if (target->hasAttribute(dynamicChoiceKey)) targetOwner->removeChoiceFollower(targetId, this);
    targetOwner->removeLinkTarget(targetId, this);
    targetOwner->removeEditableFollower(targetId, this);
}

// Runs inside the constructors, before the proxy has its final name. A target without an owner is
// accepted silently: it can still be read, but setValue and copyFrom then do nothing.
void VirtualParameter::registerWithTarget() {
    if (!target) {
        logError() << "VirtualParameter(" << getId() << ") made without a target";
        return;
    }
    ParameterSource* targetOwner = target->getOwner();
    if (!targetOwner) return;
    const int32_t targetId = target->getId();
    // The link brings the target's updates to copyFrom, and the second registration follows its
    // editable state. Each add here has its matching remove in the destructor.
    targetOwner->addLinkTarget(targetId, this);
    targetOwner->addEditableFollower(targetId, this);
    // Decided only at construction, so the attribute has to be on the target before the proxy is
    // made.
    if (target->hasAttribute(dynamicChoiceKey)) targetOwner->addChoiceFollower(targetId, this);
}

// Expects a target with an owner, which the callers check first. A value the owner did not accept
// fires nothing.
void VirtualParameter::fireTarget(bool accepted) {
    if (accepted) target->getOwner()->fireParameterUpdate(target, true);
}

// ---------------------------------------------------------------------------------------------
// The proxy's own parts

int32_t VirtualParameter::getType() const { return target ? target->getType() : Parameter::getType(); }
// Answers from the proxy's own field, so the group can show a different control than the inner
// module does for the same parameter.
int32_t VirtualParameter::getControlKind() const { return proxyControlKind; }

// Never written as a parameter of the group: the inner module saves the target.
bool VirtualParameter::isSaveable() const { return false; }
// The flag is dropped, so no caller can make the group save the value a second time.
void VirtualParameter::setSaveable(bool) {}

void VirtualParameter::setHostListed(bool flag) { hostListed = flag; }

// ---------------------------------------------------------------------------------------------
// Writing goes through the target's owner, then the target's update is fired

void VirtualParameter::setValue(int32_t value) {
    // The value keeps its C++ type, so the owner's setParameterValue overload for that type runs.
    // The same holds for the overloads below.
    if (target && target->getOwner()) fireTarget(target->getOwner()->setParameterValue(target, value));
}

void VirtualParameter::setValue(const std::string& value) {
    if (target && target->getOwner()) fireTarget(target->getOwner()->setParameterValue(target, value));
}

void VirtualParameter::setValue(bool value) {
    if (target && target->getOwner()) fireTarget(target->getOwner()->setParameterValue(target, value));
}

void VirtualParameter::setValue(float value) {
    if (target && target->getOwner()) fireTarget(target->getOwner()->setParameterValue(target, value));
}

void VirtualParameter::setValue(double value) {
    if (target && target->getOwner()) fireTarget(target->getOwner()->setParameterValue(target, value));
}

void VirtualParameter::setIncrementedValue(int32_t steps, double value) {
    if (!target || !target->getOwner()) return;
    // The value is set first because the steps count from it. When the owner returns false for it,
    // no step follows.
    if (target->getOwner()->setParameterValue(target, value)) target->getOwner()->incrementParameter(target, steps);
}

void VirtualParameter::setDecrementedValue(int32_t steps, double value) {
    if (!target || !target->getOwner()) return;
    // Same order as in setIncrementedValue: the starting value first, then the steps down from it.
    if (target->getOwner()->setParameterValue(target, value)) target->getOwner()->decrementParameter(target, steps);
}

// A link carries a position held inside [0, 1]. The target's own update coming back is taken as
// it is, so that a target value outside its user range stays where it is (the echo computes the
// value it already holds); only an echo without a finite position carries nothing.
bool VirtualParameter::positionFrom(const Parameter* from, double& position) const {
    const double raw = from->toNormalized();
    // A foreign position of 1.2 is carried as 1.0, while the target's own 1.2 stays 1.2. Holding
    // the echo to 1.0 as well would make copyFrom pull the target back to the end of its range.
    if (from != target) {
        position = linkPosition(raw);
        return true;
    }
    position = raw;
    return std::isfinite(raw);
}

// The proxy is a link target of its target, so the target's own update comes back here: the
// thresholds make the proxy fire nothing when the target already holds the value.
void VirtualParameter::copyFrom(Parameter* from) {
    // A proxy copying from itself would only compare the target with itself, since its reads go
    // there. The owner is needed because the writes below go through it.
    if (!from || from == this || !target || !target->getOwner()) return;
    ParameterSource* targetOwner = target->getOwner();
    // Uses the type cached at construction, not getType. A type outside these four cases carries
    // nothing.
    switch (type) {
        case typeDouble: {
            double position = 0.0, current = 0.0, next = 0.0;
            if (!positionFrom(from, position)) return;
            // The result is not checked; current keeps its 0.0 if the target writes nothing.
            target->getValue(current);
            // An infinite value would pass the difference test below and be written to the target,
            // so it has to stop here.
            if (!target->fromNormalized(next, position) || !std::isfinite(next)) return;
            const double difference = std::fabs(next - current);
            const int32_t targetCurve = target->getCurve();
            const bool gainCurve = targetCurve == curveCubicGain || targetCurve == curveDecibel;
            // Gain curves get a finer threshold. A difference of 0.000005 is ignored on other
            // curves because it is below 1e-5, but is written on a cubic gain or decibel curve
            // because it is above 1e-7. On the echo the difference is about zero, which ends the
            // round trip.
            if (difference > 1e-5 || (gainCurve && difference > 1e-7))
                fireTarget(targetOwner->setParameterValue(target, next));
            return;
        }
        case typeText:
            // A source that is not text drives a choice by position, so a knob can sweep through
            // the entries. Its text would be a number and not the name of an entry.
            if (target->isChoice() && from->getType() != typeText) {
                double position = 0.0, current = 0.0, next = 0.0;
                if (!positionFrom(from, position)) return;
                target->getValue(current);
                if (!target->fromNormalized(next, position)) return;
                // The choice is compared and set as a number here; no text is involved.
                if (std::fabs(next - current) > 1e-5) fireTarget(targetOwner->setParameterValue(target, next));
            } else {
                // Reached by a text source, or by a target that is plain text. The source's text
                // is taken as it is, and equal texts end the echo.
                std::string fromText, targetText;
                from->getValue(fromText);
                target->getValue(targetText);
                if (fromText != targetText) fireTarget(targetOwner->setParameterValue(target, fromText));
            }
            return;
        // Flags are compared directly, without a position or threshold: after a write both sides
        // agree and the echo stops.
        case typeBool: {
            bool fromFlag = false, targetFlag = false;
            from->getValue(fromFlag);
            target->getValue(targetFlag);
            if (fromFlag != targetFlag) fireTarget(targetOwner->setParameterValue(target, fromFlag));
            return;
        }
        case typeInt: {
            double position = 0.0, next = 0.0;
            if (!positionFrom(from, position) || !target->fromNormalized(next, position)) return;
            // Converted to a whole number before comparing, so a fraction left over from the
            // position cannot count as a change. If the target holds 3 and the position converts
            // to 3, nothing is written or fired.
            const int32_t rounded = toInteger(next);
            int32_t current = 0;
            target->getValue(current);
            if (rounded != current) fireTarget(targetOwner->setParameterValue(target, rounded));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Everything else reads or changes the target

bool VirtualParameter::isListed() const {
    // This pattern repeats below. The call on the target is virtual, so a target that is itself a
    // proxy passes it on down the chain. The qualified Parameter call reaches the base version; an
    // unqualified one would call this override again without end.
    return target ? target->isListed() : Parameter::isListed();
}

bool VirtualParameter::isEditable() const {
    return target ? target->isEditable() : Parameter::isEditable();
}

// Changes the target directly, not a flag of the proxy, so the inner module's parameter is
// affected as well. The setters below that forward to the target work the same way.
void VirtualParameter::setEditable(bool flag) {
    if (target)
        target->setEditable(flag);
    else
        Parameter::setEditable(flag);
}

bool VirtualParameter::isHostListed() const {
    return target ? target->isHostListed() : Parameter::isHostListed();
}

bool VirtualParameter::getValue(int32_t& out) const {
    return target ? target->getValue(out) : Parameter::getValue(out);
}

bool VirtualParameter::getValue(float& out) const {
    return target ? target->getValue(out) : Parameter::getValue(out);
}

bool VirtualParameter::getValue(double& out) const {
    return target ? target->getValue(out) : Parameter::getValue(out);
}

// The reference is the one the target hands out, so its lifetime depends on the target and not on
// the proxy.
const std::string& VirtualParameter::getStringValue() const {
    return target ? target->getStringValue() : Parameter::getStringValue();
}

bool VirtualParameter::getValue(std::string& out) const {
    return target ? target->getValue(out) : Parameter::getValue(out);
}

bool VirtualParameter::getValue(bool& out) const {
    return target ? target->getValue(out) : Parameter::getValue(out);
}

void VirtualParameter::getValueText(std::string& out) const {
    if (target)
        target->getValueText(out);
    else
        Parameter::getValueText(out);
}

void VirtualParameter::getBasicValueText(const ParameterBasic& basic, std::string& out) const {
    if (target)
        target->getBasicValueText(basic, out);
    else
        Parameter::getBasicValueText(basic, out);
}

void VirtualParameter::setValueToBasic(ParameterBasic& basic, const std::string& text) {
    if (target)
        target->setValueToBasic(basic, text);
    else
        Parameter::setValueToBasic(basic, text);
}

bool VirtualParameter::fromNormalized(double& out, double x) const {
    return target ? target->fromNormalized(out, x) : Parameter::fromNormalized(out, x);
}

bool VirtualParameter::reservedQueryA() {
    return target ? target->reservedQueryA() : Parameter::reservedQueryA();
}

bool VirtualParameter::reservedQueryB() {
    return target ? target->reservedQueryB() : Parameter::reservedQueryB();
}

// When the proxy is itself the source of a link, the receiver's copyFrom gets the target's
// position through this call.
double VirtualParameter::toNormalized() const {
    return target ? target->toNormalized() : Parameter::toNormalized();
}

uint16_t VirtualParameter::getPrecision() const {
    return target ? target->getPrecision() : Parameter::getPrecision();
}

double VirtualParameter::getHardMin() const {
    return target ? target->getHardMin() : Parameter::getHardMin();
}

double VirtualParameter::getHardMax() const {
    return target ? target->getHardMax() : Parameter::getHardMax();
}

double VirtualParameter::getStep() const {
    return target ? target->getStep() : Parameter::getStep();
}

double VirtualParameter::getUserMin() const {
    return target ? target->getUserMin() : Parameter::getUserMin();
}

double VirtualParameter::getUserMax() const {
    return target ? target->getUserMax() : Parameter::getUserMax();
}

// The bound is set on the target and the result is the target's answer. The proxy keeps no range
// of its own beside it.
bool VirtualParameter::setUserMin(double x) {
    return target ? target->setUserMin(x) : Parameter::setUserMin(x);
}

bool VirtualParameter::setUserMax(double x) {
    return target ? target->setUserMax(x) : Parameter::setUserMax(x);
}

const std::vector<std::string>& VirtualParameter::getChoices() const {
    return target ? target->getChoices() : Parameter::getChoices();
}

// The choice edits from here to clearChoices work on the target's own list. They bypass
// setParameterValue and fireTarget, unlike the value setters.
void VirtualParameter::setChoices(const std::vector<std::string>& list) {
    if (target)
        target->setChoices(list);
    else
        Parameter::setChoices(list);
}

bool VirtualParameter::addChoice(const std::string& text) {
    return target ? target->addChoice(text) : Parameter::addChoice(text);
}

bool VirtualParameter::insertChoice(const std::string& before, const std::string& text) {
    return target ? target->insertChoice(before, text) : Parameter::insertChoice(before, text);
}

bool VirtualParameter::removeChoice(const std::string& text) {
    return target ? target->removeChoice(text) : Parameter::removeChoice(text);
}

bool VirtualParameter::removeChoiceAt(int32_t index) {
    return target ? target->removeChoiceAt(index) : Parameter::removeChoiceAt(index);
}

bool VirtualParameter::setChoiceAt(const std::string& text, int32_t index) {
    return target ? target->setChoiceAt(text, index) : Parameter::setChoiceAt(text, index);
}

void VirtualParameter::clearChoices() {
    if (target)
        target->clearChoices();
    else
        Parameter::clearChoices();
}

// Even with withValue set, this method calls neither the owner's setter nor fireTarget; the target
// handles the copy alone.
void VirtualParameter::copySettingsFrom(Parameter* other, bool withValue) {
    if (target)
        target->copySettingsFrom(other, withValue);
    else
        Parameter::copySettingsFrom(other, withValue);
}

void VirtualParameter::setFromBasic(const ParameterBasic& basic, bool withValue) {
    if (target)
        target->setFromBasic(basic, withValue);
    else
        Parameter::setFromBasic(basic, withValue);
}

// The target fills the structure, so the proxy's own control kind plays no part in it.
void VirtualParameter::getBasic(ParameterBasic& basic, bool withValue) const {
    if (target)
        target->getBasic(basic, withValue);
    else
        Parameter::getBasic(basic, withValue);
}

std::string VirtualParameter::getUnit() const {
    return target ? target->getUnit() : Parameter::getUnit();
}

// The same curve that copyFrom asks the target for when it picks its threshold.
int32_t VirtualParameter::getCurve() const {
    return target ? target->getCurve() : Parameter::getCurve();
}

void VirtualParameter::setLockedForRandom(bool flag) {
    if (target)
        target->setLockedForRandom(flag);
    else
        Parameter::setLockedForRandom(flag);
}

bool VirtualParameter::isLockedForRandom() const {
    return target ? target->isLockedForRandom() : Parameter::isLockedForRandom();
}

void VirtualParameter::setMutationFactor(double factor) {
    if (target)
        target->setMutationFactor(factor);
    else
        Parameter::setMutationFactor(factor);
}

double VirtualParameter::getMutationFactor() const {
    return target ? target->getMutationFactor() : Parameter::getMutationFactor();
}

bool VirtualParameter::isStrictBool() const {
    return target ? target->isStrictBool() : Parameter::isStrictBool();
}

// Reaches the target, unlike setSaveable, whose flag is dropped.
void VirtualParameter::setListed(bool flag) {
    if (target)
        target->setListed(flag);
    else
        Parameter::setListed(flag);
}

double VirtualParameter::getPresetMin() const {
    return target ? target->getPresetMin() : Parameter::getPresetMin();
}

double VirtualParameter::getPresetMax() const {
    return target ? target->getPresetMax() : Parameter::getPresetMax();
}

double VirtualParameter::getDefaultMutationFactor() const {
    return target ? target->getDefaultMutationFactor() : Parameter::getDefaultMutationFactor();
}

std::string VirtualParameter::getDefaultText() const {
    return target ? target->getDefaultText() : Parameter::getDefaultText();
}

void VirtualParameter::setHardMax(double x) {
    if (target)
        target->setHardMax(x);
    else
        Parameter::setHardMax(x);
}

void VirtualParameter::setHardMin(double x) {
    if (target)
        target->setHardMin(x);
    else
        Parameter::setHardMin(x);
}

bool VirtualParameter::isChoice() const {
    return target ? target->isChoice() : Parameter::isChoice();
}

// Attributes live on the target. Setting the dynamic choice key through an existing proxy
// therefore marks the target but does not register this proxy as a choice follower.
void VirtualParameter::setAttribute(const std::string& key, const std::string& value) {
    if (target)
        target->setAttribute(key, value);
    else
        Parameter::setAttribute(key, value);
}

bool VirtualParameter::getAttribute(const std::string& key, std::string& out) const {
    return target ? target->getAttribute(key, out) : Parameter::getAttribute(key, out);
}

bool VirtualParameter::hasAttribute(const std::string& key) const {
    return target ? target->hasAttribute(key) : Parameter::hasAttribute(key);
}

void VirtualParameter::copyAttributesTo(std::map<std::string, std::string>& into) const {
    if (target)
        target->copyAttributesTo(into);
    else
        Parameter::copyAttributesTo(into);
}

int64_t VirtualParameter::getTag(const std::string& key) const {
    return target ? target->getTag(key) : Parameter::getTag(key);
}

// Tags are shared with the target too: a tag set through the proxy is seen by code that holds the
// target, and the other way round.
void VirtualParameter::setTag(const std::string& key, int64_t value) {
    if (target)
        target->setTag(key, value);
    else
        Parameter::setTag(key, value);
}

void VirtualParameter::copyTagsTo(std::map<std::string, int64_t>& into) const {
    if (target)
        target->copyTagsTo(into);
    else
        Parameter::copyTagsTo(into);
}

// Steps the target directly, whereas setIncrementedValue goes through the owner's
// incrementParameter.
bool VirtualParameter::increment(int32_t steps) {
    return target ? target->increment(steps) : Parameter::increment(steps);
}

bool VirtualParameter::decrement(int32_t steps) {
    return target ? target->decrement(steps) : Parameter::decrement(steps);
}

}  // namespace quorel
