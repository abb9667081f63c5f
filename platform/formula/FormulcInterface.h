#pragma once
// The calling interface of the formula library, a shared object of its own that the function
// module loads at run time: the compiled-formula record, the function table handed to
// evaluations, and the six entry points, resolved by name.

#include <cstdint>

namespace quorel::formulc {

// Filled by formu_translate and owned by the caller, who hands it to every evaluation and
// finally to formu_destrf. Opaque beyond its size; all zero holds nothing.
struct CompiledFormula {
    void* program;
    uint8_t reserved[216];
};
static_assert(sizeof(CompiledFormula) == 224);

// The caller's entry for the k-th function added with formu_fnew: calls of that function in an
// evaluation go to this routine. routine is double(double...) or, with takesModule set,
// double(void* module, double...), with argumentCount doubles.
struct FunctionEntry {
    void* routine;
    int32_t argumentCount;
    int32_t takesModule;
};

// The error code of formu_translate on success; anything else is a failure.
inline constexpr int translateSuccess = -1;

// The entry points, in the order the module resolves them.
inline constexpr const char* translateName = "formu_translate";
inline constexpr const char* destroyName = "formu_destrf";
inline constexpr const char* errorTextName = "formu_fget_error";
inline constexpr const char* valueArrayName = "formu_valueArrayXYZ";
inline constexpr const char* newFunctionName = "formu_fnew";
inline constexpr const char* valueName = "formu_value2";

// text and variables NUL-terminated; each character of variables names one variable.
using TranslateFunction = CompiledFormula (*)(const char* text, const char* variables, int* length, int* error);
using DestroyFunction = void (*)(CompiledFormula* formula);
// The last compile error of the calling thread.
using ErrorTextFunction = const char* (*)();
// Process-wide: every formula compiled afterwards accepts the name. 1 accepted, 0 refused.
using NewFunctionFunction = int (*)(const char* name, void* routine, int argumentCount, int takesModule);
// One value; the variables take x, y and z in their order.
using ValueFunction = double (*)(CompiledFormula* formula, const FunctionEntry* table, void* stack, void* module,
                                 float x, float y, float z);
// count values from the three arrays into out; the added functions answer with the routines
// they were registered with.
using ValueArrayFunction = void (*)(CompiledFormula* formula, float* const* xyz, float* out, int count, void* work);

}  // namespace quorel::formulc
