#pragma once
// The actions that open the permissions-and-dates dialog and the flags
// prompt, added to the commands' table at start.

namespace quendral {

void add_attributes_actions();

}  // namespace quendral
