#pragma once
// The actions that open the find dialog (search, search in files, ask),
// added to the commands' table at start.

namespace quendral {

void add_find_actions();

}  // namespace quendral
