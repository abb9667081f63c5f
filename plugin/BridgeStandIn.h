#pragma once
// The plug-in bridge, host side. Where the host's process shuts the editor's toolkit out (GTK 2
// or GTK 4 in it), the whole plug-in runs in a process of its own (the build's "dorvel-bridge"
// program, which loads this same build file) and the host gets a stand-in whose effect record
// mirrors the real one and forwards every call (see BridgeProtocol.h). One engine, in the child.
//
// Faults stay in the child: when it ends, the stand-in logs it, outputs silence, answers the
// host's saves with the last state it got from or gave to the plug-in and starts another child
// with that state (three a minute at most); when it stops answering, a process call returns with
// silence (later ones at once), the host's other calls answer from what the stand-in holds (what
// the host sets is kept for the child), and a child without its beat for five seconds is ended.

#include <string>

#include "platform/vst2/VstInterface.h"
#include "plugin/BuildIdentity.h"

namespace quorel::bridge {

// Whether this process runs the plug-in bridged, decided at the first call: DORVEL_BRIDGE=1 or
// =0 forces it; otherwise (unset, or any other value) a display is named and GTK 2 or GTK 4 is
// in the process. reason says why ("GTK 2 is in the host's process"). note: a log line about a
// DORVEL_BRIDGE value that is neither, for the first call only. Never inside the bridge's child.
bool bridgeThisProcess(std::string& reason, std::string& note);

// Starts the child and hands back the stand-in's record; null when the child cannot start, with
// the reason in failure: the host then gets the plug-in in its own process, whose log says why.
// note goes to the log first (see bridgeThisProcess).
AEffect* createBridgedEffect(audioMasterCallback audioMaster, const BuildIdentity& identity, const std::string& reason,
                             const std::string& note, std::string& failure);

// The child program's path beside this build (empty when the build has no resource folder).
std::string bridgeProgramPath();

}  // namespace quorel::bridge
