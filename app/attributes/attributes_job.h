#pragma once
// The permissions-and-dates job. A plan run walks the marked items (and,
// when asked, everything below marked folders) through pinned folders and
// works out what would change, changing nothing. An apply run walks them
// again and changes exactly the entries the plan named, each only while it
// is still the very entry that was planned (device, inode, change time).
// Each run sends one AttrsEvent at its end.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "app/attributes/attributes_events.h"
#include "core/base/channel.h"
#include "core/base/stop.h"

namespace quendral {

struct AttrsPlanRequest {
  std::vector<std::filesystem::path> marked;
  std::string mode_text;
  std::string date_text;
  bool access_too = false;
  bool recursive = false;
  std::filesystem::path folder;  // where a date given as a file's name is looked up
};

struct AttrsApplyRequest {
  AttrsPlan plan;
};

struct AttrsJob {
  std::variant<AttrsPlanRequest, AttrsApplyRequest> run;
  Sender<AttrsEvent> sender;
  StopFlag stop;
  AttrsCounter counter = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// Runs one plan or apply run and sends its one event: the thread body of
// the dialog's runs.
void attrs_job(AttrsJob job);

// The next number of a plan: 1 for the first plan of the process. Every
// kind of plan that the user confirms draws from this one counter.
std::uint64_t next_plan_number();

}  // namespace quendral
