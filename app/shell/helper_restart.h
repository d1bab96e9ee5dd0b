#pragma once
// Settings the search helper reads have changed: the helper is told to
// leave on a job of its own, so that the next exchange reaches (or starts)
// one that reads them. Nothing waits for it and nothing is shown.

namespace quendral {

struct App;

void restart_helper_in_background(App& app);

}  // namespace quendral
