#pragma once
// Computes a user-written formula of x, y and z, per sample on audio inputs or per instant on
// discrete inputs. The recursive forms also read the last four values of each variable and of
// the result (prevX, prevY, prevZ, prevR). The formula is compiled by the formula library,
// loaded at run time, on the engine instance's thread; the audio side evaluates it.
//
// One class, four module types (the variant, fixed at construction): 0 plain audio, 1 recursive
// audio, 2 plain discrete, 3 recursive discrete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Dorvel.h"
#include "platform/formula/FormulcInterface.h"

namespace quorel {

struct FormulaLibrary;

class DorvelFunction : public Dorvel {
public:
    static constexpr int32_t idFormula = 0;

    static constexpr int variantPlain = 0;
    static constexpr int variantRecursive = 1;
    static constexpr int variantDiscrete = 2;
    static constexpr int variantDiscreteRecursive = 3;

    // The internal command that compiles the current formula on the instance's thread.
    static constexpr const char* compileCommand = "DF_setFunction";

    // The functions added to the formula language, in registration order.
    static constexpr int addedFunctionCount = 7;
    // History rows of prevX, prevY, prevZ and prevR, and their depth.
    static constexpr int historyRows = 4;
    static constexpr int historyDepth = 4;

    explicit DorvelFunction(int variant = variantPlain);
    ~DorvelFunction() override;

    void dspInfoChanged() override;
    void nameChannels() override;
    void process() override;
    void stop() override;
    // The one-sample step of the audio forms.
    void processDiscrete() override;
    // False when the formula library cannot be loaded: the module then stays silent.
    bool init(DorvelContext* instance, DSPInfo* settings) override;
    void initialize() override;
    void parameterChanged(int32_t id, Parameter* parameter) override;
    bool handleCommand(const std::string& command, const std::string& argument) override;
    void getCommands(std::vector<std::string>& names) override;
    bool getCommandHelp(const std::string& name, std::string& help) override;
    void executeCommand(const std::string& address, const std::vector<OSCArgument>& arguments) override;

    int getVariant() const { return variant; }
    bool isRecursive() const { return variant == variantRecursive || variant == variantDiscreteRecursive; }
    bool isDiscreteForm() const { return variant == variantDiscrete || variant == variantDiscreteRecursive; }
    bool hasLibrary() const { return library != nullptr; }
    // A compiled formula is in place and may be evaluated.
    bool isValid() const { return current.load(std::memory_order_acquire) != nullptr; }
    // The current formula is evaluated sample by sample (it uses round, trunc or log10).
    bool evaluatesPerSample() const { return perSample.load(std::memory_order_acquire); }

    // What prevX (row 0), prevY, prevZ and prevR (row 3) answer: the value steps back, steps
    // truncated toward zero; 0 outside 1 to 4.
    double historyValue(int row, double steps) const;

protected:
    // Where the formula library is; empty when it is nowhere to be found.
    virtual std::string formulaLibraryPath() const;

private:
    void processAudio();
    void processEvents();
    double evaluate(formulc::CompiledFormula* formula, double x, double y, double z);
    void push(int row, double value);
    void requestCompile();
    void compileFormula();
    void compileOnce();
    // Takes the compiled formula away from the audio side and releases it.
    void retireFormula();
    void allocateStaging();

    const int variant;
    const FormulaLibrary* library = nullptr;  // process-wide, never unloaded
    formulc::FunctionEntry functions[addedFunctionCount] = {};

    // The record the library filled; current points at it while it may be evaluated.
    formulc::CompiledFormula formula = {};
    bool formulaHeld = false;
    std::atomic<formulc::CompiledFormula*> current{nullptr};
    // Counted up by the audio side on entering and on leaving every use of current (odd while
    // inside), so a compile never releases a formula that is being evaluated, and waits for at
    // most the one evaluation it found running.
    std::atomic<uint32_t> evaluations{0};
    std::atomic<bool> perSample{false};
    // Instance thread only: a compile is running, and another was asked for meanwhile.
    bool translating = false;
    bool compilePending = false;

    double history[historyRows][historyDepth] = {};  // newest first; the double values
    std::unique_ptr<double[]> stack;                  // recursive variants: 4000 bytes
    std::unique_ptr<double[]> workStorage;            // plain variants: eight arrays of 4000 bytes
    void* workArrays[8] = {};
    // Single-precision staging of the plain audio form's block evaluation.
    std::vector<float> stagingIn[3];
    std::vector<float> stagingOut;
};

}  // namespace quorel
