#pragma once
// The right-click actions of every parameter control (knob, slider, choice, check box). A control
// knows its listener and its id; each action asks the listener for the parameter behind the id
// and does nothing when there is none. GUI thread.

#include <cstdint>
#include <limits>

namespace quorel {

class ControlListener;
class Parameter;

// The value actions' answer when nothing changed.
inline constexpr double noParameterChange = std::numeric_limits<double>::max();

// Sets the parameter to its default text when that is a number inside the range; the new
// normalized position, or noParameterChange.
double resetParameterToDefault(ControlListener* listener, int controlId);
// Asks for a value ("Change value"; decibels for the gain curves); the new normalized position,
// or noParameterChange.
double changeParameterValue(ControlListener* listener, int controlId);
// Opens the "Parameter links" dialog when the parameter has links.
void manageParameterLinks(ControlListener* listener, int controlId);
// Remove every link whose destination (To) or source (From) is the control's parameter.
void removeParameterLinksTo(ControlListener* listener, int controlId);
void removeParameterLinksFrom(ControlListener* listener, int controlId);

// The arithmetic of "Set value", apart from the dialog. What the dialog shows for the parameter
// (20 log10 of the value on the gain curves 4 and 5, else the value).
double shownParameterValue(const Parameter& parameter);
// The value to set for an entry, or false when the entry is out of bounds (decibel bounds on the
// gain curves: 20 log10 of each range end, -9999 for a lower end of 0 or less) or equals shown.
bool valueForEntry(const Parameter& parameter, double shown, double entry, double& value);

}  // namespace quorel
