/*
 * Picks one message from the figures: unknown without any, a gain, a give-back, both joined, or
 * none when neither count is above zero.
 */
#include "core/index/long_files_summary.h"

#include <string>

namespace quendral {

Message duration_message(std::uint64_t seconds) {
  if (seconds < 60) return Message::plural("long.seconds", seconds, {{"n", std::to_string(seconds)}});
  if (seconds < 3600) {
    // Adding half a unit rounds to the nearest: 89 seconds give 1 minute, 90 give 2, and 3599
    // still read as 60 minutes.
    const std::uint64_t minutes = (seconds + 30) / 60;
    return Message::plural("long.minutes", minutes, {{"n", std::to_string(minutes)}});
  }
  const std::uint64_t hours = (seconds + 1800) / 3600;
  return Message::plural("long.hours", hours, {{"n", std::to_string(hours)}});
}

Message long_files_summary(const std::optional<LongFilesFigures>& cost, bool meaning, std::uint64_t ms_per_passage) {
  if (!cost) return Message("long.unknown");
  std::optional<Message> more;
  if (cost->files > 0) {
    const std::uint64_t ms = meaning ? ms_per_passage : 0;
    // Each part is cut to whole seconds: 500 passages at 30 ms and 100,000,000 bytes give 15 + 5 =
    // 20; with `meaning` off only the 5 remain.
    const std::uint64_t seconds = cost->passages * ms / 1000 + cost->read / 20'000'000;
    more = Message(meaning ? "long.more" : "long.more_read",
                   {{"files", std::to_string(cost->files)},
                    message_arg("size", size_message(cost->bytes)),
                    message_arg("time", duration_message(seconds))});
  }
  std::optional<Message> back;
  if (cost->back > 0)
    back = Message("long.back", {{"files", std::to_string(cost->back)}, message_arg("size", size_message(cost->freed))});
  if (more && back) return Message("long.both", {message_arg("more", *more), message_arg("back", *back)});
  if (more) return *more;
  if (back) return *back;
  return Message("long.none");
}

}  // namespace quendral
