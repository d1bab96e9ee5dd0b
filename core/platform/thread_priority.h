#pragma once
// The scheduling weight of the calling thread.

namespace quendral {

// Puts the calling thread, and every thread it starts from now on, behind
// the program's other threads: background work that nobody waits for (a
// folder read again after a change) then takes the processor only when the
// run loop does not want it. False when the system refused; the work then
// goes on at the usual priority.
bool lower_this_thread_priority();

}  // namespace quendral
