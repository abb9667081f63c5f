#pragma once
// Keeps the shared object that holds this code loaded for the life of the process (what retaining
// the plug-in's own bundle does elsewhere): a host that closes and reopens the plug-in must not
// unload the libraries it started under itself.

#include <string>

// True when the object is pinned; path receives its file path (empty when unknown).
bool retainOwnSharedObject(std::string& path);
