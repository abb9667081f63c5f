/*
 * Holds one value as a double, text, bool or 32-bit integer and converts between these forms,
 * display text, storage text and a slider position from 0 to 1. Getters, setters and steps switch
 * on the type given at construction. Positions refer to the user range, which lies inside the hard
 * range; the preset range is the baseline that tells a snapshot whether the user moved an end. A
 * choice list sets the hard maximum to its last index. The plain setters do not clamp to a range:
 * holding a number to the hard range or to a whole entry is a separate step for the caller.
 */
#include "core/Parameter.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <type_traits>
#include <system_error>
#include <typeinfo>

#include "base/PluginLog.h"
#include "core/MathRoutines.h"
#include "core/NumberText.h"
#include "core/Preferences.h"

namespace quorel {

namespace {

// The preference is read once per process, by the first usesRoundBehaviour call, so a later change
// to the config has no effect on a running process.
std::once_flag g_roundBehaviourRead;
std::atomic<bool> g_roundBehaviour{true};
// Consulted only while a parameter is being constructed: installing a resolver later does not
// revisit parameters that already exist.
std::atomic<Parameter::ModuleResolver> g_moduleResolver{nullptr};

// The value starts at 1, so rounding stays on if the read leaves it untouched; a number other than
// 1 turns it off.
void readRoundBehaviour() {
    int value = 1;
    readConfigInt(pref::parameterUseRoundBehavior.name, &value);
    bool on = value == 1;
    g_roundBehaviour.store(on, std::memory_order_relaxed);
    if (on) logInfo() << "Parameter round behaviour enabled";
}

// A 64-bit long needs at most 20 characters with its sign, so 32 bytes hold it and the terminator.
std::string intText(long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld", value);
    return text;
}

// Declared ahead because integerTextValue needs it, while the definition sits further down with
// the other code for values from outside.
bool readsAsNoFiniteNumber(const std::string& text, double& out);

// An integer's text as the number it is, exponent form included: what follows the number is left
// out, no number reads as 0, and digits beyond the largest double stand for it.
double integerTextValue(const std::string& text) {
    double value = 0.0;
    // Asked first because the parser reports failure for spelled-out infinities and for numbers
    // like "1e999"; here they come back as an infinity or the largest double, which parseInt can
    // then clamp.
    if (readsAsNoFiniteNumber(text, value)) return value;
    QStringToDouble(text, value);  // a number followed by more text is still read
    return value;
}

// The number toward zero, kept inside the 32-bit range.
int32_t parseInt(const std::string& text) {
    // Cuts the fraction off whatever the round preference says: "-3.7" gives -3 and "1e3" gives
    // 1000.
    const double value = integerTextValue(text);
    // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    // The clamp has to come before the cast, which is undefined for numbers outside the 32-bit
    // range; "3000000000" gives 2147483647.
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// "true"/"1" and "false"/"0"; anything else is no bool.
bool parseBool(const std::string& text, bool& out) {
    // The match is exact: "True" or " 1" is refused, and out then keeps what the caller put there.
    if (text == "true" || text == "1") {
        out = true;
        return true;
    }
    if (text == "false" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

// The parse leaves out untouched on failure (the routine itself may write a partial value).
bool parseDouble(const std::string& text, double& out) {
    double parsed = 0.0;
    if (!QStringToDouble(text, parsed)) return false;
    out = parsed;
    return true;
}

// The storage text of a number. The display text is kept wherever it reads back to the very
// same double, so that files stay as they always were; otherwise the six decimals would change
// the user's value on reload, and the shortest text that reads back exactly is written.
void storageText(std::string& out, double value) {
    doubleToString(out, true, value);
    // A decimal comma is turned into a point before the text is read back below, so the stored
    // form does not depend on the separator.
    std::replace(out.begin(), out.end(), ',', '.');
    // NaN and the infinities keep the text made above; the round-trip check is meant for finite
    // numbers.
    if (!std::isfinite(value)) return;
    double back = 0.0;
    // The bits are compared rather than the numbers because -0.0 == 0.0 holds, and a lost minus
    // sign would go unnoticed.
    if (QStringToDouble(out, back) && std::bit_cast<uint64_t>(back) == std::bit_cast<uint64_t>(value)) return;
    char buffer[64];
    // Without a format argument to_chars writes the shortest text that reads back exactly. With
    // six decimals 0.1234567 would return as 0.123457, so "0.1234567" is written instead.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec == std::errc()) out.assign(buffer, written.ptr);
}

// Index trunc(count * n) of a choice list, kept inside the list.
size_t choiceIndexAt(size_t count, double n) {
    // Undoes the index / (count - 1) of toNormalized: of three entries the middle one has position
    // 0.5, and trunc(3 * 0.5) is 1 again. Position 1.0 gives 3, which the check below brings back
    // to 2. The caller must have made sure that the list is not empty.
    double position = std::trunc(static_cast<double>(count) * n);
    // Written as a negation so that NaN ends here too, instead of reaching the cast.
    if (!(position > 0.0)) return 0;
    if (position >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<size_t>(position);
}

// Tests a span of codes, so the curve constants have to stay contiguous from curveLinear to
// curveIntegerSteps.
bool isKnownCurve(int32_t curve) { return curve >= Parameter::curveLinear && curve <= Parameter::curveIntegerSteps; }

// A narrowed user range moves a value it leaves outside to the same slider position in the new
// range. A value that already lay outside the old user range (typed, automated or loaded, within
// the hard range) has no slider position to keep and stays as it is: restoring a saved user range
// on load must not move it, and the decibel curve overflows for such values.
void keepPosition(Parameter& parameter, double position) {
    // The negated test also turns away NaN, which toNormalized gives for a value below the user
    // range on the quadratic and cubic curves.
    if (!(position >= 0.0 && position <= 1.0)) return;
    double value = 0.0;
    // Goes through setValue rather than the field, so that an integer parameter gets its number
    // through toInteger.
    if (parameter.fromNormalized(value, position) && std::isfinite(value)) parameter.setValue(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

Parameter::Parameter(ParameterSource* owningSource, int32_t parameterId, const std::string& parameterName,
                     int32_t typeCode, int32_t kind, bool isListedFlag, int32_t curveCode)
    : NamedObject(parameterName), id(parameterId), owner(owningSource), type(typeCode) {
    // The common part of the typed constructors, which delegate here first and then fill in their
    // own value. The ranges are not touched here, so a text parameter keeps their initial values.
    controlKind = kind;
    listed = isListedFlag;
    // Starts equal to listed, but the two flags are independent afterwards: setListed and
    // setHostListed each change just their own.
    hostListed = isListedFlag;
    curve = curveCode;
    // Called for its side effect: the config is read while a parameter is built rather than in the
    // middle of a later value conversion.
    usesRoundBehaviour();
    // Without a resolver, module keeps its initial value.
    if (ModuleResolver resolver = g_moduleResolver.load(std::memory_order_acquire)) module = resolver(owner);
}

void Parameter::setNumberRange(double min, double max, double stepSize) {
    // All three ranges start out the same, so a snapshot taken now reports neither user end as
    // changed.
    hardMin = userMin = presetMin = min;
    hardMax = userMax = presetMax = max;
    step = stepSize;
    mutationFactor = defaultMutationFactor = 0.1;
}

Parameter::Parameter(ParameterSource* owningSource, int32_t parameterId, const std::string& parameterName,
                     const std::string& value, int32_t kind, bool isListedFlag, const std::string& unitText,
                     int32_t curveCode)
    : Parameter(owningSource, parameterId, parameterName, typeText, kind, isListedFlag, curveCode) {
    textValue = value;
    unit = unitText;
    // A text parameter starts locked for random, unlike the number and bool constructors, which
    // leave the flag at its initial value.
    lockedForRandom = true;
    defaultText = value;
}

Parameter::Parameter(ParameterSource* owningSource, int32_t parameterId, const std::string& parameterName,
                     int32_t kind, bool isListedFlag, double value, double min, double max, double stepSize,
                     const std::string& unitText, uint16_t decimals, int32_t curveCode, const std::string& defaultValue)
    : Parameter(owningSource, parameterId, parameterName, typeDouble, kind, isListedFlag, curveCode) {
    // Taken as given: a value outside min to max is neither refused nor clamped.
    doubleValue = value;
    setNumberRange(min, max, stepSize);
    unit = unitText;
    precision = decimals;
    // With no default given, the default is the display text of the starting value, so it carries
    // no more digits than that text shows.
    if (defaultValue.empty())
        doubleToString(defaultText, false, value);
    else
        defaultText = defaultValue;
    // "%.<precision>f", made without a formatted print: every module makes several when built.
    char* at = displayFormat;
    *at++ = '%';
    *at++ = '.';
    // The last two bytes are kept back for the "f" and the terminator written after the digits; a
    // precision of 3 gives "%.3f".
    at = std::to_chars(at, displayFormat + sizeof displayFormat - 2, static_cast<int>(precision)).ptr;
    *at++ = 'f';
    *at = '\0';
}

Parameter::Parameter(ParameterSource* owningSource, int32_t parameterId, const std::string& parameterName,
                     int32_t value, int32_t kind, bool isListedFlag, const std::string& unitText, int32_t min,
                     int32_t max, int32_t curveCode)
    : Parameter(owningSource, parameterId, parameterName, typeInt, kind, isListedFlag, curveCode) {
    intValue = value;
    unit = unitText;
    // A 32-bit integer converts to double exactly, so the shared double ranges lose nothing here.
    setNumberRange(min, max, 1.0);
    defaultText = intText(value);
}

Parameter::Parameter(ParameterSource* owningSource, int32_t parameterId, const std::string& parameterName,
                     bool value, int32_t kind, bool isListedFlag, int32_t curveCode)
    : Parameter(owningSource, parameterId, parameterName, typeBool, kind, isListedFlag, curveCode) {
    boolValue = value;
    // A bool has the range of a two-step number, 0 to 1.
    setNumberRange(0.0, 1.0, 1.0);
    defaultText = value ? "1" : "0";
}

Parameter::~Parameter() = default;

bool Parameter::usesRoundBehaviour() {
    // Concurrent first callers wait here until the config has been read. call_once also makes its
    // result visible to them, which is why the relaxed load below is enough.
    std::call_once(g_roundBehaviourRead, readRoundBehaviour);
    return g_roundBehaviour.load(std::memory_order_relaxed);
}

int32_t Parameter::toInteger(double value) {
    // The three checks come before the conversion because neither lrint nor the cast gives a
    // usable result for NaN or for numbers beyond the target type.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    // lrint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
    // 2 and 3.5 gives 4. With the preference off the fraction is dropped, so 2.7 gives 2.
    if (usesRoundBehaviour()) return static_cast<int32_t>(std::lrint(value));
    return static_cast<int32_t>(value);
}

void Parameter::setModuleResolver(ModuleResolver resolver) {
    g_moduleResolver.store(resolver, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Plain accessors

int32_t Parameter::getType() const { return type; }
int32_t Parameter::getControlKind() const { return controlKind; }
bool Parameter::isListed() const { return listed; }
bool Parameter::isEditable() const { return editable; }
void Parameter::setEditable(bool flag) { editable = flag; }
bool Parameter::isSaveable() const { return saveable; }
void Parameter::setSaveable(bool flag) { saveable = flag; }
bool Parameter::isHostListed() const { return hostListed; }
void Parameter::setHostListed(bool flag) { hostListed = flag; }

int32_t Parameter::choiceIndexOfText() const {
    // With duplicate entries the first one wins. The result is -1 when the current text is not in
    // the list, which can happen after an entry was removed or renamed.
    auto found = std::find(choices.begin(), choices.end(), textValue);
    return found == choices.end() ? -1 : static_cast<int32_t>(found - choices.begin());
}

bool Parameter::acceptsChoiceText(const std::string& text, const char* errorPrefix) const {
    // Without an active choice list every text is accepted; with one, the text has to equal an
    // entry exactly, upper and lower case included.
    if (!choiceActive || std::find(choices.begin(), choices.end(), text) != choices.end()) return true;
    logError() << errorPrefix << text;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Getters

template <typename Number>
bool Parameter::getNumber(Number& out) const {
    // Shared by the integer and double getters. It returns true for each known type even when a
    // text yields no number, and out may then be unchanged, so callers should give out a starting
    // value.
    constexpr bool integer = std::is_same_v<Number, int32_t>;
    switch (type) {
        case typeDouble:
            if constexpr (integer)
                out = toInteger(doubleValue);
            else
                out = doubleValue;
            return true;
        case typeText:
            // A choice text reads as its index in the list, not as a number written in it: of
            // "10", "20", "30", the text "20" gives 1.
            if (choiceActive) {
                // A text that is no choice leaves the output as it was.
                int32_t index = choiceIndexOfText();
                if (index >= 0) out = index;
            } else if constexpr (integer) {
                // An integer read of free text gives 0 when there is no number, whereas the double
                // read below logs the failure and leaves out as it was.
                out = parseInt(textValue);
            } else if (!parseDouble(textValue, out)) {
                logError() << "Parameter(" << id << ")::getValue QStringToDouble error:" << textValue;
            }
            return true;
        case typeBool:
            out = boolValue ? 1 : 0;
            return true;
        case typeInt:
            out = intValue;
            return true;
    }
    return false;
}

bool Parameter::getValue(int32_t& out) const { return getNumber(out); }

bool Parameter::getValue(double& out) const { return getNumber(out); }

bool Parameter::getValue(float& out) const {
    // Starts from the caller's value so that, where the double getter leaves its output alone, the
    // same float is handed back.
    double value = out;
    if (!getValue(value)) return false;
    out = static_cast<float>(value);
    return true;
}

const std::string& Parameter::getStringValue() const { return textValue; }

const std::string& Parameter::getHeldChoiceText() const {
    static const std::string none;
    // The flag is checked with acquire order before heldChoice is touched. Without a held text the
    // shared empty string is returned, so the reference stays valid either way.
    return holdingChoice.load(std::memory_order_acquire) ? heldChoice : none;
}

bool Parameter::getValue(std::string& out) const {
    const size_t count = choices.size();
    switch (type) {
        case typeDouble: {
            // Taken once: another thread may set the next value meanwhile.
            const double number = doubleValue;
            // With decimals the number itself is shown even if a choice list is active; entries
            // appear only for a precision of 0.
            if (precision != 0) {
                doubleToString(out, false, number);
                return true;
            }
            if (choiceActive && number >= 0.0 && number < static_cast<double>(count)) {
                // Rounding may reach the count itself: such a value shows as a number.
                int32_t index = toInteger(number);
                // With three entries 2.6 passes the test above but rounds to 3, one past the last
                // index, and so shows as "3".
                if (index >= 0 && static_cast<size_t>(index) < count) {
                    out = choices[static_cast<size_t>(index)];
                    return true;
                }
            }
            // Rounds straight to long rather than through toInteger, so where long has 64 bits 3e9
            // shows as 3000000000. With the preference off the text stops at 2147483647.
            if (usesRoundBehaviour())
                out = intText(std::lrint(number));
            else
                out = intText(toInteger(number));
            return true;
        }
        case typeText:
            out = textValue;
            return true;
        case typeBool:
            out = boolValue ? "1" : "0";
            return true;
        case typeInt: {
            // Read once, so that the range check and the index use the same number even if another
            // thread sets a new one in between.
            const int32_t integer = intValue;
            if (choiceActive && integer >= 0 && static_cast<size_t>(integer) < count)
                out = choices[static_cast<size_t>(integer)];
            else
                out = intText(integer);
            return true;
        }
    }
    return false;
}

bool Parameter::getValue(bool& out) const {
    switch (type) {
        case typeDouble:
            // Exactly 0.5 counts as true here, while setting a bool parameter to 0.5 gives false.
            out = doubleValue >= 0.5;
            return true;
        case typeText:
            // Anything but these two exact texts is true, "False" and "no" included.
            out = !(textValue == "0" || textValue == "false");
            return true;
        case typeBool:
            out = boolValue;
            return true;
        case typeInt:
            out = intValue != 0;
            return true;
    }
    return false;
}

namespace {

// The storage text of a value of the type: the number, text, bool or integer it holds.
void storageForm(int32_t type, bool flag, const std::string& text, int32_t integer, double number, std::string& out) {
    // The one place that decides the stored form, used for the live value, a snapshot and a
    // StoredValueText, so equal values give equal text. An unknown type leaves out as it was.
    switch (type) {
        case Parameter::typeDouble:
            storageText(out, number);
            break;
        case Parameter::typeText:
            out = text;
            break;
        case Parameter::typeBool:
            out = flag ? "1" : "0";
            break;
        case Parameter::typeInt:
            out = intText(integer);
            break;
    }
}

}  // namespace

void Parameter::getValueText(std::string& out) const {
    // Unlike the string getter, this writes a number with an active choice as its index, not as
    // the entry's text, so renaming an entry does not affect stored numbers.
    storageForm(type, boolValue, textValue, intValue, doubleValue, out);
}

void Parameter::getBasicValueText(const ParameterBasic& basic, std::string& out) const {
    storageForm(type, basic.boolValue != 0, basic.textValue, basic.intValue, basic.doubleValue, out);
}

StoredValueText::StoredValueText(const Parameter& parameter) {
    // A kind of parameter of its own may make its text otherwise: its text is taken now.
    if (typeid(parameter) != typeid(Parameter)) {
        // type is not set on this path, so get() works with its initial value.
        parameter.getValueText(text);
        return;
    }
    // Just the raw value is copied; turning it into text waits for get(), which no longer needs
    // the parameter.
    type = parameter.type;
    switch (type) {
        case Parameter::typeDouble:
            number = parameter.doubleValue;
            break;
        case Parameter::typeText: {
            // A choice text held back takes precedence over the current one, so that storing
            // writes the held text and not what stands in for it.
            const std::string& held = parameter.getHeldChoiceText();
            text = held.empty() ? parameter.textValue : held;
            break;
        }
        case Parameter::typeBool:
            flag = parameter.boolValue;
            break;
        case Parameter::typeInt:
            integer = parameter.intValue;
            break;
    }
}

void StoredValueText::get(std::string& out) const { storageForm(type, flag, text, integer, number, out); }

// ---------------------------------------------------------------------------------------------
// Setters

template <typename Number>
void Parameter::setNumber(Number value) {
    // Shared by the integer and double setters. No range is applied: 500 is stored as 500 even if
    // the hard maximum is 100.
    constexpr bool integer = std::is_same_v<Number, int32_t>;
    const auto whole = [](Number number) -> int32_t {
        if constexpr (integer)
            return number;
        else
            return toInteger(number);
    };
    // A number set from here replaces whatever choice was being held, even when an index outside
    // the list leaves the text unchanged below. Clearing the flag is enough, since heldChoice is
    // read only while it is set.
    holdingChoice.store(false, std::memory_order_relaxed);
    switch (type) {
        case typeDouble:
            doubleValue = value;
            break;
        case typeText:
            if (choiceActive) {
                // The number is an index into the list; one outside it, negative included, is
                // ignored without a log line.
                const int32_t index = whole(value);
                if (index >= 0 && static_cast<size_t>(index) < choices.size())
                    textValue = choices[static_cast<size_t>(index)];
            } else if constexpr (integer) {
                textValue = intText(value);
            } else {
                doubleToString(textValue, false, value);
            }
            break;
        case typeBool:
            // An integer is true when it is not 0, whereas a double has to lie above a threshold,
            // so 0.3 gives false. The strict setting replaces 0.5 with strictBoolThreshold.
            if constexpr (integer)
                boolValue = value != 0;
            else
                boolValue = strictBool ? value > strictBoolThreshold : value > 0.5;
            break;
        case typeInt:
            intValue = whole(value);
            break;
    }
}

void Parameter::setValue(int32_t value) { setNumber(value); }

void Parameter::setValue(const std::string& value) {
    switch (type) {
        case typeDouble:
            // A text that is no number keeps the old value and logs a line.
            if (double parsed = doubleValue; parseDouble(value, parsed))
                doubleValue = parsed;
            else
                logError() << "Parameter::setValue.str QStringToDouble error";
            break;
        case typeText:
            // A refused choice leaves the value, and what is held for it, as they were.
            if (acceptsChoiceText(value, "Parameter::setValue.str choice isn't there: ")) {
                textValue = value;
                holdingChoice.store(false, std::memory_order_relaxed);
            }
            break;
        case typeBool:
            // An unreadable text is ignored here without a log line.
            if (bool parsed = boolValue; parseBool(value, parsed)) boolValue = parsed;
            break;
        case typeInt:
            // There is no failure case: a text without a number sets 0, and one beyond 32 bits
            // sets the nearest limit.
            intValue = parseInt(value);
            break;
    }
}

void Parameter::setValue(bool value) {
    holdingChoice.store(false, std::memory_order_relaxed);
    switch (type) {
        case typeDouble:
            doubleValue = value ? 1.0 : 0.0;
            break;
        case typeText:
            if (choiceActive) {
                // True picks the first entry and false the last, so a list of "On", "Off" reads
                // naturally. An empty list leaves the text alone.
                if (!choices.empty()) textValue = value ? choices.front() : choices.back();
            } else {
                textValue = value ? "1" : "0";
            }
            break;
        case typeBool:
            boolValue = value;
            break;
        case typeInt:
            intValue = value ? 1 : 0;
            break;
    }
}

void Parameter::setValue(float value) {
    holdingChoice.store(false, std::memory_order_relaxed);
    // Bools are settled here instead of in setNumber, where the number would already have been
    // widened.
    if (type == typeBool) {
        // Compared in single precision, as the caller's number is.
        boolValue = strictBool ? value > 0.9999f : value > 0.5f;
        return;
    }
    // Widening keeps the float's exact value: 0.1f becomes 0.10000000149011612, and storageText
    // writes those digits because "0.1" would not read back to the same double.
    setValue(static_cast<double>(value));
}

void Parameter::setValue(double value) { setNumber(value); }

// Both take the second argument as the finished result: the first is ignored, and doubleValue is
// written whatever the type or range.
void Parameter::setIncrementedValue(int32_t, double value) { doubleValue = value; }
void Parameter::setDecrementedValue(int32_t, double value) { doubleValue = value; }

void Parameter::setValueToBasic(ParameterBasic& basic, const std::string& text) {
    // Reads the text by this parameter's type and choice list but writes into the snapshot,
    // leaving the live value alone. A refused or unreadable text keeps the snapshot's value,
    // except that an integer becomes 0.
    switch (type) {
        case typeDouble:
            if (!parseDouble(text, basic.doubleValue)) logError() << "Parameter::setValueToBasic QStringToDouble error";
            break;
        case typeText:
            if (acceptsChoiceText(text, "Parameter::setValueToBasic choice isn't there: ")) basic.textValue = text;
            break;
        case typeBool: {
            bool flag = false;
            if (parseBool(text, flag)) basic.boolValue = flag ? 1 : 0;
            break;
        }
        case typeInt:
            basic.intValue = parseInt(text);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Values from outside

namespace {

// The range a number from outside must lie in; false when the parameter holds none.
bool holdingRange(const Parameter& parameter, double& low, double& high) {
    const int32_t type = parameter.getType();
    // Text and bool values have no range to be held to.
    if (type != Parameter::typeDouble && type != Parameter::typeInt) return false;
    // A range the module writes beyond itself is no limit to what the patch stored; a choice list
    // that follows what is there (presets, programs) may not be filled yet when values come.
    if (parameter.hasAttribute(Parameter::nominalRangeKey) || parameter.hasAttribute("isDynamicChoice")) return false;
    low = parameter.getHardMin();
    high = parameter.getHardMax();
    // A choice list bounds its indices even with one entry; any other empty range bounds nothing:
    // modules give it to numbers they keep themselves.
    return parameter.isChoice() ? low <= high : low < high;
}

// A text the number parser refuses that still names a number no range holds: NaN or an infinity
// spelled out (a sign, then "nan", "inf" or "infinity" in any case), or digits beyond the largest
// double, which stand for that largest double of their sign.
bool readsAsNoFiniteNumber(const std::string& text, double& out) {
    size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos) return false;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+') ++at;
    std::string word;
    // Nine characters are enough: "infinity" has eight, so a ninth already proves that the rest is
    // some other word.
    for (size_t i = at; i < text.size() && word.size() < 9; ++i)
        word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
    // The length check makes sure that the word reaches the end of the text, so nothing may follow
    // it, not even a blank.
    if (text.size() - at == word.size() && (word == "nan" || word == "inf" || word == "infinity")) {
        out = word == "nan" ? std::numeric_limits<double>::quiet_NaN()
                            : (negative ? -1.0 : 1.0) * std::numeric_limits<double>::infinity();
        return true;
    }
    double parsed = 0.0;
    // The parser sets errno only on failure, so an ERANGE left by an earlier call would otherwise
    // be mistaken for this one's.
    errno = 0;
    if (QStringToDouble(text, parsed) || errno != ERANGE) return false;
    // The parser says ERANGE for numbers too small as well; those need a negative exponent.
    for (const char* negativeExponent : {"e-", "E-", "d-", "D-"})
        if (text.find(negativeExponent) != std::string::npos) return false;
    // "-1e999" ends here as the most negative finite double, which a later clamp treats like any
    // other number below the range.
    out = (negative ? -1.0 : 1.0) * std::numeric_limits<double>::max();
    return true;
}

// The end of a range as a single-precision setter gives it (some modules keep a value in a float),
// or the end itself where a float cannot hold it.
double asFloat(double end) {
    // The negated test hands back NaN and the infinities too, as well as ends for which the cast
    // would be undefined.
    if (!(std::fabs(end) <= std::numeric_limits<float>::max())) return end;
    return static_cast<double>(static_cast<float>(end));
}

}  // namespace

bool Parameter::holdToHardRange(double& value) const {
    // Returns true only when value was replaced, so a caller can tell an accepted number from a
    // corrected one.
    double low = 0.0;
    double high = 0.0;
    if (!holdingRange(*this, low, high)) return false;
    // An end rounded to single precision still counts as inside: the module saved it so itself.
    const bool inside = value >= std::min(low, asFloat(low)) && value <= std::max(high, asFloat(high));
    // With a hard maximum of 0.1, a stored 0.10000000149011612 passes, being 0.1f as a double. An
    // infinity passes only if the range itself has an infinite end; NaN fails both comparisons and
    // is never inside.
    if (inside && (std::isfinite(value) || std::isinf(low) || std::isinf(high))) return false;
    // An infinity lies beyond the range as any other large number does.
    if (!std::isnan(value)) {
        value = std::clamp(value, low, high);
        return true;
    }
    // NaN has no nearest end, so the default takes its place, or the lower end if the default is
    // no number. The clamp afterwards is needed because a default text may lie outside the range.
    double fallback = 0.0;
    if (getType() == typeInt)
        fallback = parseInt(getDefaultText());
    else if (!parseDouble(getDefaultText(), fallback) || std::isnan(fallback))
        fallback = low;
    value = std::clamp(fallback, low, high);
    return true;
}

bool Parameter::holdToHardRange(std::string& text) const {
    double low = 0.0;
    double high = 0.0;
    if (!holdingRange(*this, low, high)) return false;
    double value = 0.0;
    // An integer text always gives some number, 0 if there is none in it, so it can always be
    // checked. A double text without a number is left to the caller, unchanged.
    if (getType() == typeInt)
        value = integerTextValue(text);
    else if (!parseDouble(text, value) && !readsAsNoFiniteNumber(text, value))
        return false;
    // The text is rewritten only when the number had to move, so one already in range keeps its
    // original spelling. With a range of 0 to 127, "64.0" stays and "300" becomes "127".
    if (!holdToHardRange(value)) return false;
    if (getType() == typeInt)
        text = intText(std::lrint(value));
    else
        storageText(text, value);
    return true;
}

bool Parameter::holdToEntry(double& value) const {
    // Applies to numbers that index a choice list, where a fraction lies between two entries.
    if ((getType() != typeDouble && getType() != typeInt) || !isChoice()) return false;
    // NaN and the infinities are left for holdToHardRange, and a whole number needs no change.
    if (!std::isfinite(value) || value == std::trunc(value)) return false;
    // 1.7 becomes 2 with the round preference on and 1 with it off. The result is not compared
    // with the list's length; the range is the business of holdToHardRange.
    value = toInteger(value);
    return true;
}

bool Parameter::holdToEntry(std::string& text) const {
    double value = 0.0;
    // A text that is not a number, or is already whole, keeps its spelling.
    if ((getType() != typeDouble && getType() != typeInt) || !parseDouble(text, value) || !holdToEntry(value))
        return false;
    if (getType() == typeInt)
        text = intText(std::lrint(value));
    else
        storageText(text, value);
    return true;
}

bool Parameter::readsAsNumber(const std::string& text) const {
    double value = 0.0;
    switch (getType()) {
        case typeDouble:
        case typeInt:
            // NaN, the infinities and oversized numbers count as numbers here because
            // holdToHardRange can turn them into a value in range.
            return parseDouble(text, value) || readsAsNoFiniteNumber(text, value);
    }
    return true;
}

bool Parameter::readsAsFiniteNumber(const std::string& text) const {
    double value = 0.0;
    switch (getType()) {
        case typeDouble:
        case typeInt:
            // Stricter than readsAsNumber: "inf" and "1e999" are refused here.
            return parseDouble(text, value) && std::isfinite(value);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Normalized position

bool Parameter::fromNormalized(double& out, double x) const {
    // x is used as it comes, so a position outside 0 to 1 can give a value outside the user range;
    // linkPosition and keepPosition deal with that beforehand.
    const double range = userMax - userMin;
    switch (curve) {
        case curveLinear:
            out = userMin + range * x;
            return true;
        case curveQuadratic:
            // The square gives more travel to the low end: in a range of 0 to 100, position 0.5
            // gives 25, and 12.5 with the cube below.
            out = userMin + range * (x * x);
            return true;
        case curveCubic:
        case curveCubicGain:
            out = userMin + range * (x * x * x);
            return true;
        case curveFrequency:
            // Ten octaves up from 20, independent of the user range: position 0 gives 20, 0.5
            // gives 640 and 1 gives 20480.
            out = 20.0 * std::pow(2.0, 10.0 * x);
            return true;
        case curveDecibel: {
            // The position moves linearly in gain, not in decibels: from -60 to 0, position 0.5 is
            // a gain of 0.5005, or about -6 dB.
            const double gainLow = std::pow(10.0, userMin / 20.0);
            const double gainHigh = std::pow(10.0, userMax / 20.0);
            const double gain = gainLow + (gainHigh - gainLow) * x;
            // The logarithm of a zero gain is minus infinity. Zero arises when userMin is so low
            // that its own gain underflows, so userMin is the answer.
            out = gain == 0.0 ? userMin : 20.0 * std::log10(gain);
            return true;
        }
        case curveIntegerSteps: {
            // The extra 1 gives each whole number an equal share of the travel: for 0 to 3,
            // position 0.5 gives trunc(4 * 0.5) = 2. Position 1 would give 4, which the next line
            // cuts to 3.
            double value = std::trunc((range + 1.0) * x) + userMin;
            out = value > userMax ? userMax : value;
            return true;
        }
    }
    // An unknown curve leaves out untouched, so callers have to look at the result before using
    // the value.
    return false;
}

bool Parameter::reservedQueryA() { return false; }
bool Parameter::reservedQueryB() { return false; }

double Parameter::toNormalized() const {
    switch (type) {
        case typeDouble: {
            if (!isKnownCurve(curve)) return 0.0;
            // Equal ends would divide by zero below; the frequency curve does not use the range
            // and can go on.
            if (curve != curveFrequency && userMin == userMax) return 0.0;
            // Not clamped: a value outside the user range gives a position outside 0 to 1, or NaN
            // from the roots below.
            const double relative = (doubleValue - userMin) / (userMax - userMin);
            switch (curve) {
                case curveQuadratic:
                    return std::sqrt(relative);
                case curveCubic:
                case curveCubicGain:
                    return std::pow(relative, 0.3333333333333333);
                case curveFrequency:
                    // The inverse of 20 * 2^(10x): 0.05 divides by 20 and 0.1 undoes the ten
                    // octaves, so 640 gives log2(32) * 0.1 = 0.5.
                    return log2Checked(doubleValue * 0.05) * 0.1;
                case curveDecibel: {
                    const double gainLow = std::pow(10.0, userMin / 20.0);
                    const double gainHigh = std::pow(10.0, userMax / 20.0);
                    return (std::pow(10.0, doubleValue / 20.0) - gainLow) / (gainHigh - gainLow);
                }
                default:
                    return relative;
            }
        }
        case typeText: {
            // With a single entry the division by size - 1 below would be by zero.
            if (!choiceActive || choices.size() < 2) return 0.0;
            int32_t index = choiceIndexOfText();
            if (index < 0) return 0.0;
            return static_cast<double>(index) / static_cast<double>(choices.size() - 1);
        }
        case typeBool:
            return boolValue ? 1.0 : 0.0;
        case typeInt:
            if (userMin == userMax) return 0.0;
            return (intValue - userMin) / (userMax - userMin);
    }
    return 0.0;
}

// ---------------------------------------------------------------------------------------------
// Ranges

uint16_t Parameter::getPrecision() const { return precision; }
double Parameter::getHardMin() const { return hardMin; }
double Parameter::getHardMax() const { return hardMax; }
double Parameter::getStep() const { return step; }
double Parameter::getUserMin() const { return userMin; }
double Parameter::getUserMax() const { return userMax; }

bool Parameter::setUserMin(double x) {
    // The new end may meet userMax but has to stay below hardMax; NaN fails the comparisons and is
    // refused.
    if (!(hardMin <= x && x < hardMax && x <= userMax)) return false;
    // Has to be taken before userMin changes, since toNormalized measures against it. On a linear
    // 0 to 10, value 2 has position 0.2; raising the minimum to 4 moves it to 4 + 6 * 0.2 = 5.2.
    const double position = toNormalized();
    userMin = x;
    // Text and bool have no number to move; their new end is stored all the same, and the answer
    // is false.
    if (type != typeDouble && type != typeInt) return false;
    const bool below = type == typeDouble ? doubleValue < x : intValue < x;
    if (below) keepPosition(*this, position);
    return true;
}

bool Parameter::setUserMax(double x) {
    // The mirror of setUserMin: the new end may equal hardMax but not hardMin.
    if (!(hardMin < x && x <= hardMax && x >= userMin)) return false;
    const double position = toNormalized();
    userMax = x;
    if (type != typeDouble && type != typeInt) return false;
    const bool above = type == typeDouble ? doubleValue > x : intValue > x;
    // On a linear 0 to 10, lowering the maximum to 5 moves value 8, at position 0.8, to 4. A value
    // still within the new maximum is not moved.
    if (above) keepPosition(*this, position);
    return true;
}

void Parameter::setHardMax(double x) {
    // The old ends are noted first because the lines below overwrite them, and the check for an
    // open user range needs both.
    const double oldHardMax = hardMax;
    const double oldUserMax = userMax;
    hardMax = x;
    if (x < userMax) userMax = x;
    // A user minimum above the new limit falls back to the hard minimum rather than to x, which
    // would leave a range without width.
    if (x < userMin) userMin = hardMin;
    // A user range that was open at the top follows the new limit.
    if (oldHardMax == oldUserMax) userMax = x;
    presetMax = x;
}

void Parameter::setHardMin(double x) {
    const double oldHardMin = hardMin;
    const double oldUserMin = userMin;
    hardMin = x;
    if (x > userMin) userMin = x;
    // A user range lying wholly below the new limit collapses onto it, with both ends at x.
    if (x > userMax) userMax = x;
    if (oldHardMin == oldUserMin) userMin = x;
    presetMin = x;
}

void Parameter::setPresetRange(double min, double max) {
    // Changes just the baseline that getBasic compares with and setFromBasic falls back to; the
    // user range stays as it is.
    presetMin = min;
    presetMax = max;
}

double Parameter::getPresetMin() const { return presetMin; }
double Parameter::getPresetMax() const { return presetMax; }

// ---------------------------------------------------------------------------------------------
// Choices

const std::vector<std::string>& Parameter::getChoices() const { return choices; }

void Parameter::setChoices(const std::vector<std::string>& list) {
    // Appends to the entries already there, so replacing a list takes a clearChoices call first.
    choices.insert(choices.end(), list.begin(), list.end());
    if (!list.empty()) {
        choiceActive = true;
        setHardMax(hardMin + static_cast<double>(choices.size()) - 1.0);
    } else {
        choiceActive = false;
        setHardMax(0.0);
    }
}

bool Parameter::addChoice(const std::string& text) {
    choices.push_back(text);
    // The limit is the last index, so a third entry makes it 2; setHardMax takes an open user
    // maximum along.
    setHardMax(static_cast<double>(choices.size()) - 1.0);
    choiceActive = true;
    return true;
}

bool Parameter::insertChoice(const std::string& before, const std::string& text) {
    // An empty before means the end of the list; otherwise the text goes in front of the first
    // match, and an unknown before changes nothing.
    if (before.empty()) {
        choices.push_back(text);
    } else {
        auto found = std::find(choices.begin(), choices.end(), before);
        if (found == choices.end()) return false;
        // Entries from here on move up by one index, so a parameter that stores a number may now
        // show a different entry.
        choices.insert(found, text);
    }
    setHardMax(static_cast<double>(choices.size()) - 1.0);
    return true;
}

bool Parameter::removeChoice(const std::string& text) {
    auto found = std::find(choices.begin(), choices.end(), text);
    if (found == choices.end()) return false;
    // Removes one entry, the first of several equal ones. The value is left alone, so a text
    // parameter may go on holding a text that is no longer in the list.
    choices.erase(found);
    choiceRemoved();
    return true;
}

bool Parameter::removeChoiceAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= choices.size()) return false;
    choices.erase(choices.begin() + index);
    choiceRemoved();
    return true;
}

void Parameter::choiceRemoved() {
    // Called after the erase because the new limit comes from the shortened list. A list that has
    // run empty also stops being a choice.
    if (choices.empty()) {
        setHardMax(0.0);
        choiceActive = false;
    } else {
        setHardMax(static_cast<double>(choices.size()) - 1.0);
    }
}

bool Parameter::setChoiceAt(const std::string& text, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= choices.size()) return false;
    // The length is unchanged, so the ranges need no update.
    choices[static_cast<size_t>(index)] = text;
    return true;
}

void Parameter::clearChoices() {
    choices.clear();
    choiceActive = false;
    // Cutting the limit to 0 normally brings a narrowed user maximum down with it; the two are
    // then equal, so refilling the list opens the user range to the new last entry.
    setHardMax(0.0);
}

bool Parameter::isChoice() const { return choiceActive; }

// ---------------------------------------------------------------------------------------------
// Comparison, copying and snapshots

int32_t Parameter::getId() const { return id; }

bool Parameter::equals(Parameter* other) const {
    if (!other || getId() != other->getId() || getType() != other->getType()) return false;
    const auto same = [&](auto mine) {
        // Both sides start from the same value, so a getter that leaves its output untouched
        // cannot bring an indeterminate one into the comparison. Two NaN values compare as
        // different.
        auto theirs = mine;
        getValue(mine);
        other->getValue(theirs);
        return mine == theirs;
    };
    switch (getType()) {
        case typeDouble:
            return same(0.0);
        case typeText:
            return getStringValue() == other->getStringValue();
        case typeBool:
            return same(false);
        case typeInt:
            return same(int32_t{0});
    }
    return false;
}

double Parameter::linkPosition(double position) {
    // The negated test sends NaN to 0 as well, so the result is always a number from 0 to 1.
    if (!(position > 0.0)) return 0.0;
    return position < 1.0 ? position : 1.0;
}

void Parameter::copyFrom(Parameter* other) {
    if (!other || other == this) return;
    switch (type) {
        case typeDouble: {
            double value = 0.0;
            // Copies the slider position rather than the number: 5 on a linear 0 to 10 becomes 50
            // on a linear 0 to 100. An unknown curve leaves the value unchanged.
            if (fromNormalized(value, linkPosition(other->toNormalized()))) doubleValue = value;
            break;
        }
        case typeText:
            // A choice takes its entry from the position of a number or bool. From another text,
            // or without a list, the source's display text is copied without checking it against
            // the entries.
            if (choiceActive && other->getType() != typeText) {
                if (!choices.empty())
                    textValue = choices[choiceIndexAt(choices.size(), linkPosition(other->toNormalized()))];
            } else {
                std::string text;
                other->getValue(text);
                textValue = text;
            }
            break;
        case typeBool: {
            const double position = linkPosition(other->toNormalized());
            boolValue = strictBool ? position >= strictBoolThreshold : position >= 0.5;
            break;
        }
        case typeInt: {
            double value = 0.0;
            // setValue converts the result through toInteger, so the position lands on a whole
            // number.
            if (fromNormalized(value, linkPosition(other->toNormalized()))) setValue(value);
            break;
        }
    }
}

void Parameter::copySettingsFrom(Parameter* other, bool withValue) {
    if (!other || other == this) return;
    // The ends are written directly, without the side effects of the range setters. Curve, unit,
    // step, precision and the preset range remain this parameter's own.
    hardMin = other->getHardMin();
    hardMax = other->getHardMax();
    userMin = other->getUserMin();
    userMax = other->getUserMax();
    lockedForRandom = other->isLockedForRandom();
    mutationFactor = other->getMutationFactor();
    // Assigned rather than passed to setChoices, which would append to the old list and change the
    // hard maximum just copied.
    choices = other->getChoices();
    choiceActive = !choices.empty();
    // Cleared first because the copy inserts, and an insert keeps the old entry for a key that
    // already exists; the tags below need the same.
    attributes.clear();
    other->copyAttributesTo(attributes);
    tags.clear();
    other->copyTagsTo(tags);
    // The value is copied as a number or text, not as a position as in copyFrom, which suits the
    // ranges taken over above.
    if (!withValue) return;
    switch (type) {
        case typeDouble: {
            double number = 0.0;
            other->getValue(number);
            doubleValue = number;
            break;
        }
        case typeText:
            other->getValue(textValue);
            break;
        case typeBool: {
            bool flag = false;
            other->getValue(flag);
            boolValue = flag;
            break;
        }
        case typeInt: {
            int32_t integer = 0;
            other->getValue(integer);
            intValue = integer;
            break;
        }
    }
}

void Parameter::getBasic(ParameterBasic& basic, bool withValue) const {
    basic.userMin = userMin;
    // An end counts as the user's only if it differs from the preset one. Otherwise setFromBasic
    // uses the preset end valid at that time, so an untouched end follows a range that has changed
    // since.
    basic.hasUserMin = userMin != presetMin;
    basic.userMax = userMax;
    basic.hasUserMax = userMax != presetMax;
    basic.lockedForRandom = lockedForRandom;
    basic.mutationFactor = mutationFactor;
    // Without this attribute the snapshot's saveable field keeps whatever the caller had in it.
    if (hasAttribute("isMutableSaveable")) basic.saveable = saveable;
    if (!withValue) return;
    switch (type) {
        case typeBool: {
            bool flag = false;
            getValue(flag);
            basic.boolValue = flag;
            break;
        }
        case typeText:
            getValue(basic.textValue);
            break;
        case typeInt:
            getValue(basic.intValue);
            break;
        case typeDouble:
            getValue(basic.doubleValue);
            break;
    }
}

void Parameter::setFromBasic(const ParameterBasic& basic, bool withValue) {
    // The ends and values are written straight to the fields, with no check against the hard range
    // or the choice list.
    userMin = basic.hasUserMin ? basic.userMin : presetMin;
    userMax = basic.hasUserMax ? basic.userMax : presetMax;
    lockedForRandom = basic.lockedForRandom == 1;
    mutationFactor = basic.mutationFactor;
    if (!withValue) return;
    switch (type) {
        case typeBool:
            boolValue = basic.boolValue == 1;
            break;
        case typeText:
            textValue = basic.textValue;
            break;
        case typeInt:
            intValue = basic.intValue;
            break;
        case typeDouble:
            doubleValue = basic.doubleValue;
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Other settings

std::string Parameter::getUnit() const { return unit; }
int32_t Parameter::getCurve() const { return curve; }
void Parameter::setLockedForRandom(bool flag) { lockedForRandom = flag; }
bool Parameter::isLockedForRandom() const { return lockedForRandom; }
void Parameter::setMutationFactor(double factor) { mutationFactor = factor; }
double Parameter::getMutationFactor() const { return mutationFactor; }
void Parameter::setStrictBool(bool flag) { strictBool = flag; }
bool Parameter::isStrictBool() const { return strictBool; }
void Parameter::setListed(bool flag) { listed = flag; }
double Parameter::getDefaultMutationFactor() const { return defaultMutationFactor; }
std::string Parameter::getDefaultText() const { return defaultText; }
void Parameter::setDefaultText(const std::string& text) { defaultText = text; }

void Parameter::setAttribute(const std::string& key, const std::string& value) { attributes[key] = value; }

bool Parameter::getAttribute(const std::string& key, std::string& out) const {
    auto found = attributes.find(key);
    // out is left alone when the key is missing, so a caller can put a fallback in it beforehand.
    if (found == attributes.end()) return false;
    out = found->second;
    return true;
}

bool Parameter::hasAttribute(const std::string& key) const { return attributes.count(key) != 0; }

void Parameter::copyAttributesTo(std::map<std::string, std::string>& target) const {
    // insert does not overwrite, so keys already in the target keep their values.
    target.insert(attributes.begin(), attributes.end());
}

int64_t Parameter::getTag(const std::string& key) const {
    auto found = tags.find(key);
    // A missing tag and a tag set to 0 look the same to the caller.
    return found == tags.end() ? 0 : found->second;
}

void Parameter::setTag(const std::string& key, int64_t value) { tags[key] = value; }

void Parameter::copyTagsTo(std::map<std::string, int64_t>& target) const { target.insert(tags.begin(), tags.end()); }

// ---------------------------------------------------------------------------------------------
// Relative change

bool Parameter::increment(int32_t steps) { return stepBy(steps, true); }

bool Parameter::decrement(int32_t steps) { return stepBy(steps, false); }

bool Parameter::stepBy(int32_t steps, bool up) {
    // Widened before negating, because the smallest 32-bit integer has no positive counterpart in
    // 32 bits.
    const int64_t signedSteps = up ? static_cast<int64_t>(steps) : -static_cast<int64_t>(steps);
    switch (type) {
        case typeDouble: {
            const double bound = up ? userMax : userMin;
            if (up ? doubleValue >= bound : doubleValue <= bound) return false;
            const double moved = doubleValue + static_cast<double>(signedSteps) * step;
            // The last step stops at the end of the user range: 9.8 with a step of 0.5 and a
            // maximum of 10 becomes 10 and still returns true. The next call finds it at the end
            // and returns false.
            doubleValue = up ? std::min(bound, moved) : std::max(bound, moved);
            return true;
        }
        case typeText: {
            if (!choiceActive || choices.empty()) return false;
            const int64_t last = static_cast<int64_t>(choices.size()) - 1;
            // If the text is not in the list, getValue leaves this 0, so stepping starts from the
            // first entry.
            int32_t index = 0;
            getValue(index);
            if (index == (up ? last : 0)) return false;
            // Added in 64 bits and then clamped, so a large step count ends at the first or last
            // entry without overflowing.
            const int64_t next = std::clamp<int64_t>(static_cast<int64_t>(index) + signedSteps, 0, last);
            textValue = choices[static_cast<size_t>(next)];
            return true;
        }
        case typeBool:
            // The step count plays no part: up means true, down means false, and false is returned
            // if nothing would change.
            if (boolValue == up) return false;
            boolValue = up;
            return true;
        case typeInt: {
            const int64_t next = static_cast<int64_t>(intValue) + signedSteps;
            // A step past the end is refused as a whole, not shortened as for a double: 9 plus 5
            // with a maximum of 10 stays 9. The 32-bit limits are checked as well because the user
            // range is stored in doubles and may be wider.
            const bool beyond = up ? static_cast<double>(next) > userMax || next > INT32_MAX
                                   : static_cast<double>(next) < userMin || next < INT32_MIN;
            if (beyond) return false;
            intValue = static_cast<int32_t>(next);
            return true;
        }
    }
    return false;
}

}  // namespace quorel
