/*
 * Outputs one number: a typed value, a mathematical constant, a DSP setting or a count of media
 * pool files. Changes of parameters, DSP settings and file counts store the number in value, show
 * it in the "Value" parameter and then copy it to outputCopy. The audio block is filled from
 * outputCopy, while the one-sample step and the discrete form read value. The discrete form sends
 * an event only when the number differs from lastSent, which stop and a new output cable reset.
 */
#include "modules/control/Constant.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/NumberText.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "modules/shared/Parameters.h"

namespace quorel {

namespace {

// Output: "Sample Output Channel 1" (audio form) or "Discrete Output Port 1" (discrete form).
// 0 "Value Type"  choice of the entries below, default "Value"
// 1 "Value"       text box, default 0; the number itself while "Value" is chosen
constexpr double largestFloat = 3.4028234663852886e38;
// The range offered for editing and presets; the parameter itself accepts any value within a
// float's range.
constexpr double editRange = 100000000.0;
// Marks that nothing has been sent yet. It lies far above the parameter's largest value, so an
// ordinary number never equals it and the first one goes out.
constexpr double notSent = std::numeric_limits<double>::max();

// Describes one choice of "Value Type"; the choice's index is its place in the table below.
struct Entry {
    const char* label;   // the choice label, as it stands in every language
    const char* rename;  // the module's name after the choice; null: the value's text
    bool translated;     // whether the name goes through the catalogue
};

// The order is fixed: followsDSP and valueOf use these positions as numbers, so an entry moved or
// inserted here needs both changed too. Index 3, for instance, is "Nyquist" in the table, in
// followsDSP and in valueOf.
const Entry entries[Constant::typeCount] = {
    {"Value", nullptr, false},
    {"Sample Rate", "Sample Rate", true},
    {"1/Sample Rate", "1/Sample Rate", true},
    {"Nyquist", "Nyquist", true},
    {"Buffer Size", "Buffer Size", true},
    {"1/Buffer Size", "1/Buffer Size", true},
    {"Pi", "Pi", false},
    {"Pi/2", "Pi/2", false},
    {"Pi/4", "Pi/4", false},
    {"2*Pi", "2Pi", false},
    {"12th root of 2", "12th root of 2", true},
    {"1/12th root of 2", "1/12th root of 2", true},
    {"e", "e", false},
    {"FFT Delay", "FFT Delay", true},
    {"Mediapool number of audio files", "Mediapool audio files", true},
    {"Mediapool number of MIDI files", "Mediapool MIDI files", true},
    {"Mediapool number of PVOC files", "Mediapool PVOC files", true},
    {"FFT Size", "FFT Size", true},
    {"FFT Overlap", "FFT Overlap", true},
};

// The entries whose number follows the DSP settings.
bool followsDSP(int32_t type) { return (type >= 1 && type <= 5) || type == 13 || type == 17 || type == 18; }

// The help texts for the commands that executeCommand handles by name; a command added there needs
// an entry here to be listed.
const commands::Command ownCommands[] = {
    {"constant_value_set", "Set the constant value :\n[float|int]"},
    {"constant_type_set", "Set the constant type :\n[int]"},
};

}  // namespace

Constant::Constant(int discrete) : lastSent(notSent), discreteFlag(discrete) {
    if (discreteFlag == 0) {
        typeId = "com.quorel.Constant";
        numSampleOut = 1;
        laneKernel = &Constant::processLanes;
        // Its block is one number, written whole whenever the number changes.
        uniformWhenSteady = true;
    } else {
        typeId = "com.quorel.discrete.Constant";
        numDiscreteOut = 1;
    }
    typeName = "Constant";
    NamedObject::setName("Constant");
    flags |= flagValueSignal;

    // The choice runs from 0 to typeCount - 1, so each value is a valid index into entries.
    auto* type = new Parameter(this, idValueType, translate("Value Type"), controlChoice, true, 0.0, 0.0,
                               static_cast<double>(typeCount - 1), 1.0, "", 0, Parameter::curveLinear, "");
    std::vector<std::string> labels;
    for (const Entry& entry : entries) labels.emplace_back(entry.label);
    type->setChoices(labels);
    parameters.emplace(idValueType, type);

    auto* number = new Parameter(this, idValue, translate("Value"), controlTextBox, true, 0.0, -largestFloat,
                                 largestFloat, 0.01, "", 9, Parameter::curveLinear, "");
    number->setUserMin(-editRange);
    number->setUserMax(editRange);
    number->setPresetRange(-editRange, editRange);
    parameters.emplace(idValue, number);

    // Without a media pool the counts stay 0 and nobody tells us of files.
    pool = ensureMediaPool();
    if (pool != nullptr)
        for (int32_t kind = 0; kind < kindCount; ++kind) {
            // Registering passes a raw pointer to this object, which the destructor takes back for
            // each kind.
            pool->addUser(kind, this);
            // A negative count is taken as 0, as fileCountChanged does too.
            fileCounts[kind] = std::max(0, pool->fileCount(kind));
        }
}

Constant::~Constant() {
    // Without this the pool would be left with a pointer to a destroyed object.
    if (pool != nullptr)
        for (int32_t kind = 0; kind < kindCount; ++kind) pool->removeUser(kind, this);
}

int32_t Constant::getFileCount(int32_t kind) const {
    // A kind outside the table answers 0 instead of reading past the array.
    return kind >= 0 && kind < kindCount ? fileCounts[kind] : 0;
}

int32_t Constant::fftDelay(uint32_t fftSize, uint32_t overlap) {
    static constexpr uint32_t overlaps[] = {1, 2, 4, 8, 16};
    static constexpr int32_t table[][5] = {
        {512, 256, 384, 448, 480},          {1024, 512, 768, 896, 960},
        {2048, 2048, 1536, 1792, 1920},     {4096, 4096, 4096, 3584, 3850},
        {8192, 8192, 8192, 8192, 7680},     {16384, 16384, 16384, 16384, 16384},
    };
    for (size_t row = 0; row < std::size(table); ++row) {
        // Row r stands for the size 512 shifted left by r, so row 1 is 1024. With an overlap of 4,
        // which is column 2, the result is 768.
        if (fftSize != (512u << row)) continue;
        for (size_t column = 0; column < std::size(overlaps); ++column)
            if (overlap == overlaps[column]) return table[row][column];
        // The size was found but the overlap is not listed; no other row can match, so the search
        // ends with 0.
        return 0;
    }
    return 0;
}

double Constant::valueOf(int32_t type) {
    const DSPInfo* settings = getDSPInfo();
    // This test must come before the switch, whose DSP cases read settings without checking it.
    // The other types still work without settings.
    if (followsDSP(type) && settings == nullptr) return 0.0;
    switch (type) {
        // The typed number comes from the parameter itself, not from the stored value, because
        // takeType calls this to refresh that value.
        case 0: return doubleOf(getParameter(idValue), 0.0);
        case 1: return settings->sampleRate;
        case 2: return settings->samplePeriod;
        case 3: return settings->nyquist;
        case 4: return static_cast<double>(settings->blockSize);
        case 5: return settings->inverseBlockSize;
        case 6: return 3.141592653589793;
        case 7: return 1.5707963267948966;
        case 8: return 0.7853981633974483;
        case 9: return 6.283185307179586;
        case 10: return 1.0594630943592953;
        case 11: return 0.9438743126816934;
        case 12: return 2.718281828459045;
        case 13: return static_cast<double>(fftDelay(settings->fftSize, settings->fftOverlap));
        case 14:
        case 15:
        // The three media pool types follow one another in the order of the file kinds, so
        // subtracting the first gives the index into fileCounts.
        case 16: return static_cast<double>(fileCounts[type - typeMediaPoolAudioFiles]);
        case 17: return static_cast<double>(settings->fftSize);
        case 18: return static_cast<double>(settings->fftOverlap);
        default: return 0.0;
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

void Constant::process() {
    if (discreteFlag != 0) {
        if (discreteOutputs.empty()) return;
        const double current = getValue();
        // An unchanged number sends nothing, so a steady constant costs one comparison per block
        // and emits a single event until it changes or lastSent is reset.
        if (current == lastSent.load(std::memory_order_relaxed)) return;
        // Offset 0 puts the event at the start of the block.
        discreteOutputs[0].push_back(DiscreteEvent::makeValue(0, current));
        lastSent.store(current, std::memory_order_relaxed);
        return;
    }
    if (m_sampleOut.empty() || portBlockSize == 0) return;
    // While the number is steady the block still holds it from an earlier block. The bits are
    // compared, so that a change between 0 and -0 reaches the block.
    double* out = sampleOutput(0);
    const double copy = outputCopy.load(std::memory_order_relaxed);
    // The first sample stands for the whole block, which works because the block is always filled
    // with one number. Anything else that writes into this block would break the test.
    if (std::bit_cast<uint64_t>(out[0]) == std::bit_cast<uint64_t>(copy)) return;
    std::fill(out, out + portBlockSize, copy);
}

// A steady number's block needs no work: what costs is reaching each member's state and block,
// far apart in memory. The kernel asks for them some members ahead.
void Constant::processLanes(Dorvel* const* members, size_t count) {
    constexpr size_t ahead = 4;
    for (size_t i = 0; i < count; ++i) {
        // State is requested eight members ahead and the block four ahead. Finding the block's
        // address means reading m_sampleOut, which was requested four rounds earlier.
        if (i + 2 * ahead < count) {
            auto* later = static_cast<Constant*>(members[i + 2 * ahead]);
            __builtin_prefetch(&later->outputCopy);
            __builtin_prefetch(&later->m_sampleOut);
        }
        if (i + ahead < count) {
            auto* next = static_cast<Constant*>(members[i + ahead]);
            // The output list may be empty, so it is checked before its first block is taken.
            if (!next->m_sampleOut.empty()) __builtin_prefetch(next->m_sampleOut[0]);
        }
        // The qualified name calls process directly, without virtual dispatch.
        static_cast<Constant*>(members[i])->Constant::process();
    }
}

void Constant::processDiscrete() {
    // This step keeps no memory of what it wrote and stores the number each time.
    if (!sampleOutputValues.empty()) sampleOutputValues[0] = getValue();
}

void Constant::stop() {
    Dorvel::stop();
    // Forgetting the last number makes the discrete form send it again in the first block after a
    // stop.
    lastSent.store(notSent, std::memory_order_relaxed);
}

// A new cable gets the number again.
void Constant::channelConnectionChanged(int32_t direction, uint32_t channelId, int32_t change) {
    (void)channelId;
    if (direction == portOutput && change == 1) lastSent.store(notSent, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void Constant::takeType(bool announce) {
    Parameter* type = getParameter(idValueType);
    Parameter* number = getParameter(idValue);
    // Both parameters are needed; without them the stored type and number stay unchanged.
    if (type == nullptr || number == nullptr) return;
    int32_t chosen = 0;
    type->getValue(chosen);
    // The type is stored before the number is written to the parameter, because valueEdited
    // decides by the stored type whether an edit counts.
    valueType.store(chosen, std::memory_order_relaxed);
    const double current = valueOf(chosen);
    // The value is also stored before the parameter is set. If valueEdited runs for that write, it
    // finds the same number and neither undoes it nor renames the module.
    value.store(current, std::memory_order_relaxed);
    setParameterValue(number, current);
    if (announce) {
        fireParameterUpdate(number, true);
        // The index comes from a parameter and is checked before it is used in the table.
        if (chosen >= 0 && chosen < typeCount) {
            const Entry& entry = entries[chosen];
            std::string name;
            if (entry.rename == nullptr)
                doubleToString(name, false, current);
            else
                name = entry.translated ? translate(entry.rename) : std::string(entry.rename);
            // Choosing "2*Pi" names the module "2Pi", while choosing "Value" names it after the
            // number, as text.
            setName(name);
        }
    }
    // process reads only this copy in the audio form, so every path that changes value must end by
    // refreshing it; otherwise the block would keep the old number.
    outputCopy.store(getValue(), std::memory_order_relaxed);
}

// Only "Value" takes edits; with a named constant chosen the edit is undone.
void Constant::valueEdited() {
    Parameter* number = getParameter(idValue);
    if (number == nullptr) return;
    if (getValueType() != typeValue) {
        // Writes the constant's number back over what was typed, so the text box keeps showing
        // what is sent out.
        setParameterValue(number, getValue());
    } else {
        const double old = getValue();
        double edited = 0.0;
        number->getValue(edited);
        value.store(edited, std::memory_order_relaxed);
        // The name changes only with the number, so confirming the same value again keeps a name
        // the user gave the module.
        if (edited != old) {
            std::string name;
            doubleToString(name, false, edited);
            setName(name);
        }
    }
    outputCopy.store(getValue(), std::memory_order_relaxed);
}

void Constant::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    // After loading (-1) the saved name stays.
    if (id == -1 || id == idValueType)
        takeType(id == idValueType);
    else if (id == idValue)
        valueEdited();
}

void Constant::dspInfoChanged() {
    const int32_t type = getValueType();
    Parameter* number = getParameter(idValue);
    // Types that do not depend on the DSP settings keep their number. With "Buffer Size" chosen, a
    // change from 256 to 512 samples stores and shows 512.
    if (followsDSP(type) && number != nullptr) {
        const double current = valueOf(type);
        value.store(current, std::memory_order_relaxed);
        number->setValue(current);
        fireParameterUpdate(number, true);
    }
    outputCopy.store(getValue(), std::memory_order_relaxed);
}

void Constant::fileCountChanged(int32_t kind, int32_t step) {
    if (kind < 0 || kind >= kindCount) return;
    // The count is kept up to date for every kind, even when another type is chosen, so a later
    // switch to it finds the right number. It never falls below 0.
    fileCounts[kind] = std::max(0, fileCounts[kind] + step);
    Parameter* number = getParameter(idValue);
    // Only the type that shows this kind passes the change on: kind 1 matters to the second media
    // pool type and to no other.
    if (getValueType() != typeMediaPoolAudioFiles + kind || number == nullptr) return;
    value.store(static_cast<double>(fileCounts[kind]), std::memory_order_relaxed);
    setParameterValue(number, fileCounts[kind]);
    fireParameterUpdate(number, true);
    outputCopy.store(getValue(), std::memory_order_relaxed);
}

void Constant::fileAdded(const std::string& path, const std::string& uniqueName, int32_t kind) {
    (void)path;
    (void)uniqueName;
    // Added and removed files share one path and differ only in the sign of the step.
    fileCountChanged(kind, 1);
}

void Constant::fileRemoved(const std::string& path, const std::string& uniqueName, int32_t kind) {
    (void)path;
    (void)uniqueName;
    fileCountChanged(kind, -1);
}

// ---------------------------------------------------------------------------------------------
// Commands

void Constant::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool Constant::getCommandHelp(const std::string& name, std::string& help) {
    // The base is asked first; the own table is searched only if the base does not know the name.
    return Dorvel::getCommandHelp(name, help) || commands::findHelp(ownCommands, name, help);
}

void Constant::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    const std::string command = commands::commandOf(address);
    if (command == "constant_value_set") {
        Parameter* number = getParameter(idValue);
        if (arguments.empty() || number == nullptr) return;
        const OSCArgument& argument = arguments.front();
        // The argument's own type picks the setter, so an integer, a float and a string each
        // arrive unconverted; other types are ignored.
        if (argument.type == OSCArgument::typeInt)
            setParameterValue(number, argument.intValue);
        else if (argument.type == OSCArgument::typeFloat)
            setParameterValue(number, argument.floatValue);
        else if (argument.type == OSCArgument::typeString)
            setParameterValue(number, argument.stringValue);
        else
            return;
        // Reached only after a value was set, so an ignored argument announces nothing.
        fireParameterUpdate(number, true);
    } else if (command == "constant_type_set") {
        Parameter* type = getParameter(idValueType);
        if (arguments.empty() || type == nullptr || arguments.front().type != OSCArgument::typeInt) return;
        const int32_t chosen = arguments.front().intValue;
        // An index outside the table is dropped here, before it reaches the parameter; with 19
        // entries, 18 is the last one accepted.
        if (chosen < 0 || chosen >= typeCount) return;
        setParameterValue(type, chosen);
        fireParameterUpdate(type, true);
    } else {
        // Commands not known here go on to the base, with their full address.
        Dorvel::executeCommand(address, arguments);
    }
}

}  // namespace quorel
