#pragma once
// The search helper process (`quendral --index-helper`): one per user,
// guarded by index.lock; it opens the search store, publishes its loopback
// port and a fresh token in index.addr, serves every running program and
// leaves ten minutes after the last connection closed (never with "--stay"),
// or at once when a program asks it to.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/helper/helper_state.h"
#include "core/helper/store_opening.h"

namespace quendral::helper {

// The idle limit, and the clock and sleep the idle loop runs on.
struct IdleWatch {
  std::optional<std::chrono::steady_clock::duration> limit = std::chrono::seconds(600);  // none: stay
  std::chrono::milliseconds every{200};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;
};

enum class LeaveReason { asked, idle };

// Watches the leave flag and the idle clock until the helper should leave.
LeaveReason run_idle_loop(const HelperState& state, const IdleWatch& watch);

// "helper leaves: …" for the moment of leaving: asked when the leave flag is
// set now, whatever made the loop end.
std::string leave_log_text(const HelperState& state);

// The whole life of the helper; `args` are the process's arguments after the
// program's name. An error when start-up could not complete (it is logged).
// The process ends with status 0 either way.
Result<void> helper_main(const std::vector<std::string>& args, const ErrorText& error_text);

}  // namespace quendral::helper
