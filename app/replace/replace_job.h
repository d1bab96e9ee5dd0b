#pragma once
// The thread bodies of the replace dialog's runs: a plan run looks for
// every change and writes nothing; an apply run writes the ticked ones.
// Each sends one ReplaceEvent at its end.

#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "app/replace/replace_events.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct ReplacePlanRequest {
  std::vector<std::filesystem::path> items;
  ReplaceQuery query;
};

struct ReplaceApplyRequest {
  ReplacePlan plan;
  std::vector<FileTicks> ticks;
};

struct ReplaceJob {
  std::variant<ReplacePlanRequest, ReplaceApplyRequest> run;
  Sender<ReplaceEvent> sender;
  StopFlag stop;
  std::shared_ptr<ReplaceProgress> progress = std::make_shared<ReplaceProgress>();
};

void replace_job(ReplaceJob job);

}  // namespace quendral
