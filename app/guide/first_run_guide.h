#pragma once
// The first-run guide's keys; the changes its choices make are written and
// taken on by app/shell/config_change.h.

#include <cstddef>

#include "app/guide/guide_pages.h"
#include "app/shell/config_change.h"
#include "app/shell/search_setup.h"

namespace quendral {

struct App;
struct KeyChord;

// The changes a choice of the guide makes, as the settings know them.
using GuideSettingChanges = ConfigChanges;

// The number of choices on a page of the guide.
std::size_t guide_option_count(const GuideState& guide);

// The changes that acting on the selected choice makes (Left: `backwards`),
// for the choices that change settings; empty for the others.
GuideSettingChanges guide_option_changes(const App& app, const GuideState& guide, bool backwards);

// Handles one key of the guide other than the close key. Returns whether
// the guide stays open; on its end `guide_seen` is recorded in state.json.
bool first_run_guide(App& app, GuideState& guide, const KeyChord& key);

// The close key (Esc, the quit key): the guide ends and `guide_seen` is
// recorded in state.json.
void close_first_run_guide(GuideState& guide);

}  // namespace quendral
