#pragma once
// The plug-in's own resource folder: installed beside the shared object, named like it without
// its extension (".../DORVELVSTP2.so" has ".../DORVELVSTP2/").

#include <string>

namespace quorel {

// The folder when it exists, else empty.
std::string pluginResourcesFolder();

}  // namespace quorel
