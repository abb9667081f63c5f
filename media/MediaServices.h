#pragma once
// Puts the media services in their places: the engine's pool provider and the start-up and
// exit hooks of the pool (and the disk streamer), where no other
// service holds the place. Idempotent.

namespace quorel {

void installMediaServices();

}  // namespace quorel
