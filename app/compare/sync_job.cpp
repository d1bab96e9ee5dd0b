/*
 * Carries out one sync run on the job's thread, planning or executing according to what `run`
 * holds. Every return comes after a single send, which the dialog relies on to end its running
 * state.
 */
#include "app/compare/sync_job.h"

#include <utility>

#include "app/attributes/attributes_job.h"
#include "core/fs/walk_limits.h"

namespace quendral {

void sync_job(SyncJob job) {
  if (auto* inputs = std::get_if<SyncPlanInputs>(&job.run)) {
    SyncPlanRequest request;
    request.from = inputs->from;
    request.to = inputs->to;
    request.compare_bytes = inputs->compare_bytes;
    request.delete_extras = inputs->delete_extras;
    request.depth_limit = walk_depth_limit();
    request.number = next_plan_number();
    auto plan = make_sync_plan(request, job.stop, job.counter);
    if (!plan) {
      job.sender.send(sync_event::PlanFailed{std::move(plan).error()});
      return;
    }
    job.sender.send(sync_event::Planned{std::move(*plan)});
    return;
  }
  // The pointer must not be null; start_sync_job stores it only after testing the plan. `job`
  // shares ownership, so the reference stays valid throughout the run.
  const SyncPlan& plan = *std::get<std::shared_ptr<const SyncPlan>>(job.run);
  auto outcome = run_sync(plan, job.stop, job.counter);
  if (!outcome) {
    job.sender.send(sync_event::RunFailed{std::move(outcome).error()});
    return;
  }
  job.sender.send(sync_event::Done{std::move(*outcome)});
}

}  // namespace quendral
