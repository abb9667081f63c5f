/*
 * Converts the desktop's wxWidgets system colours into 0..1 components. The getters share one
 * helper and differ in the system colour they ask for; the label colour alone has a special case,
 * picked by appearance mode. Nothing is cached, so each call asks the desktop again.
 */
#include "gui/widgets/SystemColours.h"

#include <wx/settings.h>

#include "plugin/DorvelApp.h"

namespace quorel {

namespace {

void components(wxSystemColour which, double& red, double& green, double& blue, double& alpha) {
    const wxColour colour = wxSystemSettings::GetColour(which);
    // An unavailable colour becomes an opaque light grey, so the outputs are set on every path.
    if (!colour.IsOk()) {
        red = green = blue = 0.9;
        alpha = 1.0;
        return;
    }
    // Channels run 0..255: 51 becomes 0.2 and 255 becomes 1.0.
    red = colour.Red() / 255.0;
    green = colour.Green() / 255.0;
    blue = colour.Blue() / 255.0;
    alpha = colour.Alpha() / 255.0;
}

}  // namespace

void getControlColour(double& red, double& green, double& blue, double& alpha) {
    components(wxSYS_COLOUR_BTNFACE, red, green, blue, alpha);
}

void getControlTextColour(double& red, double& green, double& blue, double& alpha) {
    // Without an application object the mode is -1, which is not 10, so the desktop's text colour
    // is used.
    const DorvelApp* app = currentDorvelApp();
    getControlTextColour(app != nullptr ? app->appearanceMode : -1, red, green, blue, alpha);
}

void getControlTextColour(int32_t appearanceMode, double& red, double& green, double& blue, double& alpha) {
    if (appearanceMode == 10) {
        red = green = blue = 0.0;
        alpha = 0.8;
        return;
    }
    components(wxSYS_COLOUR_BTNTEXT, red, green, blue, alpha);
}

void getSelectedControlColour(double& red, double& green, double& blue, double& alpha) {
    components(wxSYS_COLOUR_BTNSHADOW, red, green, blue, alpha);
}

void getDisabledControlColour(double& red, double& green, double& blue, double& alpha) {
    components(wxSYS_COLOUR_GRAYTEXT, red, green, blue, alpha);
}

bool showsLightAppearance(const wxWindow*) { return !wxSystemSettings::GetAppearance().IsDark(); }

}  // namespace quorel
