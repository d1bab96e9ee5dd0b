#pragma once
// What Enter and a double click do with the entry under the cursor.

#include <filesystem>
#include <optional>

namespace quendral {

struct App;

// Acts on the active panel's entry under the cursor: goes into a folder;
// for a file, in this order: a history place shows a hint, a package's file
// list moves to the real file, a part of a split file opens the join menu, a
// checksum list is handed back, a file that may not be run goes to the system
// opener, and an executable runs as "./name" through sh, waiting for Enter.
// The checksum list handed back is for the caller to check.
std::optional<std::filesystem::path> open_item(App& app);

}  // namespace quendral
