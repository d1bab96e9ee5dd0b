#pragma once
// What a command on "the selection" works on.

#include <filesystem>
#include <vector>

namespace quendral {

struct Panel;

// The marked paths in listing order, else the entry under the cursor unless
// it is "..".
std::vector<std::filesystem::path> selected_paths(const Panel& panel);

}  // namespace quendral
