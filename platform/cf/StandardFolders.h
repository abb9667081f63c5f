#pragma once
// The per-user base folders of the XDG layout, standing in for the platform's standard-folder lookup.

#include <string>

namespace quorel::cf {

// The current user's home folder: $HOME when it is an absolute path, else the user database's entry;
// empty when neither names one.
std::string userHomeFolder();

// An XDG base folder: the environment variable's value when it is an absolute path (the XDG rule: a
// relative value is ignored), else the home folder + "/" + belowHome; empty when there is no home folder.
std::string xdgBaseFolder(const char* variable, const char* belowHome);

}  // namespace quorel::cf
