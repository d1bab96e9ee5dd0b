#pragma once
// The action that opens the compare view, added to the commands' table at
// start.

namespace quendral {

void add_compare_actions();

}  // namespace quendral
