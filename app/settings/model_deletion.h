#pragma once
// Deleting downloaded models from the Finding files area: one model by its
// name (Delete on its row), or every model not in use (the button under
// the list). A setting that names the model moves first, on the run loop;
// the folders are removed on a job of the screen, which asks the helper to
// let go of a loaded Ask model before. The list is walked again after.

#include <string_view>

namespace quendral {

struct App;
struct SettingsScreen;

// `name` empty: every model not in use.
void delete_model(App& app, SettingsScreen& screen, std::string_view name);

}  // namespace quendral
