#pragma once
// What a change of the long-files rule would cost, in the words the user
// reads: files newly kept whole with the room and the time they take,
// files sampled again with the room they give back, or that nothing
// changes now. No figures ("the helper does not answer"): "long.unknown".

#include <cstdint>
#include <optional>

#include "core/base/message.h"

namespace quendral {

// The figures of a cost, as the helper counts them.
struct LongFilesFigures {
  std::uint64_t files = 0;     // newly kept whole
  std::uint64_t passages = 0;  // passages they gain
  std::uint64_t bytes = 0;     // more on the disk
  std::uint64_t read = 0;      // bytes to read again
  std::uint64_t back = 0;      // sampled again
  std::uint64_t freed = 0;     // room they give back
};

// A time of about `seconds`, in seconds, minutes or hours.
Message duration_message(std::uint64_t seconds);

// `meaning` is whether search by meaning is on in the settings priced;
// `ms_per_passage` the meaning engine's time for one passage (0 when off).
// Reading goes at 20 MB a second.
Message long_files_summary(const std::optional<LongFilesFigures>& cost, bool meaning, std::uint64_t ms_per_passage);

}  // namespace quendral
