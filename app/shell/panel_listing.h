#pragma once
// Listing the panels. Every listing runs on a thread of its own and sends a
// ListingResult over the App's listing channel. For a plain folder the run
// loop waits up to the App's listing wait (150 ms) for the answer, so that a
// quick folder is shown at once; whatever comes later is applied by the job
// pump through apply_listing_result. A listing that fails makes the panel
// climb to the nearest ancestor that can be listed.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/panel.h"
#include "core/base/channel.h"
#include "core/base/result.h"

namespace quendral {

struct App;

// The order a listing thread puts the entries in before it sends them.
struct ListingOrder {
  SortKey key = SortKey::Name;
  bool reversed = false;
  bool operator==(const ListingOrder&) const = default;
};

// What a listing thread sends.
struct ListingResult {
  std::filesystem::path path;         // the place listed, exactly as asked for
  std::optional<std::string> select;  // the entry to put the cursor on
  Result<std::vector<PanelEntry>> result = std::vector<PanelEntry>{};  // entries, or the system's error
  // The order the entries are already in; none: as the system gave them.
  std::optional<ListingOrder> ordered;
  // Only the first rows of a long listing, sent ahead of the whole of it
  // so that a panel coming to the folder can show them at once.
  bool first_rows = false;
};

// A panel for a path from the command line. A path naming an existing
// regular file gives a panel on its parent folder and the file's name (for
// the cursor); any other path (a folder, a missing path, one whose status
// cannot be read) gives a panel on that path and no name.
std::pair<Panel, std::optional<std::string>> new_panel(const std::filesystem::path& path);

// Two paths naming the same place, compared component by component
// (trailing separators do not count).
bool same_place(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether `path` lies in a read-only virtual place listed by running
// outside programs (history, branches, worktrees, snapshots, package).
bool is_virtual_place(const std::filesystem::path& path);

// Lists a place: what a listing thread runs. Plain folders are read from
// disk; read-only places (histories, branch and worktree lists, snapshots,
// package files) are listed by their sources, and a long history hands its
// first rows to `first_rows` while the rest is read.
Result<std::vector<PanelEntry>> list_place(const std::filesystem::path& path, bool show_hidden,
                                           const std::function<void(std::vector<PanelEntry>)>& first_rows = {});

// The body of a listing thread: lists `path`, puts the entries in `order`
// when given, and sends one ListingResult. A size order is left to the run
// loop, which knows the folder sizes measured meanwhile. A long listing
// given an order sends its first rows ahead (first_rows), found without
// sorting the whole, and the whole listing after them.
void panel_listing_job(Sender<ListingResult> sender, std::filesystem::path path, std::optional<std::string> select,
                       bool show_hidden, std::optional<ListingOrder> order = std::nullopt);

// The read end of a pipe that gets a byte whenever a listing thread has sent
// its result, for the run loop's input wait; made on first use and open
// until the program ends. -1 when no pipe could be made.
int listing_wake_fd();

// Lists the panel of `side` (0 left, 1 right) again. Without `select` the
// cursor stays on the name it is on. Waits up to `app.listing_wait` for a
// plain folder; applies results of older listings that arrive meanwhile.
// On a time-out the status line says the folder is being worked on (and a
// panel listed for the first time gets a lone ".." row).
void load_panel_listing(App& app, unsigned side, std::optional<std::string> select);

// Settles a panel whose entries were just replaced: differences only,
// order (unless `in_order`: the entries already are in the panel's order),
// known folder sizes of archive places, marks kept by path, marked size,
// cursor clamped, then moved to `select` when it names an entry.
void read_panel_entries(Panel& panel, const std::optional<std::string>& select, bool in_order = false);

// Installs a listing result into every panel that shows its place; an error
// moves such a panel to the parent folder and lists it there.
void apply_listing_result(App& app, ListingResult result);

// Applies every listing result that has arrived. The job pump's step.
// True when one did.
bool drain_listing_results(App& app);

// Whether `path` starts with `folder`, component by component.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder);

// The panels (0 left, 1 right, in that order) that show a folder affected by
// one of the changed paths: a changed path lies in or at the panel's folder
// or its repository root, as shown or with links resolved. A change above a
// panel's folder does not affect it.
std::vector<unsigned> panels_showing_changed(const App& app, const std::vector<std::filesystem::path>& changed);

// Lists both panels at start-up. When the right panel shows the same place
// as the left and has no file to select, it takes a copy of the left
// panel's listing instead of a second one.
void list_panels_at_start(App& app, const std::optional<std::string>& left_select,
                          const std::optional<std::string>& right_select);

// Builds both panels from the start paths (new_panel) and lists them.
void start_panels(App& app, const std::filesystem::path& left, const std::filesystem::path& right);

}  // namespace quendral
