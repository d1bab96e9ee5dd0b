#pragma once
// `quendral --setup-search`: the set-up of search inside files, by meaning
// and Ask, step by step on the terminal. It writes only keys of [search]
// in config.toml and the session start of the search helper, and downloads
// or pulls nothing without a yes.

#include "app/shell/setup_questions.h"

namespace quendral {

// The seven steps, each asked once; every failure is printed and the next
// step follows.
void run_search_setup_wizard(SetupStreams io = {});

}  // namespace quendral
