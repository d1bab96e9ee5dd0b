#pragma once
// The job pump: once per run-loop iteration, and never waiting, it makes one
// pass over the App's job registry, in which every job takes what it was
// sent and applies it (one event a pass for a one-shot job, all that came
// for a stream); then a dialog that waited for the Modal slot is opened,
// and every five seconds the upkeep runs: the window title is written when
// its text differs from the one written last.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quendral {

struct App;
struct Session;

struct PumpClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// When the next five-second upkeep falls due.
std::chrono::steady_clock::time_point upkeep_due(const Session& session);

// Told after each step of a pass what the step was ("jobs", "dialogs",
// "hint line", "status-line facts", "upkeep"): the run loop's log of slow
// passes names them.
using PumpSteps = std::function<void(std::string_view step)>;

// One pass. `last_helper_state` is the run loop's cell for the search
// helper's index state. True when anything arrived or a panel was listed
// again: what the screen shows may have changed.
bool pump_job_results(App& app, std::uint8_t& last_helper_state, const PumpClock& clock = {},
                      const PumpSteps& steps = {});

}  // namespace quendral
