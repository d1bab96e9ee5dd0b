#pragma once
// Smart Game Format events taken straight from a decoded games stream (plain,
// gzip or Zstandard), so that a collection is cut into game trees as it is
// read. The events and limits are those of `next_sgf_event`.

#include <cstdint>

#include "core/base/result.h"
#include "core/games/sgf_events.h"

namespace quendral::chess {

class GameTextStream;

// The next event of the stream. `position` is the stream's byte position
// as the caller counts it (0 where it started reading); the event's offset
// is on that scale and `position` moves past what was taken. The end of
// the stream is an event of kind End; a failed read is the error.
Result<SgfEvent> next_sgf_stream_event(GameTextStream& stream, std::uint64_t& position, bool keep_values);

}  // namespace quendral::chess
