#pragma once
// The way out of the patch for a module that is about to be destroyed while blocks may run.
// The audio thread reaches a module through lists it walks outside the module's own
// evaluation (the clock's pre- and post-clock listeners, sync sources and their followers);
// a module leaves them only in its own and its bases' destructors, when its derived part is
// gone already. So before any destructor runs, the module (and everything inside it when it is
// a group) is taken off the audio thread's way, and the caller waits until no block that
// began before can still be inside it: the graph lock's safe point, as other graph edits use.

#include <vector>

namespace quorel {

class Dorvel;

// Instance's thread. Stops the module's clock ticks, takes it out of the sync lists and waits
// for the running block to end (at once when no block runs, or when the caller holds the
// graph lock). A module retired once is not waited for again.
void retireFromAudioThread(Dorvel& module);
// The same for several modules at once, with one wait; nulls are passed by.
void retireFromAudioThread(const std::vector<Dorvel*>& modules);

// The way in, its mirror. A module built while blocks may run joins the clock in its init, before
// its state is loaded and before its parameter set is settled (the first collection deletes the
// standard parameters it lacks, from the map the audio thread looks parameters up in). So the
// builder holds its ticks before init, and admits it once it is whole, before it goes into a
// group that may play: the parameters collected, then the ticks started (and those of
// everything inside it when it is a group or a wrapper). A module never held is admitted all
// the same. Instance's thread.
void holdFromAudioThread(Dorvel& module);
void admitToAudioThread(Dorvel& module);

// retireFromAudioThread, then deletes the modules; null does nothing.
void destroyModule(Dorvel* module);
void destroyModules(const std::vector<Dorvel*>& modules);

}  // namespace quorel
