/*
 * Keeps one process-wide maker and hands each request to it; while the maker is empty, both ways
 * of opening progress yield null.
 */
#include "base/ProgressReport.h"

namespace quorel {

namespace {
ProgressMaker g_maker;
}  // namespace

// Installing an empty maker turns progress windows off again.
void setProgressMaker(ProgressMaker maker) { g_maker = std::move(maker); }

std::unique_ptr<ProgressReport> openProgress(const ProgressRequest& request) {
    return g_maker ? g_maker(request) : nullptr;
}

std::unique_ptr<ProgressReport> openScanProgress(const std::string& title, const std::string& message, int maximum) {
    return openProgress(
        {.title = title, .message = message, .maximum = maximum, .applicationModal = true, .width = 600, .height = 180});
}

}  // namespace quorel
