#pragma once
// Programs that live on after they are handed work (a desktop opener, a
// desktop git tool): started without the terminal, watched for their first
// second so that an early failure is reported in their own words, then left
// to a reaper thread so that they never linger as zombies.

#include "core/base/result.h"
#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral {

// Starts `command` with standard input and output on the null device and
// standard error on a pipe (its own stream choices are overwritten). Success
// when the program still runs after one second or ended with code 0 before;
// otherwise its trimmed standard error, or its exit status in words. Returns
// after at most about one second.
Status spawn_detached(ProcessCommand command);

// The body of the thread that takes over a child still running after its
// first second: drops its standard error as it comes and reaps it.
void reap_detached_child(Child child);

// The exit status in words: "exit status: 3", "signal: 9 (SIGKILL)", with
// " (core dumped)" when it dumped core.
Error exit_status_error(int wait_status);

}  // namespace quendral
