#pragma once
// What a change of the [search] settings would cost in long files, asked of
// the search helper before the change is saved: the Settings screen asks it
// for a new value, the folder action "Long files" for each of its choices.
// The exchange waits for the helper (its reach, its answer): callers run it
// on a job, never on the run loop.

#include <cstdint>
#include <optional>

#include "core/base/message.h"
#include "core/config/search_config.h"
#include "core/helper/helper_client.h"

namespace quendral::helper {

// Whether the long-files rule of `candidate` differs from that of `in_force`.
bool alters_long_files_rule(const SearchConfig& in_force, const SearchConfig& candidate);

// The cost of `candidate`'s long-files rule in words: "long.unknown" without
// a client, when the helper does not answer, answers with another kind of
// reply, or cannot count. With search by meaning on in `candidate`, the
// helper's measured time per passage is asked once and kept in
// `ms_per_passage` for further calls.
Message long_files_change_cost(const SharedHelperClient& client, const SearchConfig& candidate,
                               std::optional<std::uint64_t>& ms_per_passage);

}  // namespace quendral::helper
