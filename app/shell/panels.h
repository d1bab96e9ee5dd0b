#pragma once
// The App's two file panels: which one is active, their listing areas as
// last drawn (for the mouse), how long a listing is waited for, whether
// hidden files show, the folder sizes shared with the size walks, and the
// relistings running after changes on disk.

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/helper/folder_sizes.h"
#include "app/shell/panel.h"
#include "app/term/rect.h"

namespace quendral {

// A folder being listed again after a change on disk. Changes that come
// while it runs start one more listing once it is in, never a second one
// beside it.
struct Relisting {
  std::filesystem::path folder;
  bool again = false;  // the folder changed again meanwhile
  // When `again`: the names of the entries that changed meanwhile, for the
  // listing after this one; none when that one lists the folder whole.
  std::optional<std::vector<std::string>> again_names;
};

struct Panels {
  std::array<Panel, 2> side;  // 0 left, 1 right
  unsigned active = 0;
  std::array<term::Rect, 2> areas{};
  std::chrono::nanoseconds listing_wait{std::chrono::milliseconds(150)};
  // How long listings waited so far (the run loop's log of slow passes
  // leaves that wait out).
  std::chrono::nanoseconds listing_waited{};
  bool show_hidden = true;
  std::shared_ptr<helper::FolderSizes> folder_sizes = std::make_shared<helper::FolderSizes>();
  // While the start has not settled, a listing that arrives starts no
  // walk of its folders' sizes (a thread and the search helper's answers
  // beside the first frame): the walks begin once it has.
  bool sizes_held = false;
  std::vector<Relisting> relistings;  // running now
  // A change of more names than this, and more than a fifth of the rows,
  // relists the folder whole rather than bringing those names up to date.
  std::size_t changed_names_limit = 5000;

  Panels() = default;
  Panels(const Panels&) = delete;
  Panels& operator=(const Panels&) = delete;
  // A folder-size walk still measuring when the panels go is no longer wanted.
  ~Panels() {
    for (Panel& p : side)
      if (p.size_walk) p.size_walk->stop.request();
  }

  Panel& operator[](unsigned i) { return side[i]; }
  const Panel& operator[](unsigned i) const { return side[i]; }
  Panel& active_panel() { return side[active]; }
  const Panel& active_panel() const { return side[active]; }
  Panel& other_panel() { return side[1 - active]; }
  const Panel& other_panel() const { return side[1 - active]; }
  auto begin() { return side.begin(); }
  auto end() { return side.end(); }
  auto begin() const { return side.begin(); }
  auto end() const { return side.end(); }
};

}  // namespace quendral
