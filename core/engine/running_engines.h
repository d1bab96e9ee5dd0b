#pragma once
// The engine processes this program has started and not yet ended. Every
// engine is started, watched for its end and let go through here, so that
// the program's end can end the engines its jobs leave behind: a job's
// thread goes with the program, and an engine that ignores "quit" (or one
// whose job never got to say it) would otherwise run on without a parent.

#include <chrono>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace quendral {

class Child;
struct ProcessCommand;

// The container a container engine runs in, to be killed by name.
struct EngineContainer {
  std::string runtime;
  std::string name;
};

// Starts the engine's process and keeps it among the running engines. Once
// the program's end has ended them, no engine starts any more: the error
// is "stopped".
Result<Child> spawn_engine_process(const ProcessCommand& command, std::optional<EngineContainer> container);

// Whether the engine has ended, without waiting (it is then reaped, and no
// longer among the running engines); an error when waiting fails.
Result<bool> engine_process_ended(Child& child);

// The engine is no longer among the running engines: its caller kills and
// reaps it now.
void forget_engine_process(const Child& child);

// The program's end: waits at most `grace` for the running engines to be
// ended by their jobs, then kills every one that is left, with its process
// group and its container. From then on no engine starts. Never fails.
void end_running_engines(std::chrono::milliseconds grace);

}  // namespace quendral
