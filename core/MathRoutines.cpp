#include "core/MathRoutines.h"

#include <cerrno>
#include <cmath>

namespace quorel {

void wavelengthToRGB(std::array<float, 3>& rgb, double w) {
    // Bands are closed intervals of whole nanometres: a value between two edges is in none.
    const auto in = [w](double low, double high) { return w >= low && w <= high; };

    double red = 0.0, green = 0.0, blue = 0.0;
    if (in(380, 439)) {
        red = (440.0 - w) / 60.0;
        blue = 1.0;
    } else if (in(440, 489)) {
        green = (w - 440.0) / 50.0;
        blue = 1.0;
    } else if (in(490, 509)) {
        green = 1.0;
        blue = (510.0 - w) / 20.0;
    } else if (in(510, 579)) {
        red = (w - 510.0) / 70.0;
        green = 1.0;
    } else if (in(580, 644)) {
        red = 1.0;
        green = (645.0 - w) / 65.0;
    } else if (in(645, 780)) {
        red = 1.0;
    }

    // The eye is less sensitive near both ends of the spectrum.
    double intensity = 0.0;
    if (in(380, 419)) {
        intensity = 0.3 + 0.7 * (w - 380.0) / 40.0;
    } else if (in(420, 650)) {
        intensity = 1.0;
    } else if (in(651, 780)) {
        intensity = 0.3 + 0.7 * (780.0 - w) / 130.0;
    }

    const auto adjust = [intensity](double component) {
        return component == 0.0 ? 0.0f : static_cast<float>(std::pow(intensity * component, 0.8));
    };
    rgb = {adjust(red), adjust(green), adjust(blue)};
}

double log2Checked(double x) {
    errno = 0;
    const double y = std::log(x);
    if (errno != 0 || !(x > 0.0)) return y;
    return y * 1.4426950408889634;
}

}  // namespace quorel
