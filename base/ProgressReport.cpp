#include "base/ProgressReport.h"

namespace quorel {

namespace {
ProgressMaker g_maker;
}  // namespace

void setProgressMaker(ProgressMaker maker) { g_maker = std::move(maker); }

std::unique_ptr<ProgressReport> openProgress(const ProgressRequest& request) {
    return g_maker ? g_maker(request) : nullptr;
}

}  // namespace quorel
