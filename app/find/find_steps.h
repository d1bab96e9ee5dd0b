#pragma once
// What the find dialog's rows do beyond the dialog: going to a hit, and the
// steps that turn a kind of search on that is off.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/config/action_availability.h"
#include "core/helper/search_results.h"

namespace quendral {

struct App;

// Ends the Ask conversation: its job stops and its exchanges go.
void forget_ask_conversation(App& app);

// The active panel shows the hit: a path inside a repository's history
// becomes the panel's folder; any other path is shown in its folder with
// the cursor on it. A hit that is no longer there (gone_hit.h) is not gone
// to: the status line says so, the Ask conversation and the panels stay as
// they are, and the answer is false.
bool go_to_find_result(App& app, const std::filesystem::path& path);

// The read folders with `folder` added, unless it lies inside one of them:
// the configured `text_roots`, else the home folder alone (none without one).
std::vector<std::string> text_roots_with(const std::vector<std::string>& configured,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& folder);

// Whether the step of a reason row is one this build can take: starting
// the helper, reading a folder too and asking a helper that did not answer
// again always are; the others are the search set-up (Feature::SearchSetup).
bool find_step_available(const helper::Off& off, const ActionAvailability& actions);

// Carries out the step of a reason row. True when the dialog stays open: a
// helper to start (the request sent again reaches for one and starts it),
// a folder read too or a helper that did not answer (then its request is
// sent again);
// the other steps hand the terminal to the search set-up and close it, or,
// in a build without the set-up, close it with that said on the status
// line.
bool take_find_step(App& app, const helper::Off& off);

}  // namespace quendral
