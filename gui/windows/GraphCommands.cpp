#include "gui/windows/GraphCommands.h"

#include "base/PluginLog.h"
#include "gui/windows/TimelineLayers.h"

namespace quorel {

bool DeletePointsCommand::Do() {
    // The selection holds pixel positions and may outlive a point.
    const std::set<double> selected = target->getSelection();
    for (double px : selected) {
        std::pair<double, double> pixels;
        if (target->getPointPixels(px, pixels)) {
            deleted.push_back(pixels);
            target->deletePointAtPixel(px);
        } else {
            logError() << "DeletePoints - can't find point";
        }
    }
    target->selectionSet().clear();
    return true;
}

}  // namespace quorel
