#pragma once
// The search helper's status as the run loop asks it: the client's cached
// answer at once, never a socket on the loop; a stale answer is refreshed
// on a job of the registry.

#include "core/helper/helper_client.h"

namespace quendral {

struct App;

// The status of the App's helper client (the placeholder when it has none
// yet). A stale entry starts one refresh job.
helper::Status helper_status_now(App& app);

}  // namespace quendral
