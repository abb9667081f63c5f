/*
 * Holds one display name per MIDI controller number as a constant table that is read by plain
 * indexing. The entries are string literals with static lifetime, so a caller can keep a pointer
 * to one without copying or freeing it. Nothing here checks the index: a controller number has to
 * be in 0 to 127 before it is used. The include matters for linkage, since a const array at
 * namespace scope would be private to this file without the header's earlier extern declaration.
 */
#include "modules/midi/shared/ControllerNames.h"

namespace quorel {

// Position alone ties a name to its controller, so inserting or dropping a line shifts every later
// name by one; the trailing numbers are only a reading aid. With fewer than 128 entries the rest
// would silently become null pointers, while more would not compile. Names are not unique: 32 to
// 63 repeat 0 to 31 because MIDI pairs them as the fine and coarse halves of one value, so 7 and
// 39 both read "Channel Volume". A number therefore cannot be recovered from its name, and
// "Undefined" is an ordinary entry, not a null.
const char* const controllerNames[128] = {
    "Bank Select",  // 0
    "Modulation wheel",  // 1
    "Breath control",  // 2
    "Undefined",  // 3
    "Foot controller",  // 4
    "Portamento time",  // 5
    "Data Entry",  // 6
    "Channel Volume",  // 7
    "Balance",  // 8
    "Undefined",  // 9
    "Pan",  // 10
    "Expression Controller",  // 11
    "Effect control 1",  // 12
    "Effect control 2",  // 13
    "Undefined",  // 14
    "Undefined",  // 15
    "General Purpose Controller #1",  // 16
    "General Purpose Controller #2",  // 17
    "General Purpose Controller #3",  // 18
    "General Purpose Controller #4",  // 19
    "Undefined",  // 20
    "Undefined",  // 21
    "Undefined",  // 22
    "Undefined",  // 23
    "Undefined",  // 24
    "Undefined",  // 25
    "Undefined",  // 26
    "Undefined",  // 27
    "Undefined",  // 28
    "Undefined",  // 29
    "Undefined",  // 30
    "Undefined",  // 31
    "Bank Select",  // 32
    "Modulation wheel",  // 33
    "Breath control",  // 34
    "Undefined",  // 35
    "Foot controller",  // 36
    "Portamento time",  // 37
    "Data Entry",  // 38
    "Channel Volume",  // 39
    "Balance",  // 40
    "Undefined",  // 41
    "Pan",  // 42
    "Expression Controller",  // 43
    "Effect control 1",  // 44
    "Effect control 2",  // 45
    "Undefined",  // 46
    "Undefined",  // 47
    "General Purpose Controller #1",  // 48
    "General Purpose Controller #2",  // 49
    "General Purpose Controller #3",  // 50
    "General Purpose Controller #4",  // 51
    "Undefined",  // 52
    "Undefined",  // 53
    "Undefined",  // 54
    "Undefined",  // 55
    "Undefined",  // 56
    "Undefined",  // 57
    "Undefined",  // 58
    "Undefined",  // 59
    "Undefined",  // 60
    "Undefined",  // 61
    "Undefined",  // 62
    "Undefined",  // 63
    "Damper pedal on/off (Sustain)",  // 64
    "Portamento on/off",  // 65
    "Sustenuto on/off",  // 66
    "Soft pedal on/off",  // 67
    "Legato Footswitch",  // 68
    "Hold",  // 69
    "Sound Controller 1 (Sound Variation)",  // 70
    "Sound Controller 2 (Timbre)",  // 71
    "Sound Controller 3 (Release Time)",  // 72
    "Sound Controller 4 (Attack Time)",  // 73
    "Sound Controller 5 (Brightness)",  // 74
    "Sound Controller 6",  // 75
    "Sound Controller 7",  // 76
    "Sound Controller 8",  // 77
    "Sound Controller 9",  // 78
    "Sound Controller 10",  // 79
    "General Purpose Controller #5",  // 80
    "General Purpose Controller #6",  // 81
    "General Purpose Controller #7",  // 82
    "General Purpose Controller #8",  // 83
    "Portamento Control",  // 84
    "Undefined",  // 85
    "Undefined",  // 86
    "Undefined",  // 87
    "Undefined",  // 88
    "Undefined",  // 89
    "Undefined",  // 90
    "Effects 1 Depth",  // 91
    "Effects 2 Depth",  // 92
    "Effects 3 Depth",  // 93
    "Effects 4 Depth",  // 94
    "Effects 5 Depth",  // 95
    "Data entry",  // 96
    "Data entry",  // 97
    "Non-Registered Parameter Number",  // 98
    "Non-Registered Parameter Number",  // 99
    "Registered Parameter",  // 100
    "Registered Parameter",  // 101
    "Undefined",  // 102
    "Undefined",  // 103
    "Undefined",  // 104
    "Undefined",  // 105
    "Undefined",  // 106
    "Undefined",  // 107
    "Undefined",  // 108
    "Undefined",  // 109
    "Undefined",  // 110
    "Undefined",  // 111
    "Undefined",  // 112
    "Undefined",  // 113
    "Undefined",  // 114
    "Undefined",  // 115
    "Undefined",  // 116
    "Undefined",  // 117
    "Undefined",  // 118
    "Undefined",  // 119
    "All Sound Off",  // 120
    "Reset All Controllers",  // 121
    "Local control on/off",  // 122
    "All notes off",  // 123
    "Omni mode off (+ all notes off)",  // 124
    "Omni mode on (+ all notes off)",  // 125
    "Poly mode on/off (+ all notes off)",  // 126
    "Poly mode on (incl mono=off +all notes off)",  // 127
};

}  // namespace quorel
