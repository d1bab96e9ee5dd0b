#pragma once
// The folder action "Long files": on the folder under the cursor, a menu of
// three choices (everything here, sample here, like the folders above),
// the one in force marked "now" and each other one with what it would cost.
// The costs are asked of the search helper on a job; the menu opens when
// the answers (or "cannot be said now") are in. Choosing writes the two
// folder lists of [search] into config.toml and has the helper restart.

namespace quendral {

struct App;

void long_files_command(App& app);

}  // namespace quendral
