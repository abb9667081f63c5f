#pragma once
// Finding and opening the formula library, a shared object of its own ("formulc.bundle") that is
// installed in the plug-in's resource folder or beside the object that carries our code (the
// plug-in, or a test or benchmark program in the build tree).

#include <string>

namespace quorel {

inline constexpr const char* formulaLibraryFileName = "formulc.bundle";

// The library's path: the first of the resource folder, the folder of the object holding this
// code and the folder of the running program that holds it; empty when none does.
std::string findFormulaLibrary();
// Null when the file cannot be loaded; problem then says why.
void* openFormulaLibrary(const std::string& path, std::string& problem);
// An entry point of an open library by name; null when it does not export it.
void* formulaEntryPoint(void* library, const char* name);
void releaseFormulaLibrary(void* library);

}  // namespace quorel
