#include "modules/control/DorvelFunction.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>

#include "base/PluginLog.h"
#include "base/Translation.h"
#include "core/DSPInfo.h"
#include "core/DiscreteEvent.h"
#include "core/DorvelContext.h"
#include "core/InstanceEvent.h"
#include "core/Parameter.h"
#include "modules/shared/CommandTable.h"
#include "modules/shared/ControlKinds.h"
#include "platform/formula/FormulaBundle.h"

namespace quorel {

using formulc::CompiledFormula;
using formulc::FunctionEntry;

// The six entry points of one loaded library file.
struct FormulaLibrary {
    std::string path;
    formulc::TranslateFunction translate = nullptr;
    formulc::DestroyFunction destroy = nullptr;
    formulc::ErrorTextFunction errorText = nullptr;
    formulc::ValueArrayFunction valueArray = nullptr;
    formulc::NewFunctionFunction newFunction = nullptr;
    formulc::ValueFunction value = nullptr;
};

namespace {

// ---------------------------------------------------------------------------------------------
// Ports and parameters
//
// Inputs "Variable x input", "Variable y input", "Variable z input" (sample or discrete ports by
// variant) -> "Function Output"
// 0 "f(x,y,z)="  the formula text, default "x+y+z", shown in a large text box

const char* const inputNames[] = {"Variable x input", "Variable y input", "Variable z input"};
const char* const outputName = "Function Output";
const char* const formulaName = "f(x,y,z)=";
const char* const defaultFormula = "x+y+z";
const char* const variableList = "xyz";
const char* const functionSetCommand = "function_set";
const commands::Command ownCommands[] = {{functionSetCommand, "Set the function:\n[string]"}};

constexpr size_t stackBytes = 4000;
constexpr size_t workArrayBytes = 4000;
constexpr size_t workArrayCount = 8;
// Blocks shorter than this are evaluated sample by sample.
constexpr uint32_t shortestArrayBlock = 8;

// ---------------------------------------------------------------------------------------------
// The functions added to the formula language

double historyOf(void* module, int row, double steps) {
    return module != nullptr ? static_cast<const DorvelFunction*>(module)->historyValue(row, steps) : 0.0;
}
double readPrevX(void* module, double steps) { return historyOf(module, 0, steps); }
double readPrevY(void* module, double steps) { return historyOf(module, 1, steps); }
double readPrevZ(void* module, double steps) { return historyOf(module, 2, steps); }
double readPrevR(void* module, double steps) { return historyOf(module, 3, steps); }

double zeroWithModule(void*, double) { return 0.0; }
double zero(double) { return 0.0; }

// Half up: floor(a + 0.5) through a 64-bit integer; beyond its range the floor itself.
double roundHalfUp(double a) {
    const double f = std::floor(a + 0.5);
    if (!(f > -9.2e18 && f < 9.2e18)) return f;
    return static_cast<double>(static_cast<int64_t>(f));
}

// Toward zero through a 32-bit integer, which saturates rather than wrap; NaN stays NaN.
double truncate32(double a) {
    if (std::isnan(a)) return a;
    if (a >= 2147483647.0) return 2147483647.0;
    if (a <= -2147483648.0) return -2147483648.0;
    return static_cast<double>(static_cast<int32_t>(a));
}

double logarithm10(double a) { return std::log10(a); }

template <typename F>
void* routine(F f) {
    return reinterpret_cast<void*>(f);
}

const char* const addedNames[DorvelFunction::addedFunctionCount] = {"prevX", "prevY", "prevZ", "prevR",
                                                                    "round", "trunc", "log10"};

// ---------------------------------------------------------------------------------------------
// The libraries loaded in this process: one record per file, made by the first instance that
// loads it and never unloaded. Instances look theirs up by path in init.

std::mutex& librariesLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::unique_ptr<FormulaLibrary>>& loadedLibraries() {
    static std::vector<std::unique_ptr<FormulaLibrary>> libraries;
    return libraries;
}

const FormulaLibrary* loadLibrary(const std::string& path) {
    std::lock_guard<std::mutex> guard(librariesLock());
    for (const auto& library : loadedLibraries())
        if (library->path == path) return library.get();

    std::string problem;
    void* handle = openFormulaLibrary(path, problem);
    if (handle == nullptr) {
        logError() << "DorvelFunction: formula library " << (path.empty() ? formulaLibraryFileName : path.c_str())
                   << ": " << problem;
        return nullptr;
    }
    auto library = std::make_unique<FormulaLibrary>();
    library->path = path;
    void** slots[] = {reinterpret_cast<void**>(&library->translate),  reinterpret_cast<void**>(&library->destroy),
                      reinterpret_cast<void**>(&library->errorText),  reinterpret_cast<void**>(&library->valueArray),
                      reinterpret_cast<void**>(&library->newFunction), reinterpret_cast<void**>(&library->value)};
    const char* names[] = {formulc::translateName,  formulc::destroyName,     formulc::errorTextName,
                           formulc::valueArrayName, formulc::newFunctionName, formulc::valueName};
    for (size_t k = 0; k < 6; ++k) {
        *slots[k] = formulaEntryPoint(handle, names[k]);
        if (*slots[k] == nullptr) {
            logError() << "CFBundleGetFunctionPointerForName failed for " << names[k];
            releaseFormulaLibrary(handle);
            return nullptr;
        }
    }
    // Registered once per library with placeholder routines; each instance's table says what
    // the functions really do for it.
    for (int k = 0; k < DorvelFunction::addedFunctionCount; ++k) {
        const bool takesModule = k < 4;
        library->newFunction(addedNames[k], takesModule ? routine(&zeroWithModule) : routine(&zero), 1,
                             takesModule ? 1 : 0);
    }
    loadedLibraries().push_back(std::move(library));
    return loadedLibraries().back().get();
}

bool usesPerSampleFunction(const std::string& text) {
    return text.find("round") != std::string::npos || text.find("trunc") != std::string::npos ||
           text.find("log10") != std::string::npos;
}

// Marks an evaluation on the audio side for its whole length; null when no formula is valid.
class Evaluation {
public:
    Evaluation(std::atomic<uint32_t>& count, std::atomic<CompiledFormula*>& current) : count(count) {
        count.fetch_add(1, std::memory_order_seq_cst);
        formula = current.load(std::memory_order_seq_cst);
    }
    ~Evaluation() { count.fetch_add(1, std::memory_order_release); }
    Evaluation(const Evaluation&) = delete;
    Evaluation& operator=(const Evaluation&) = delete;
    CompiledFormula* formula = nullptr;

private:
    std::atomic<uint32_t>& count;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

DorvelFunction::DorvelFunction(int variantNumber)
    : variant(variantNumber >= variantPlain && variantNumber <= variantDiscreteRecursive ? variantNumber
                                                                                          : variantPlain) {
    switch (variant) {
        case variantRecursive: typeId = "com.quorel.RecursiveFunction"; break;
        case variantDiscrete: typeId = "com.quorel.discrete.Function"; break;
        case variantDiscreteRecursive: typeId = "com.quorel.discrete.RecursiveFunction"; break;
        default: typeId = "com.quorel.Function"; break;
    }
    typeName = isRecursive() ? "Function (Recursive)" : "Function";
    NamedObject::setName(typeName);
    if (isDiscreteForm()) {
        numDiscreteIn = 3;
        numDiscreteOut = 1;
    } else {
        numSampleIn = 3;
        numSampleOut = 1;
        flags |= flagValueSignal;  // runs at one sample inside a group
    }
    flags &= ~flagRandomizeParameters;

    auto* text = new Parameter(this, idFormula, translate(formulaName), defaultFormula, controlTextBox, true, "", 0);
    text->setHostListed(true);
    text->setAttribute("useLargeTextBox", "1");
    text->setAttribute("useLargeTextBoxHeight", "1");
    parameters.emplace(idFormula, text);
}

DorvelFunction::~DorvelFunction() { retireFormula(); }

std::string DorvelFunction::formulaLibraryPath() const { return findFormulaLibrary(); }

bool DorvelFunction::init(DorvelContext* instance, DSPInfo* settings) {
    if (library == nullptr) library = loadLibrary(formulaLibraryPath());
    if (library == nullptr) logError() << "DorvelFunction::init() failure... missing formulc.dll?";
    if (library != nullptr) {
        const bool recursive = isRecursive();
        void* const readers[] = {routine(&readPrevX), routine(&readPrevY), routine(&readPrevZ), routine(&readPrevR)};
        for (int k = 0; k < 4; ++k)
            functions[k] = recursive ? FunctionEntry{readers[k], 1, 1} : FunctionEntry{routine(&zero), 1, 0};
        functions[4] = FunctionEntry{routine(&roundHalfUp), 1, 0};
        functions[5] = FunctionEntry{routine(&truncate32), 1, 0};
        functions[6] = FunctionEntry{routine(&logarithm10), 1, 0};
        for (auto& row : history)
            for (double& v : row) v = 0.0;
    }
    // The base runs the pass with id -1, which asks for the first compile when there is a library.
    const bool ok = Dorvel::init(instance, settings);
    allocateStaging();
    return ok && library != nullptr;
}

void DorvelFunction::initialize() {
    if (isRecursive()) {
        stack.reset(new double[stackBytes / sizeof(double)]());
    } else {
        workStorage.reset(new double[workArrayCount * workArrayBytes / sizeof(double)]());
        for (size_t k = 0; k < workArrayCount; ++k)
            workArrays[k] = workStorage.get() + k * (workArrayBytes / sizeof(double));
    }
}

void DorvelFunction::allocateStaging() {
    const size_t n = isDiscreteForm() || getDSPInfo() == nullptr ? 0 : getDSPInfo()->blockSize;
    for (auto& staging : stagingIn) staging.assign(n, 0.0f);
    stagingOut.assign(n, 0.0f);
}

void DorvelFunction::dspInfoChanged() { allocateStaging(); }

void DorvelFunction::nameChannels() {
    for (size_t i = 0; i < 3 && i < inputPorts.size(); ++i) inputPorts[i].name = translate(inputNames[i]);
    if (!outputPorts.empty()) outputPorts[0].name = translate(outputName);
}

// The output buffers keep what the last block wrote; only the recursion starts afresh.
void DorvelFunction::stop() {
    for (auto& row : history)
        for (double& v : row) v = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Processing (audio thread)

double DorvelFunction::historyValue(int row, double steps) const {
    if (row < 0 || row >= historyRows || !(steps >= 1.0 && steps < historyDepth + 1.0)) return 0.0;
    return history[row][static_cast<int>(steps) - 1];
}

void DorvelFunction::push(int row, double value) {
    double* h = history[row];
    for (int k = historyDepth - 1; k > 0; --k) h[k] = h[k - 1];
    h[0] = value;
}

// The inputs go to the library in single precision in every form.
double DorvelFunction::evaluate(CompiledFormula* compiled, double x, double y, double z) {
    void* evaluationStack = isRecursive() ? static_cast<void*>(stack.get()) : workArrays[0];
    return library->value(compiled, functions, evaluationStack, this, static_cast<float>(x), static_cast<float>(y),
                          static_cast<float>(z));
}

void DorvelFunction::process() {
    if (isDiscreteForm())
        processEvents();
    else
        processAudio();
}

void DorvelFunction::processAudio() {
    if (sampleInputs.size() < 3 || m_sampleOut.empty()) return;
    const uint32_t n = portBlockSize;
    double* out = m_sampleOut[0];
    Evaluation use(evaluations, current);
    if (use.formula == nullptr) {
        for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
        return;
    }
    const double* x = sampleInputs[0];
    const double* y = sampleInputs[1];
    const double* z = sampleInputs[2];
    if (isRecursive()) {
        for (uint32_t i = 0; i < n; ++i) {
            out[i] = evaluate(use.formula, x[i], y[i], z[i]);
            push(0, x[i]);
            push(1, y[i]);
            push(2, z[i]);
            push(3, out[i]);
        }
        return;
    }
    if (n < shortestArrayBlock || evaluatesPerSample() || stagingOut.size() < n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = evaluate(use.formula, x[i], y[i], z[i]);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        stagingIn[0][i] = static_cast<float>(x[i]);
        stagingIn[1][i] = static_cast<float>(y[i]);
        stagingIn[2][i] = static_cast<float>(z[i]);
        stagingOut[i] = 0.0f;
    }
    float* const arrays[] = {stagingIn[0].data(), stagingIn[1].data(), stagingIn[2].data()};
    library->valueArray(use.formula, arrays, stagingOut.data(), static_cast<int>(n), workArrays);
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<double>(stagingOut[i]);
}

void DorvelFunction::processDiscrete() {
    if (isDiscreteForm() || sampleInputValues.size() < 3 || sampleOutputValues.empty()) return;
    Evaluation use(evaluations, current);
    if (use.formula == nullptr) {
        sampleOutputValues[0] = 0.0;
        return;
    }
    const double x = sampleInputValues[0];
    const double y = sampleInputValues[1];
    const double z = sampleInputValues[2];
    const double result = evaluate(use.formula, x, y, z);
    sampleOutputValues[0] = result;
    if (isRecursive()) {
        push(0, x);
        push(1, y);
        push(2, z);
        push(3, result);
    }
}

// One event per instant at which any input has one, from the latest value of every input; an
// input that has delivered nothing yet reads 0. Without a valid formula the instants still
// update the held values but emit nothing.
void DorvelFunction::processEvents() {
    if (discreteInputs.size() < 3 || discreteInputLatches.size() < 3 || discreteOutputs.empty()) return;
    mergeDiscreteInputs();
    std::vector<DiscreteEvent>& out = discreteOutputs[0];
    Evaluation use(evaluations, current);
    for (const DiscreteTimeSlice& slice : discreteTimeSlices) {
        bool arrived[3] = {false, false, false};
        double v[3];
        for (size_t port = 0; port < 3; ++port) {
            const int32_t position = slice.positions[port];
            if (position >= 0 && static_cast<size_t>(position) < discreteInputs[port].size()) {
                discreteInputLatches[port] = discreteInputs[port][static_cast<size_t>(position)];
                arrived[port] = true;
            }
            const DiscreteEvent& held = discreteInputLatches[port];
            v[port] = held.kind == DiscreteEvent::noEventKind ? 0.0 : held.value;
        }
        if (use.formula == nullptr) continue;
        const double result = evaluate(use.formula, v[0], v[1], v[2]);
        if (isRecursive()) {
            for (int row = 0; row < 3; ++row)
                if (arrived[row]) push(row, v[row]);
            push(3, result);
        }
        out.push_back(DiscreteEvent::makeValue(slice.sampleOffset, result));
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters and compiling (instance thread)

void DorvelFunction::parameterChanged(int32_t id, Parameter* parameter) {
    Dorvel::parameterChanged(id, parameter);
    if (id == -1 || id == idFormula) requestCompile();
}

void DorvelFunction::requestCompile() {
    if (library == nullptr) return;
    DorvelContext* instance = getContext();
    if (instance == nullptr) {
        // Not in an instance: this thread is the only one there is.
        compileFormula();
        return;
    }
    InstanceEvent event(InstanceEvent::moduleCommand, uid);
    event.setTexts(compileCommand, "");
    instance->pushEvent(InstanceEvent::moduleCommand, &event);
}

bool DorvelFunction::handleCommand(const std::string& command, const std::string& argument) {
    if (Dorvel::handleCommand(command, argument)) return true;
    if (command != compileCommand) return false;
    compileFormula();
    return true;
}

// A request that comes in while a compile runs (idle handling inside the error box) is kept and
// compiled once the running one is done, so the newest text is always compiled.
void DorvelFunction::compileFormula() {
    if (library == nullptr) return;
    if (translating) {
        compilePending = true;
        return;
    }
    translating = true;
    do {
        compilePending = false;
        compileOnce();
    } while (compilePending);
    translating = false;
}

void DorvelFunction::compileOnce() {
    std::string text;
    if (Parameter* p = getParameter(idFormula)) text = p->getStringValue();
    retireFormula();

    int length = 0;
    int error = 0;
    CompiledFormula compiled = library->translate(text.c_str(), variableList, &length, &error);
    if (error != formulc::translateSuccess) {
        const char* reason = library->errorText();
        const std::string message =
            "The formula \"" + text + "\" cannot be compiled: " + (reason != nullptr ? reason : "");
        // The instance's error box logs the text itself.
        if (DorvelContext* instance = getContext()) {
            InstanceEvent event(InstanceEvent::errorMessage, "");
            event.setText(message);
            instance->pushEvent(InstanceEvent::errorMessage, &event);
        } else {
            logError() << message;
        }
        library->destroy(&compiled);
        return;
    }
    formula = compiled;
    formulaHeld = true;
    setName(text);
    perSample.store(usesPerSampleFunction(text), std::memory_order_release);
    current.store(&formula, std::memory_order_seq_cst);
}

void DorvelFunction::retireFormula() {
    current.store(nullptr, std::memory_order_seq_cst);
    // An evaluation that took the formula before it was withdrawn ends within its block; later
    // ones find none. Waiting for the count to move, not to be even, ends even when the audio
    // side evaluates back to back.
    const uint32_t running = evaluations.load(std::memory_order_seq_cst);
    if (running % 2 != 0)
        while (evaluations.load(std::memory_order_acquire) == running)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (formulaHeld && library != nullptr) library->destroy(&formula);
    formulaHeld = false;
}

// ---------------------------------------------------------------------------------------------
// Commands

void DorvelFunction::getCommands(std::vector<std::string>& names) {
    Dorvel::getCommands(names);
    commands::appendNames(ownCommands, names);
}

bool DorvelFunction::getCommandHelp(const std::string& name, std::string& help) {
    return commands::findHelp(ownCommands, name, help) || Dorvel::getCommandHelp(name, help);
}

void DorvelFunction::executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) {
    if (commands::commandOf(address) != functionSetCommand) {
        Dorvel::executeCommand(address, arguments);
        return;
    }
    if (arguments.empty() || arguments.front().type != OSCArgument::typeString) return;
    Parameter* text = getParameter(idFormula);
    if (text == nullptr) return;
    setParameterValue(text, arguments.front().stringValue);
    fireParameterUpdate(text, true);
}

}  // namespace quorel
