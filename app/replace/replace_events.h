#pragma once
// What the replace dialog's jobs send: one event at the end of each run.

#include <variant>

#include "core/base/error.h"
#include "core/replace/replace_apply.h"
#include "core/replace/replace_plan.h"

namespace quendral {

namespace replace_event {
struct Planned {
  ReplacePlan plan;
};
struct Applied {
  ApplyOutcome outcome;
};
struct Failed {
  Error error;
};
}  // namespace replace_event

using ReplaceEvent = std::variant<replace_event::Planned, replace_event::Applied, replace_event::Failed>;
inline bool is_final_event(const ReplaceEvent&) { return true; }

}  // namespace quendral
