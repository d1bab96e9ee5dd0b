#pragma once
// Panel: one file panel of the App: the place it shows, its listing, the
// cursor and marks, the folder sizes known so far and the facts its
// information jobs found out.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/panel_entries.h"
#include "app/shell/panel_info.h"
#include "core/base/stop.h"
#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"

namespace quendral {

// One row of a panel listing (see core/places/read_folder.h for its fields).
using PanelEntry = FolderEntry;

struct FolderCompare;  // core/compare/folder_compare.h

// A folder compare the panel takes part in: the one compare both panels
// share, the side this panel stands for in it (it moves with the panel when
// the panels swap), and whether the entries found the same are hidden.
struct PanelCompare {
  std::shared_ptr<FolderCompare> comparison;
  unsigned side = 0;
  bool differences_only = false;
};

// The target of the symbolic link under the cursor as last read for display.
struct LinkTarget {
  std::string entry_path;
  std::string text;
};

// What the run loop keeps of a panel's folder-size walk.
struct SizeWalkHandle {
  std::filesystem::path folder;
  StopFlag stop;
  std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

struct Panel {
  std::filesystem::path path;       // the folder or virtual place shown
  PanelEntries entries;  // in display order, shared with a panel on the same folder
  // The system's text of the listing error that made the panel climb to an
  // ancestor; empty when the last listing succeeded.
  std::optional<std::string> listing_error;
  // The panel came to its place with a password just given: a listing that
  // still finds the place locked asks for it again.
  bool password_tried = false;
  std::size_t cursor = 0;
  std::set<std::string> marks;  // full paths of the marked entries
  std::uint64_t marked_size = 0;
  // The marks a move to another place took away, with the folder they were
  // made in: a listing of the new place that fails and climbs back to that
  // folder gives them back, as if the panel had not moved.
  std::optional<std::pair<std::filesystem::path, std::set<std::string>>> marks_left;
  FolderSizes folder_sizes;  // sub-folder path -> measured size
  SortKey sort_key = SortKey::Name;
  bool sort_reversed = false;
  std::optional<PanelCompare> compare;
  std::optional<LinkTarget> link_target;

  // Drawing state kept from the last frame, for mouse hits and scrolling.
  std::size_t first_shown = 0;
  std::size_t shown_rows = 0;

  // Filled by the panel-information results.
  std::shared_ptr<const vcs::WorkTreeStatus> vcs;  // null outside a work tree
  std::shared_ptr<const RepoInfo> repo_info;
  std::optional<ZfsFacts> zfs;
  std::optional<std::string> package;
  std::optional<VcsStatusLine> vcs_status_line;
  // The status-line target found on the last pass of the pump.
  std::optional<std::filesystem::path> status_target_seen;

  // While the panel shows the first rows sent ahead of a long listing: the
  // name the cursor was put on then. The whole listing keeps the cursor
  // where the user moved it meanwhile.
  std::optional<std::string> first_rows_cursor;

  // Set while a listing this panel asked for is on its way, with the entry
  // the cursor is to go to; a listing of the same folder that only the other
  // panel asked for leaves this panel's cursor on its own entry.
  bool listing_asked = false;
  std::optional<std::string> listing_select;

  // When folder sizes last changed the order of a panel sorted by size.
  std::optional<std::chrono::steady_clock::time_point> pending_resort;
  // The folder-size walk started for this panel (its stop drops it); it
  // moves with the panel when the panels swap sides.
  std::optional<SizeWalkHandle> size_walk;

  const PanelEntry* current() const { return cursor < entries.size() ? &entries[cursor] : nullptr; }
  bool is_marked(const PanelEntry& e) const { return marks.count(e.path()) != 0; }
};

}  // namespace quendral
