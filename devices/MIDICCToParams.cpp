/*
 * Sets up the type id, name and CC parameters at construction; decoding and listening for
 * announcements stay in the class's short inline overrides.
 */
#include "devices/MIDICCToParams.h"

namespace quorel {

// 0 .. 2047 the CC parameters, 2048 "Assume Channel 1".
MIDICCToParams::MIDICCToParams(bool passthroughVariant) : MIDIToParamsFlow(passthroughVariant) {
    typeId = passthrough ? "com.quorel.MIDICCToParams1" : "com.quorel.MIDICCToParams";
    typeName = "CC To Params";
    NamedObject::setName(typeName);
    createCCParameters(0);
}

MIDICCToParams::~MIDICCToParams() = default;

}  // namespace quorel
