#pragma once
// The heap's free memory, handed back to the system.

namespace quorel::memory {

// Gives back what the C library's allocator keeps free at the tops and inside its heaps (pages
// no block holds); true when it gave some. It takes each heap's lock in turn while it walks it:
// for a process that is the plug-in's own, not a host's, whose threads may allocate meanwhile.
bool returnFreeMemory();

}  // namespace quorel::memory
