/*
 * Keeps the installed maker in one atomic pointer, its release store pairing with the acquire
 * load.
 */
#include "engine/DocumentInterface.h"

#include <atomic>

namespace quorel {

namespace {
std::atomic<DocumentMaker> g_maker{nullptr};
}

void setDocumentMaker(DocumentMaker maker) { g_maker.store(maker, std::memory_order_release); }

DocumentMaker documentMaker() { return g_maker.load(std::memory_order_acquire); }

}  // namespace quorel
