#include "app/shell/panel_selection.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "app/shell/panel.h"
#include "core/places/read_folder.h"

namespace quendral {

namespace {

// The names of the marks that lie in one folder, read from the range of
// the marks that its path leads.
class MarkedNames {
 public:
  MarkedNames(const std::set<std::string>& marks, std::string_view folder) : folder_(folder) {
    const std::string lead = join_entry_path(folder, "");
    // The marks come in order, and so do their names after the one lead:
    // looked up by halves, with no node to make for each.
    for (auto it = marks.lower_bound(lead); it != marks.end() && it->starts_with(lead); ++it)
      names_.push_back(std::string_view(*it).substr(lead.size()));
  }
  std::string_view folder() const { return folder_; }
  bool has(std::string_view name) const { return std::binary_search(names_.begin(), names_.end(), name); }

 private:
  std::string_view folder_;
  std::vector<std::string_view> names_;
};

}  // namespace

std::vector<const FolderEntry*> marked_rows(const PanelEntries& entries, const std::set<std::string>& marks) {
  std::vector<const FolderEntry*> rows;
  if (marks.empty()) return rows;
  // The rows listed from one folder are told by name alone: with tens of
  // thousands marked, putting every row's path together and looking it up
  // among the marks took the run loop a good part of a tenth of a second.
  std::optional<MarkedNames> in_folder;
  for (const PanelEntry& e : entries) {
    if (e.is_parent_row()) continue;
    bool marked;
    if (e.place_is_folder && e.place) {
      if (!in_folder || in_folder->folder() != e.place.text()) in_folder.emplace(marks, e.place.text());
      marked = in_folder->has(e.name);
    } else {
      marked = marks.count(e.path()) != 0;
    }
    if (marked) rows.push_back(&e);
  }
  return rows;
}

std::vector<const FolderEntry*> selected_rows(const Panel& panel) {
  // Without marks no row's path needs putting together.
  std::vector<const FolderEntry*> out = marked_rows(panel.entries, panel.marks);
  if (!out.empty()) return out;
  if (const PanelEntry* e = panel.current(); e && !e->is_parent_row()) out.push_back(e);
  return out;
}

std::vector<std::filesystem::path> selected_paths(const Panel& panel) {
  const std::vector<const FolderEntry*> rows = selected_rows(panel);
  std::vector<std::filesystem::path> out;
  out.reserve(rows.size());
  for (const FolderEntry* e : rows) out.emplace_back(e->path());
  return out;
}

}  // namespace quendral
