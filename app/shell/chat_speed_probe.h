#pragma once
// The measurement of how fast this machine runs the built-in chat models,
// made once per program as a job: the advice that names their speed (the
// Ask model list, the offer beside Find) shows it once the job has told the
// run loop it is done.

#include <optional>

namespace quendral {

struct App;

// What the job found: nanoseconds per quantized multiply-add, or none.
struct ChatSpeedMeasured {
  std::optional<double> nanoseconds;
};
inline bool is_final_event(const ChatSpeedMeasured&) { return true; }

// Starts the job when the speed is not known yet and no such job runs;
// otherwise does nothing.
void start_chat_speed_probe(App& app);

}  // namespace quendral
