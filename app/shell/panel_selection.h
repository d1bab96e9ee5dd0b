#pragma once
// What a command on "the selection" works on.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace quendral {

struct Panel;
struct FolderEntry;
class PanelEntries;

// The rows of `entries` that `marks` (full paths) name, in listing order.
std::vector<const FolderEntry*> marked_rows(const PanelEntries& entries, const std::set<std::string>& marks);

// The marked rows in listing order, else the row under the cursor unless it
// is "..". Valid while the panel's listing is not replaced.
std::vector<const FolderEntry*> selected_rows(const Panel& panel);

// The paths of those rows.
std::vector<std::filesystem::path> selected_paths(const Panel& panel);

}  // namespace quendral
