/*
 * Formats a frequency limit through a stream fixed to the classic locale, without digit grouping.
 */
#include "modules/audio/shared/PortNames.h"

#include <locale>
#include <sstream>

namespace quorel {

std::string frequencyRangeSuffix(double upperLimit) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << " [0, " << upperLimit << "]";
    return text.str();
}

}  // namespace quorel
