#pragma once
// The scheduling weight of the calling thread.

namespace quendral {

// Puts the calling thread, and every thread it starts from now on, behind
// the program's other threads: background work that nobody waits for (a
// folder read again after a change) then takes the processor only when the
// run loop does not want it. False when the system refused; the work then
// goes on at the usual priority.
bool lower_this_thread_priority();

// Runs the calling thread, and every thread it starts from now on, in the
// idle class: it takes a processor that nothing else wants, gives it up at
// once to any other thread that wakes, and a processor running only such
// threads counts as free when one wakes. For the work of a background
// process (the search helper's index) that no one waits for: a nice value
// orders threads only within their scheduling group (a terminal session, a
// service), so a lowered thread of the helper would still hold a processor
// against the terminal that shows the panels, a thread of another group.
// False when the system refused; the work then goes on as it was.
bool run_this_thread_when_idle();

}  // namespace quendral
