#pragma once
// The actions that compare two files (the compare view) and two folders,
// added to the commands' table at start.

namespace quendral {

void add_compare_actions();

}  // namespace quendral
