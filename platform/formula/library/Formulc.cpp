// The formula library over muParser: formulas of the variables named at compile time, with the
// functions that callers add process-wide. Built as a shared object of its own and loaded at run
// time; only the six entry points are exported.
//
// Evaluation never allocates: the expression is parsed into muParser's byte code at compile time
// (one evaluation there forces it), and later evaluations only run the byte code. The bulk form
// of muParser is not used, since this build of it hands bulk work to OpenMP threads.

#include <muParser.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/formula/FormulcInterface.h"

using quorel::formulc::CompiledFormula;
using quorel::formulc::FunctionEntry;

namespace {

constexpr int maxArguments = 3;

struct AddedFunction {
    std::string name;
    void* routine = nullptr;
    int argumentCount = 0;
    bool takesModule = false;
};

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::vector<AddedFunction>& addedFunctions() {
    static std::vector<AddedFunction> functions;
    return functions;
}

thread_local std::string lastError;

struct Program;

// The user data of one added function inside one program.
struct Binding {
    const Program* program = nullptr;
    size_t index = 0;
};

struct Program {
    mu::Parser parser;
    std::vector<double> variables;
    std::vector<AddedFunction> functions;  // the registry as it was when compiled
    std::vector<Binding> bindings;         // one per function, addresses fixed after compiling
    // Set for the length of one evaluation: null answers with the registered routines.
    const FunctionEntry* table = nullptr;
    void* module = nullptr;
};

double callRoutine(void* routine, bool takesModule, void* module, const double* a, int count) {
    using M0 = double (*)(void*);
    using M1 = double (*)(void*, double);
    using M2 = double (*)(void*, double, double);
    using M3 = double (*)(void*, double, double, double);
    using P0 = double (*)();
    using P1 = double (*)(double);
    using P2 = double (*)(double, double);
    using P3 = double (*)(double, double, double);
    if (takesModule) {
        switch (count) {
            case 0: return reinterpret_cast<M0>(routine)(module);
            case 1: return reinterpret_cast<M1>(routine)(module, a[0]);
            case 2: return reinterpret_cast<M2>(routine)(module, a[0], a[1]);
            default: return reinterpret_cast<M3>(routine)(module, a[0], a[1], a[2]);
        }
    }
    switch (count) {
        case 0: return reinterpret_cast<P0>(routine)();
        case 1: return reinterpret_cast<P1>(routine)(a[0]);
        case 2: return reinterpret_cast<P2>(routine)(a[0], a[1]);
        default: return reinterpret_cast<P3>(routine)(a[0], a[1], a[2]);
    }
}

// Every added function's call in the byte code lands here with its binding.
double dispatch(void* data, const double* a, int count) {
    const auto* binding = static_cast<const Binding*>(data);
    const Program& program = *binding->program;
    const AddedFunction& added = program.functions[binding->index];
    void* routine = added.routine;
    bool takesModule = added.takesModule;
    if (program.table != nullptr) {
        const FunctionEntry& entry = program.table[binding->index];
        // A routine of another shape than the one compiled for is never called.
        if (entry.argumentCount != added.argumentCount) return 0.0;
        routine = entry.routine;
        takesModule = entry.takesModule != 0;
    }
    if (routine == nullptr) return 0.0;
    return callRoutine(routine, takesModule, program.module, a, count);
}

double dispatch0(void* data) { return dispatch(data, nullptr, 0); }
double dispatch1(void* data, double a) { return dispatch(data, &a, 1); }
double dispatch2(void* data, double a, double b) {
    const double v[] = {a, b};
    return dispatch(data, v, 2);
}
double dispatch3(void* data, double a, double b, double c) {
    const double v[] = {a, b, c};
    return dispatch(data, v, 3);
}

void defineAdded(Program& program) {
    {
        std::lock_guard<std::mutex> guard(registryLock());
        program.functions = addedFunctions();
    }
    program.bindings.resize(program.functions.size());
    for (size_t k = 0; k < program.functions.size(); ++k) {
        program.bindings[k] = Binding{&program, k};
        void* data = &program.bindings[k];
        const AddedFunction& f = program.functions[k];
        // Not optimisable: a call with constant arguments must still reach the caller's table.
        switch (f.argumentCount) {
            case 0: program.parser.DefineFunUserData(f.name, dispatch0, data, false); break;
            case 1: program.parser.DefineFunUserData(f.name, dispatch1, data, false); break;
            case 2: program.parser.DefineFunUserData(f.name, dispatch2, data, false); break;
            default: program.parser.DefineFunUserData(f.name, dispatch3, data, false); break;
        }
    }
}

Program* programOf(CompiledFormula* formula) {
    return formula != nullptr ? static_cast<Program*>(formula->program) : nullptr;
}

void setInputs(Program& program, float x, float y, float z) {
    const double values[] = {x, y, z};
    const size_t n = program.variables.size() < 3 ? program.variables.size() : 3;
    for (size_t i = 0; i < n; ++i) program.variables[i] = values[i];
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) CompiledFormula formu_translate(const char* text, const char* variables,
                                                                       int* length, int* error) {
    CompiledFormula record;
    std::memset(&record, 0, sizeof record);
    if (length != nullptr) *length = 0;
    if (error != nullptr) *error = 0;
    if (text == nullptr || variables == nullptr) {
        lastError = "No formula";
        return record;
    }
    try {
        auto program = std::make_unique<Program>();
        const size_t count = std::strlen(variables);
        program->variables.assign(count, 0.0);
        for (size_t i = 0; i < count; ++i)
            program->parser.DefineVar(std::string(1, variables[i]), &program->variables[i]);
        defineAdded(*program);
        program->parser.SetExpr(text);
        program->parser.Eval();  // parses now, so errors show here and evaluations stay in byte code
        if (length != nullptr) *length = static_cast<int>(std::strlen(text));
        if (error != nullptr) *error = quorel::formulc::translateSuccess;
        record.program = program.release();
    } catch (const mu::ParserError& failure) {
        lastError = failure.GetMsg();
        if (error != nullptr) *error = failure.GetPos() >= 0 ? failure.GetPos() : 0;
    } catch (const std::exception& failure) {
        lastError = failure.what();
    } catch (...) {
        lastError = "Formula compile failed";
    }
    return record;
}

__attribute__((visibility("default"))) void formu_destrf(CompiledFormula* formula) {
    if (formula == nullptr) return;
    delete programOf(formula);
    formula->program = nullptr;
}

__attribute__((visibility("default"))) const char* formu_fget_error() { return lastError.c_str(); }

__attribute__((visibility("default"))) int formu_fnew(const char* name, void* routine, int argumentCount,
                                                      int takesModule) {
    if (name == nullptr || *name == '\0' || argumentCount < 0 || argumentCount > maxArguments) return 0;
    std::lock_guard<std::mutex> guard(registryLock());
    std::vector<AddedFunction>& functions = addedFunctions();
    // A name added again keeps its place, which callers' tables follow.
    for (AddedFunction& f : functions)
        if (f.name == name) {
            f.routine = routine;
            f.argumentCount = argumentCount;
            f.takesModule = takesModule != 0;
            return 1;
        }
    functions.push_back(AddedFunction{name, routine, argumentCount, takesModule != 0});
    return 1;
}

__attribute__((visibility("default"))) double formu_value2(CompiledFormula* formula, const FunctionEntry* table,
                                                           void* stack, void* module, float x, float y, float z) {
    (void)stack;  // muParser keeps its own evaluation stack
    Program* program = programOf(formula);
    if (program == nullptr) return 0.0;
    setInputs(*program, x, y, z);
    program->table = table;
    program->module = module;
    double result = 0.0;
    try {
        result = program->parser.Eval();
    } catch (...) {
        result = 0.0;
    }
    program->table = nullptr;
    program->module = nullptr;
    return result;
}

__attribute__((visibility("default"))) void formu_valueArrayXYZ(CompiledFormula* formula, float* const* xyz,
                                                                float* out, int count, void* work) {
    (void)work;
    Program* program = programOf(formula);
    if (program == nullptr || xyz == nullptr || out == nullptr || count <= 0) return;
    if (xyz[0] == nullptr || xyz[1] == nullptr || xyz[2] == nullptr) return;
    try {
        for (int i = 0; i < count; ++i) {
            setInputs(*program, xyz[0][i], xyz[1][i], xyz[2][i]);
            out[i] = static_cast<float>(program->parser.Eval());
        }
    } catch (...) {
    }
}

}  // extern "C"
