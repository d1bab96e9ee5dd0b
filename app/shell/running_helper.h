#pragma once
// The search helper as the one-shot commands reach it: only when it is
// running already. They neither start one nor wait for one to come up.

#include "core/helper/helper_client.h"

namespace quendral {

struct LoadedModels;
struct SearchConfig;

// A client of the running helper that starts none and waits for none.
helper::SharedHelperClient running_helper_client(const SearchConfig& search);

// Which models the running helper has loaded; none is asked when no helper
// runs.
LoadedModels models_loaded_by_running_helper(const helper::SharedHelperClient& client);

}  // namespace quendral
