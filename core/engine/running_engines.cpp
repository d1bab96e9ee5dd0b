#include "core/engine/running_engines.h"

#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/base/error.h"
#include "core/platform/child_process.h"
#include "core/tools/container_run.h"

namespace quendral {

namespace {

struct RunningEngine {
  pid_t pid;
  bool leads_group;
  std::optional<EngineContainer> container;
};

// A pid stands here only while its child is unreaped: every reap of an
// engine happens under the lock with its leaving, or after it left, so the
// end never signals a pid the system has handed to another process.
struct RunningEngines {
  std::mutex lock;
  std::condition_variable left;
  std::vector<RunningEngine> engines;
  bool ended = false;
};

RunningEngines& running() {
  // Never destroyed: an engine's job may still end while the program's end runs.
  static auto* engines = new RunningEngines;
  return *engines;
}

void leave(RunningEngines& all, pid_t pid) {
  const auto at = std::find_if(all.engines.begin(), all.engines.end(),
                               [pid](const RunningEngine& engine) { return engine.pid == pid; });
  if (at == all.engines.end()) return;
  all.engines.erase(at);
  all.left.notify_all();
}

}  // namespace

Result<Child> spawn_engine_process(const ProcessCommand& command, std::optional<EngineContainer> container) {
  RunningEngines& all = running();
  std::lock_guard hold(all.lock);
  if (all.ended) return stopped_io_error();
  Result<Child> child = spawn(command);
  if (child) all.engines.push_back(RunningEngine{child->pid(), child->leads_group(), std::move(container)});
  return child;
}

Result<bool> engine_process_ended(Child& child) {
  RunningEngines& all = running();
  std::lock_guard hold(all.lock);
  Result<bool> ended = child.try_wait();
  if (child.reaped()) leave(all, child.pid());
  return ended;
}

void forget_engine_process(const Child& child) {
  if (!child.valid()) return;
  RunningEngines& all = running();
  std::lock_guard hold(all.lock);
  leave(all, child.pid());
}

void end_running_engines(std::chrono::milliseconds grace) {
  RunningEngines& all = running();
  std::vector<EngineContainer> containers;
  {
    std::unique_lock hold(all.lock);
    all.left.wait_for(hold, grace, [&] { return all.engines.empty(); });
    all.ended = true;
    for (const RunningEngine& engine : all.engines) {
      if (engine.leads_group) ::kill(-engine.pid, SIGKILL);
      ::kill(engine.pid, SIGKILL);
      if (engine.container) containers.push_back(*engine.container);
    }
  }
  // The runtime's client is gone; the container it ran goes by its name.
  for (const EngineContainer& container : containers) kill_container(container.runtime, container.name);
}

}  // namespace quendral
