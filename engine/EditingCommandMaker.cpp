/*
 * Keeps one process-wide maker pointer; the release store and acquire load let readers see a maker
 * built beforehand.
 */
#include "engine/EditingCommandMaker.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<EditingCommandMaker*> g_maker{nullptr};
}

void setEditingCommandMaker(EditingCommandMaker* maker) { g_maker.store(maker, std::memory_order_release); }

EditingCommandMaker* editingCommandMaker() { return g_maker.load(std::memory_order_acquire); }

}  // namespace quorel
