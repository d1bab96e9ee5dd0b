#pragma once
// What the Finding files area reads of the search helper and the model
// servers while its rows are built: the helper's status as the client last
// received it (never asked here), the models that status says are loaded,
// and the advice about models from the shared look as it stands. Nothing
// here connects, probes or starts a thread; the keys of the screen ask for
// fresh answers (refresh_settings_helper_view).

#include <vector>

#include "app/settings/settings_status.h"
#include "core/helper/index_status.h"
#include "core/models/model_rows.h"

namespace quendral {

struct App;

// The status the client holds now, or the empty one without a client.
helper::Status kept_helper_status(const App& app);

// The helper's status as the status lines read it.
HelperStatus status_for_settings(const helper::Status& status);

// The built-in models the status says are in memory.
LoadedModels loaded_models_of(const helper::Status& status);

// Whether the speed advice is asked for: an Ask model chosen, or meaning on
// with the built-in engine.
bool wants_speed_advice(const SearchConfig& search);

// The advice about Ask's and the meaning model's speed from the kept look
// for model servers; empty when not wanted or no look was made yet.
std::vector<SpeedAdvice> settings_speed_advice(const SearchConfig& search);

// Asks for fresh answers in the background: a stale helper status is
// refreshed on a job, and a stale look for model servers is made again
// while the model lists are shown (`models_shown`) or the advice is wanted.
// Called from keys, never from drawing.
void refresh_settings_helper_view(App& app, bool models_shown);

}  // namespace quendral
