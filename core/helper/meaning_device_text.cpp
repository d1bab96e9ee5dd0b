/*
 * Chooses the message for where the built-in meaning model runs. A reason for running on the CPU
 * is worded by meaning_cpu_reason_text and passed as an argument into the outer message.
 */
#include "core/helper/meaning_device_text.h"

#include <cstdio>

namespace quendral {

Message meaning_device_text(const helper::Runs& runs) {
  if (runs.metal) return Message("meaning.on_metal");
  if (!runs.cpu_why) return Message("meaning.on_cpu");
  return Message("meaning.on_cpu_why", {message_arg("why", meaning_cpu_reason_text(*runs.cpu_why))});
}

Message meaning_cpu_reason_text(const helper::Fallback& why) {
  switch (why.why) {
    case helper::Fallback::Why::chosen: return Message("meaning.cpu_chosen");
    case helper::Fallback::Why::no_metal: return Message("meaning.cpu_no_metal");
    case helper::Fallback::Why::load: return Message("meaning.cpu_load", {{"why", why.text}});
    case helper::Fallback::Why::probe: {
      char score[32];
      // Four decimals: 0.98766 is shown as "0.9877".
      std::snprintf(score, sizeof score, "%.4f", static_cast<double>(why.score));
      return Message("meaning.cpu_probe", {{"score", score}});
    }
    case helper::Fallback::Why::slower: return Message("meaning.cpu_slower");
    case helper::Fallback::Why::failed: return Message("meaning.cpu_failed", {{"why", why.text}});
  }
  // Reached only by a value that is none of the cases above; the function still has to return a
  // message.
  return Message("meaning.cpu_chosen");
}

}  // namespace quendral
