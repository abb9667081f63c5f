#pragma once
// What every build's entry points do: ask the host for its VST version (0 = no effect), make one
// plug-in object for the build's identity, and hand the host its effect record. Null when the
// host is unusable or the object cannot be made; never throws.

#include "platform/vst2/VstInterface.h"
#include "plugin/BuildIdentity.h"

AEffect* createDorvelEffect(audioMasterCallback audioMaster, const BuildIdentity& identity);
