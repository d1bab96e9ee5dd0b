#pragma once
// The built-in models of the Finding files area. Walking the models folders
// is the one disk read the screen's rows make, so the list is kept with the
// loaded-models state the helper reported and the model settings it was
// built for, and walked again only when one of them has changed.

#include <optional>
#include <string>
#include <vector>

#include "app/settings/settings_screen.h"
#include "core/models/model_rows.h"

namespace quendral {

struct SettingsModels {
  LoadedModels loaded;
  std::string uses;  // the model settings the rows' "in use" was worked out for
  std::vector<ModelRow> rows;
};

// The screen's models list for `search` and what the helper has `loaded`:
// the kept one while both are as it was built for, else walked now and kept.
const SettingsModels& settings_models(const SettingsScreen& screen, const SearchConfig& search,
                                      const LoadedModels& loaded);

// The models section's rows: a Model row per model and the button that
// deletes the unused ones, or the one line saying none is downloaded.
void add_model_rows(const SettingsModels& models, std::vector<SettingsRow>& rows);

}  // namespace quendral
