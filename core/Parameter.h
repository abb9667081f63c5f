#pragma once
// A typed, named value of a module: its value of one of four types, hard and user ranges,
// a curve between the normalized position 0..1 and the user range, choices, text forms and
// the snapshot used by presets. Notification is the owner's job (ParameterSource), never the
// parameter's own. No lock: the owner's threads touch it.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/NamedObject.h"

namespace quorel {

class ParameterSource;
class Dorvel;

// The value and user settings of one parameter, as presets keep them.
struct ParameterBasic {
    uint8_t boolValue = 0;
    std::string textValue;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    double userMin = 0.0;
    uint8_t hasUserMin = 0;
    double userMax = 0.0;
    uint8_t hasUserMax = 0;
    double mutationFactor = 0.0;
    uint8_t lockedForRandom = 0;
    uint8_t saveable = 0;
};

// A number of a parameter that one thread writes while others read it (a module's change on
// the audio thread, the editor's on the instance's, OSC): every access is whole. Nothing is
// ordered with it: a reader takes the number once and makes its text from that.
template <typename T>
class SharedNumber {
public:
    SharedNumber() = default;
    SharedNumber(T initial) : number(initial) {}
    SharedNumber(const SharedNumber&) = delete;
    SharedNumber& operator=(const SharedNumber&) = delete;
    SharedNumber& operator=(T next) {
        number.store(next, std::memory_order_relaxed);
        return *this;
    }
    operator T() const { return number.load(std::memory_order_relaxed); }

private:
    std::atomic<T> number{};
};

class Parameter : public NamedObject {
public:
    // Type codes (getType).
    static constexpr int32_t typeDouble = 0;
    static constexpr int32_t typeText = 1;  // free text, or a choice while the choice list is active
    static constexpr int32_t typeBool = 2;
    static constexpr int32_t typeInt = 3;

    // Curve codes (getCurve).
    static constexpr int32_t curveLinear = 0;
    static constexpr int32_t curveQuadratic = 1;
    static constexpr int32_t curveCubic = 2;
    static constexpr int32_t curveFrequency = 3;  // 20 Hz .. 20480 Hz whatever the range
    static constexpr int32_t curveCubicGain = 4;  // cubic, shown in decibels
    static constexpr int32_t curveDecibel = 5;
    static constexpr int32_t curveIntegerSteps = 6;

    // The float 0.9999 widened: where a strict bool turns true.
    static constexpr double strictBoolThreshold = static_cast<double>(0.9999f);

    // Text parameter.
    Parameter(ParameterSource* owner, int32_t id, const std::string& name, const std::string& value,
              int32_t controlKind, bool listed, const std::string& unit, int32_t curve);
    // Double parameter; an empty defaultText is made from the value.
    Parameter(ParameterSource* owner, int32_t id, const std::string& name, int32_t controlKind, bool listed,
              double value, double min, double max, double step, const std::string& unit, uint16_t precision,
              int32_t curve, const std::string& defaultText);
    // Int parameter.
    Parameter(ParameterSource* owner, int32_t id, const std::string& name, int32_t value, int32_t controlKind,
              bool listed, const std::string& unit, int32_t min, int32_t max, int32_t curve);
    // Bool parameter.
    Parameter(ParameterSource* owner, int32_t id, const std::string& name, bool value, int32_t controlKind,
              bool listed, int32_t curve);

    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;
    ~Parameter() override;

    // The virtual operations below keep the order of the parameter's virtual table.
    virtual int32_t getType() const;
    virtual int32_t getControlKind() const;
    virtual bool isListed() const;
    virtual bool isEditable() const;
    virtual void setEditable(bool flag);
    virtual bool isSaveable() const;
    virtual void setSaveable(bool flag);
    virtual bool isHostListed() const;
    virtual void setHostListed(bool flag);

    // Getters convert from the parameter's type; false only for an unknown type code.
    virtual bool getValue(int32_t& out) const;
    virtual bool getValue(float& out) const;
    virtual bool getValue(double& out) const;
    virtual const std::string& getStringValue() const;
    virtual bool getValue(std::string& out) const;  // the display text
    virtual bool getValue(bool& out) const;
    virtual void getValueText(std::string& out) const;  // the storage form of layouts
    virtual void getBasicValueText(const ParameterBasic& basic, std::string& out) const;

    // Setters convert into the parameter's type and tell nobody.
    virtual void setValue(int32_t value);
    virtual void setValue(const std::string& value);
    virtual void setValue(bool value);
    virtual void setValue(float value);
    virtual void setValue(double value);
    virtual void setIncrementedValue(int32_t steps, double value);
    virtual void setDecrementedValue(int32_t steps, double value);
    virtual void setValueToBasic(ParameterBasic& basic, const std::string& text);

    // A number from outside (a layout, a preset, a state chunk, an OSC message) held to the hard
    // range: beyond it (infinities too), the nearer end; NaN, the default. Double and int
    // parameters hold, a choice list's to its indices; a value inside the range (or at an end
    // rounded to single precision) stays to the bit. True when the value was held.
    bool holdToHardRange(double& value) const;
    // The same for a value's text, read as setValue (text) reads it: a number the range refuses
    // becomes the storage text of the held one; any other text stays as it is.
    bool holdToHardRange(std::string& text) const;
    // A number from outside for a choice list that lies between two of its entries: the entry
    // the module reads for it (as getValue gives an integer). True when the value was moved.
    bool holdToEntry(double& value) const;
    bool holdToEntry(std::string& text) const;
    // Whether the whole text of a double or int parameter is a number (a number holdToHardRange
    // reads counts: NaN, infinities, digits beyond every double); texts of the other types are
    // taken as they are.
    bool readsAsNumber(const std::string& text) const;
    // The same, and the number is finite: what setValue (text) takes without a word.
    bool readsAsFiniteNumber(const std::string& text) const;
    // The attribute of a parameter the module writes beyond its own range (a measured value
    // shown on a nominal scale): what was stored loads as it was, unheld.
    static constexpr const char* nominalRangeKey = "isNominalRange";

    // The value at normalized position x on the curve; false (out untouched) for an unknown curve.
    virtual bool fromNormalized(double& out, double x) const;
    virtual bool reservedQueryA();
    virtual bool reservedQueryB();
    // The current value's position 0..1 on the curve.
    virtual double toNormalized() const;

    virtual uint16_t getPrecision() const;
    virtual double getHardMin() const;
    virtual double getHardMax() const;
    virtual double getStep() const;
    virtual double getUserMin() const;
    virtual double getUserMax() const;
    virtual bool setUserMin(double x);
    virtual bool setUserMax(double x);

    virtual const std::vector<std::string>& getChoices() const;
    virtual void setChoices(const std::vector<std::string>& list);  // appends
    virtual bool addChoice(const std::string& text);
    virtual bool insertChoice(const std::string& before, const std::string& text);
    virtual bool removeChoice(const std::string& text);
    virtual bool removeChoiceAt(int32_t index);
    virtual bool setChoiceAt(const std::string& text, int32_t index);
    virtual void clearChoices();
    // A choice text that names no choice now (a pooled file that is offline) is kept to be
    // saved in place of the value, until the next value is set.
    // Instance's thread; any thread's new value lets the held text go.
    void holdChoiceText(const std::string& text) {
        heldChoice = text;
        holdingChoice.store(!text.empty(), std::memory_order_release);
    }
    const std::string& getHeldChoiceText() const;

    virtual int32_t getId() const;
    virtual bool equals(Parameter* other) const;
    // Takes over other's normalized position: what a parameter link carries. The position is
    // held inside [0, 1] (see linkPosition).
    virtual void copyFrom(Parameter* other);
    // A normalized position as a link carries it: inside [0, 1], and 0 for no number. A value
    // outside its user range (typed, automated or loaded within the hard range) has a position
    // beyond the ends, on the decibel curve even an infinite one; carried as it is, it would put
    // the linked parameter outside its own range, past its hard limits or at infinity. It pins
    // the linked parameter at the matching end instead.
    static double linkPosition(double position);
    virtual void copySettingsFrom(Parameter* other, bool withValue);
    virtual void setFromBasic(const ParameterBasic& basic, bool withValue);
    virtual void getBasic(ParameterBasic& basic, bool withValue) const;
    virtual std::string getUnit() const;
    virtual int32_t getCurve() const;
    virtual void setLockedForRandom(bool flag);
    virtual bool isLockedForRandom() const;
    virtual void setMutationFactor(double factor);
    virtual double getMutationFactor() const;
    virtual void setStrictBool(bool flag);
    virtual bool isStrictBool() const;
    virtual void setListed(bool flag);
    virtual void setPresetRange(double min, double max);
    virtual double getPresetMin() const;
    virtual double getPresetMax() const;
    virtual double getDefaultMutationFactor() const;
    virtual std::string getDefaultText() const;
    virtual void setDefaultText(const std::string& text);
    virtual void setHardMax(double x);
    virtual void setHardMin(double x);
    virtual bool isChoice() const;
    virtual void setAttribute(const std::string& key, const std::string& value);
    virtual bool getAttribute(const std::string& key, std::string& out) const;
    virtual bool hasAttribute(const std::string& key) const;
    virtual void copyAttributesTo(std::map<std::string, std::string>& target) const;
    // Objects the parameter carries for panels (the audio data a wave-view button shows): not
    // owned, never saved; null when the parameter has none under the key.
    void setObjectAttribute(const std::string& key, void* object) { objectAttributes[key] = object; }
    void* getObjectAttribute(const std::string& key) const {
        auto found = objectAttributes.find(key);
        return found == objectAttributes.end() ? nullptr : found->second;
    }
    virtual int64_t getTag(const std::string& key) const;
    virtual void setTag(const std::string& key, int64_t value);
    virtual void copyTagsTo(std::map<std::string, int64_t>& target) const;
    // Relative change by whole steps; true when the value changed.
    virtual bool increment(int32_t steps);
    virtual bool decrement(int32_t steps);

    // A literal must not pick the bool overload.
    void setValue(const char* text) { setValue(std::string(text ? text : "")); }

    ParameterSource* getOwner() const { return owner; }
    // The owner seen as a module; null when the owner is no module.
    Dorvel* getModule() const { return module; }
    const char* getDisplayFormat() const { return displayFormat; }

    // The number-to-integer rule of every conversion: nearest (halves to even) with round
    // behaviour on, toward zero with it off. Out-of-range numbers saturate.
    static int32_t toInteger(double value);
    static bool usesRoundBehaviour();

    // Tells the parameter model which sources are modules. The module base installs it; until
    // then every parameter's module is null. Main thread, before modules are made.
    using ModuleResolver = Dorvel* (*)(ParameterSource* owner);
    static void setModuleResolver(ModuleResolver resolver);

protected:
    int32_t id = 0;
    ParameterSource* owner = nullptr;
    SharedNumber<bool> boolValue{false};
    std::string textValue;
    SharedNumber<int32_t> intValue{0};
    SharedNumber<double> doubleValue{0.0};
    int32_t controlKind = 0;
    bool listed = false;
    bool hostListed = false;
    bool editable = true;
    bool saveable = true;
    std::string unit;
    uint16_t precision = 0;
    char displayFormat[32] = {};
    double hardMin = 0.0;
    double hardMax = 0.0;
    double step = 0.0;
    double userMin = 0.0;
    double userMax = 0.0;
    double presetMin = 0.0;
    double presetMax = 0.0;
    double mutationFactor = 0.0;
    double defaultMutationFactor = 0.0;
    int32_t type = typeDouble;
    int32_t curve = curveLinear;
    std::vector<std::string> choices;
    bool lockedForRandom = false;
    bool strictBool = false;
    bool choiceActive = false;
    std::string defaultText;
    std::map<std::string, std::string> attributes;
    std::map<std::string, int64_t> tags;
    std::map<std::string, void*> objectAttributes;
    // Written on the instance's thread only; a value set on any thread clears holdingChoice,
    // never the text, which a save may be reading.
    std::string heldChoice;
    std::atomic<bool> holdingChoice{false};
    Dorvel* module = nullptr;

private:
    friend class StoredValueText;
    Parameter(ParameterSource* owner, int32_t id, const std::string& name, int32_t type, int32_t kind, bool listed,
              int32_t curve);
    // The hard, user and preset ranges at once, the step and the default mutation factor.
    void setNumberRange(double min, double max, double stepSize);
    // Index of the current text in the choices, or -1.
    int32_t choiceIndexOfText() const;
    // getValue and setValue of the two number types: one switch over the kinds, the number type
    // deciding the conversions.
    template <typename Number>
    bool getNumber(Number& out) const;
    template <typename Number>
    void setNumber(Number value);
    // The hard maximum after a choice went; no choices left ends the choice list.
    void choiceRemoved();
    // increment (up) or decrement: false when the value stands at that end already.
    bool stepBy(int32_t steps, bool up);
    // A text that the choice list (when active) accepts; logs the refusal after errorPrefix.
    bool acceptsChoiceText(const std::string& text, const char* errorPrefix) const;
};

// A parameter's value in the storage form of layouts, taken now and made into text when asked:
// taking it copies the value, and a number's text (the costly part) waits. The text is the one
// getValueText gave when the value was taken.
class StoredValueText {
public:
    StoredValueText() = default;
    explicit StoredValueText(const Parameter& parameter);
    void get(std::string& out) const;

private:
    int32_t type = Parameter::typeText;
    bool flag = false;
    int32_t integer = 0;
    double number = 0.0;
    std::string text;
};

}  // namespace quorel
