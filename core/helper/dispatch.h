#pragma once
// Every request after the hello: the handler of its operation, and what is
// answered when the helper runs without a search store.

#include <atomic>
#include <optional>

#include "core/helper/helper_state.h"
#include "core/helper/reply.h"
#include "core/helper/request.h"
#include "core/helper/transcription_plan.h"

namespace quendral::helper {

// The reply to write; none ends the connection without one. An ask writes
// its streamed pieces on `write_fd` itself before its final reply.
std::optional<Reply> dispatch_request(HelperState& state, Request request, int write_fd);
// A name search answered on `write_fd` at once, its reply line written
// straight from the index's results: the line dispatch_request's reply
// would give. False when it could not be sent.
bool answer_name_search(HelperState& state, const Request::Search& search, int write_fd);

// The status reply as it stands now.
Status compose_status(HelperState& state);

// The transcription worker waits while this is set; only the
// transcribe_pause request writes it.
std::atomic<bool>& transcription_paused();

}  // namespace quendral::helper
