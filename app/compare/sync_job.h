#pragma once
// The sync job: one thread body for both runs of the sync dialog. A plan
// run checks the pair of folders and plans every step, changing nothing;
// a carrying-out run does the steps of the plan the dialog showed. Each
// run sends one event at its end.

#include <atomic>
#include <filesystem>
#include <memory>
#include <variant>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/stop.h"
#include "core/compare/sync_plan.h"
#include "core/compare/sync_run.h"

namespace quendral {

namespace sync_event {
struct Planned {
  SyncPlan plan;
};
struct PlanFailed {
  Error error;
};
struct Done {
  SyncOutcome outcome;
};
struct RunFailed {
  Error error;
};
}  // namespace sync_event

using SyncEvent = std::variant<sync_event::Planned, sync_event::PlanFailed, sync_event::Done, sync_event::RunFailed>;

namespace sync_event {
// Each run sends one event, its last. Beside the events, where the job
// registry finds it whatever the order of includes.
inline bool is_final_event(const SyncEvent&) { return true; }
}  // namespace sync_event

struct SyncPlanInputs {
  std::filesystem::path from, to;
  bool compare_bytes = false;
  bool delete_extras = false;
};

struct SyncJob {
  std::variant<SyncPlanInputs, std::shared_ptr<const SyncPlan>> run;
  Sender<SyncEvent> sender;
  StopFlag stop;
  SyncCounter counter = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Runs one plan or carrying-out run and sends its one event.
void sync_job(SyncJob job);

}  // namespace quendral
