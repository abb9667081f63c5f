#pragma once
// The desktop's control colours and light or dark appearance, as the skinned widgets use them.
// Each colour is four components 0..1 (red, green, blue, alpha). GUI thread.

#include <cstdint>

class wxWindow;

namespace quorel {

void getControlColour(double& red, double& green, double& blue, double& alpha);
// The label colour of controls; black at 80 % opacity in the application's appearance mode 10.
void getControlTextColour(double& red, double& green, double& blue, double& alpha);
// The same for a given appearance mode.
void getControlTextColour(int32_t appearanceMode, double& red, double& green, double& blue, double& alpha);
// The colour of a control that is pressed or latched.
void getSelectedControlColour(double& red, double& green, double& blue, double& alpha);
// The desktop has no "disabled" colour effect: the disabled control text colour stands for it.
void getDisabledControlColour(double& red, double& green, double& blue, double& alpha);

// Whether the window shows the light appearance (a desktop without the notion counts as light).
bool showsLightAppearance(const wxWindow* window);

}  // namespace quorel
