/*
 * Runs one plan or apply request to its end and turns the result into the event that the dialog's
 * ReplaceRun receives. An error returned by either becomes a Failed event.
 */
#include "app/replace/replace_job.h"

#include <utility>

#include "core/base/final_event.h"

namespace quendral {

void replace_job(ReplaceJob job) {
  Sender<ReplaceEvent> sender = job.sender;
  run_job<ReplaceEvent>(
      std::move(sender), [] { return ReplaceEvent{replace_event::Failed{Error::message("replace.failed")}}; },
      [&](FinalEvent<ReplaceEvent>& out) {
        if (auto* plan = std::get_if<ReplacePlanRequest>(&job.run)) {
          auto planned = plan_replace(plan->items, plan->query, job.stop, *job.progress);
          if (!planned) return out.finish(replace_event::Failed{planned.error()});
          return out.finish(replace_event::Planned{std::move(*planned)});
        }
        // The variant has two alternatives and the plan branch has returned, so this is an apply
        // request.
        auto& apply = std::get<ReplaceApplyRequest>(job.run);
        auto done = apply_replace(apply.plan, apply.ticks, job.stop, *job.progress);
        if (!done) return out.finish(replace_event::Failed{done.error()});
        out.finish(replace_event::Applied{std::move(*done)});
      });
}

}  // namespace quendral
