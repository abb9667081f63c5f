#pragma once
// The plug-in bridge, host side. Where the host's process shuts the editor's toolkit out (GTK 2
// or GTK 4 in it), the whole plug-in runs in a process of its own (the build's "dorvel-bridge"
// program, which loads this same build file) and the host gets a stand-in whose effect record
// mirrors the real one and forwards every call (see BridgeProtocol.h). One engine, in the child.
//
// Faults stay in the child: when it ends, the stand-in logs it, outputs silence and answers the
// host's saves with the last state it got from or gave to the plug-in; when it stops answering,
// a process call returns after two block periods with silence and a main-thread call after two
// seconds without the child's beat, which then ends the child.

#include <string>

#include "platform/vst2/VstInterface.h"
#include "plugin/BuildIdentity.h"

namespace quorel::bridge {

// Whether this process runs the plug-in bridged, decided at the first call: DORVEL_BRIDGE=1 or
// =0 forces it; otherwise a display is named and GTK 2 or GTK 4 is in the process. reason says
// why ("GTK 2 is in the host's process"). Never inside the bridge's own child.
bool bridgeThisProcess(std::string& reason);

// Starts the child and hands back the stand-in's record; null when the child cannot start, with
// the reason in failure: the host then gets the plug-in in its own process, whose log says why.
AEffect* createBridgedEffect(audioMasterCallback audioMaster, const BuildIdentity& identity, const std::string& reason,
                             std::string& failure);

// The child program's path beside this build (empty when the build has no resource folder).
std::string bridgeProgramPath();

}  // namespace quorel::bridge
