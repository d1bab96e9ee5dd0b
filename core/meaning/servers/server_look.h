#pragma once
// The one shared look for model servers of the process: the servers found
// at the seven places here and at the address the settings name, where
// each runs its models, and the machine. Handed out at once; a look older
// than 120 s, or made for another configured server, is refreshed on the
// thread "quendral-look" (one at a time) while the old one is still handed
// out. The run loop never waits.

#include <functional>
#include <memory>

#include "core/models/model_servers.h"

namespace quendral {

struct SearchConfig;

inline constexpr int kLookFreshSeconds = 120;

// Looks now, on the calling thread (seconds), for the servers of the seven
// places and the configured server of `search`, and keeps the result.
std::shared_ptr<const LookResult> look_for_model_servers(const SearchConfig& search);

// The kept look when it is fresh and was made for the configured server of
// `search`. Else: with `wait`, a new look made on the calling thread;
// without, the kept one or none, and a background look started unless one
// runs.
std::shared_ptr<const LookResult> look_for_model_servers_cached(bool wait, const SearchConfig& search);

// The kept look as it stands, fresh or stale, or none; starts nothing.
std::shared_ptr<const LookResult> kept_model_server_look();

}  // namespace quendral
