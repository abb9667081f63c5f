#pragma once
// A group's parameter that stands for a parameter of a module inside the group. Reading goes
// straight to the target; writing goes through the target owner's setters (so the inner
// module's own overrides run) and then fires the target's update, which comes back to the
// proxy along the link it registered and ends there on the change thresholds of copyFrom.
// The target is not owned and must outlive the proxy.

#include <cstdint>
#include <string>

#include "core/Parameter.h"

namespace quorel {

class VirtualParameter : public Parameter {
public:
    // Takes control kind, type and name from the target; the rename is broadcast.
    VirtualParameter(ParameterSource* owner, int32_t id, Parameter* target);
    // Takes the given name (not broadcast) and control kind.
    VirtualParameter(ParameterSource* owner, int32_t id, Parameter* target, const std::string& name,
                     int32_t controlKind);
    ~VirtualParameter() override;

    Parameter* getTarget() const { return target; }
    // The control the group's generic panel shows for the proxy.
    void setControlKind(int32_t kind) { proxyControlKind = kind; }

    int32_t getType() const override;
    int32_t getControlKind() const override;
    bool isListed() const override;
    bool isEditable() const override;
    void setEditable(bool flag) override;
    bool isSaveable() const override;
    void setSaveable(bool flag) override;
    bool isHostListed() const override;
    void setHostListed(bool flag) override;
    bool getValue(int32_t& out) const override;
    bool getValue(float& out) const override;
    bool getValue(double& out) const override;
    const std::string& getStringValue() const override;
    bool getValue(std::string& out) const override;
    bool getValue(bool& out) const override;
    void getValueText(std::string& out) const override;
    void getBasicValueText(const ParameterBasic& basic, std::string& out) const override;
    void setValue(int32_t value) override;
    void setValue(const std::string& value) override;
    void setValue(bool value) override;
    void setValue(float value) override;
    void setValue(double value) override;
    void setIncrementedValue(int32_t steps, double value) override;
    void setDecrementedValue(int32_t steps, double value) override;
    void setValueToBasic(ParameterBasic& basic, const std::string& text) override;
    bool fromNormalized(double& out, double x) const override;
    bool reservedQueryA() override;
    bool reservedQueryB() override;
    double toNormalized() const override;
    uint16_t getPrecision() const override;
    double getHardMin() const override;
    double getHardMax() const override;
    double getStep() const override;
    double getUserMin() const override;
    double getUserMax() const override;
    bool setUserMin(double x) override;
    bool setUserMax(double x) override;
    const std::vector<std::string>& getChoices() const override;
    void setChoices(const std::vector<std::string>& list) override;
    bool addChoice(const std::string& text) override;
    bool insertChoice(const std::string& before, const std::string& text) override;
    bool removeChoice(const std::string& text) override;
    bool removeChoiceAt(int32_t index) override;
    bool setChoiceAt(const std::string& text, int32_t index) override;
    void clearChoices() override;
    void copyFrom(Parameter* from) override;
    void copySettingsFrom(Parameter* other, bool withValue) override;
    void setFromBasic(const ParameterBasic& basic, bool withValue) override;
    void getBasic(ParameterBasic& basic, bool withValue) const override;
    std::string getUnit() const override;
    int32_t getCurve() const override;
    void setLockedForRandom(bool flag) override;
    bool isLockedForRandom() const override;
    void setMutationFactor(double factor) override;
    double getMutationFactor() const override;
    bool isStrictBool() const override;
    void setListed(bool flag) override;
    double getPresetMin() const override;
    double getPresetMax() const override;
    double getDefaultMutationFactor() const override;
    std::string getDefaultText() const override;
    void setHardMax(double x) override;
    void setHardMin(double x) override;
    bool isChoice() const override;
    void setAttribute(const std::string& key, const std::string& value) override;
    bool getAttribute(const std::string& key, std::string& out) const override;
    bool hasAttribute(const std::string& key) const override;
    void copyAttributesTo(std::map<std::string, std::string>& into) const override;
    int64_t getTag(const std::string& key) const override;
    void setTag(const std::string& key, int64_t value) override;
    void copyTagsTo(std::map<std::string, int64_t>& into) const override;
    bool increment(int32_t steps) override;
    bool decrement(int32_t steps) override;

    using Parameter::setValue;

private:
    void registerWithTarget();
    // Fires the target's update after its owner accepted a new value.
    void fireTarget(bool accepted);
    // The position to carry from `from`; false when there is nothing to carry.
    bool positionFrom(const Parameter* from, double& position) const;

    Parameter* target = nullptr;
    int32_t proxyControlKind = 0;
};

}  // namespace quorel
