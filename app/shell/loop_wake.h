#pragma once
// A pipe that wakes the run loop's wait for input: a job thread that has
// sent something worth showing at once writes a byte into it, and the loop
// ends its wait for keys to take the result.

namespace quendral {

// The read end, made on first use and open until the program ends; -1 when
// no pipe could be made.
int run_loop_wake_fd();

// Wakes the run loop. Safe from any thread; never waits.
void wake_run_loop();

}  // namespace quendral
