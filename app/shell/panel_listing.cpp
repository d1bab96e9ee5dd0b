#include "app/shell/panel_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <span>
#include <string_view>
#include <thread>

#include "app/jobs/panel_info_jobs.h"
#include "app/shell/app.h"
#include "core/fs/file_kinds.h"
#include "core/history/place_listing.h"
#include "core/history/zfs.h"
#include "core/fs/listing_first_rows.h"
#include "core/platform/heap_release.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using Clock = std::chrono::steady_clock;

std::string printable(std::string text) {
  // Control characters would upset the terminal; they show as "?".
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) {
      out.push_back('?');
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out.push_back('?');  // U+0080 to U+009F
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// The folder's last component, quoted, as messages name a single item.
std::string quoted_name(const std::filesystem::path& path) {
  return "\"" + printable(file_name_text(path.native())) + "\"";
}

std::string busy_text(const std::filesystem::path& path) { return tr("status.busy", {{"what", quoted_name(path)}}); }

bool has_component(const std::filesystem::path& path, std::string_view name) {
  for (const auto& part : path)
    if (part.native() == name) return true;
  return false;
}

// Starts the listing thread. A thread that cannot be started ends the
// program: the panels could never be listed again.
void start_listing_thread(const App& app, const std::filesystem::path& path, const std::optional<std::string>& select,
                          bool show_hidden, std::optional<ListingOrder> order) {
  std::thread(panel_listing_job, app.listing_sender, path, select, show_hidden, order).detach();
}

// A listing longer than this sends its first rows ahead; as many as the
// tallest panel shows.
constexpr std::size_t kFirstRowsFrom = 5000;
constexpr std::size_t kFirstRows = 300;
// The commits of a history sent ahead: a screen's worth.
constexpr std::size_t kFirstHistoryRows = 100;

// The order a listing thread can give a panel's entries: that of the panel,
// unless it depends on folder sizes.
std::optional<ListingOrder> order_for_thread(const Panel& panel) {
  if (panel.sort_key == SortKey::Size) return std::nullopt;
  return ListingOrder{panel.sort_key, panel.sort_reversed};
}


struct WakePipe {
  int read_end = -1;
  int write_end = -1;
};

// Never closed: a listing thread may still write when the program ends.
const WakePipe& wake_pipe() {
  static const WakePipe pipe = [] {
    WakePipe p;
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      p.read_end = fds[0];
      p.write_end = fds[1];
    }
    return p;
  }();
  return pipe;
}

void wake_run_loop() {
  const int fd = wake_pipe().write_end;
  if (fd < 0) return;
  const char byte = 1;
  (void)!::write(fd, &byte, 1);  // a full pipe already wakes the loop
}

// The text of a listing error as the status line and the panel show it.
std::string error_text(const Error& e) { return render(e); }

// Lists on the run loop's thread after a listing failed: climbs from the
// panel's path towards the root until a folder can be listed.
void list_synchronously(App& app, unsigned side, std::optional<std::string> select, bool show_hidden) {
  Panel& panel = app.panels[side];
  std::optional<std::string> under_cursor;
  if (const PanelEntry* e = panel.current()) under_cursor = e->name;
  std::optional<std::string> first_error;
  for (;;) {
    Result<std::vector<PanelEntry>> listed = list_place(panel.path, show_hidden);
    if (listed.ok()) {
      panel.entries = std::move(listed).value();
      panel.link_target.reset();
      panel.listing_error = first_error;
      read_panel_entries(panel, under_cursor);
      break;
    }
    std::string text = error_text(listed.error());
    panel.listing_error = text;
    if (!first_error) first_error = text;
    std::filesystem::path parent = parent_folder(panel.path);
    if (parent.empty()) {
      panel.entries.clear();
      read_panel_entries(panel, std::nullopt);
      break;
    }
    panel.path = parent;
  }
  if (select) read_panel_entries(panel, select);
  app.hint_dirty = true;
  app.status_line = panel.listing_error;
}

}  // namespace

bool same_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  auto ia = a.begin(), ea = a.end();
  auto ib = b.begin(), eb = b.end();
  // A trailing separator gives an empty last component; it does not count.
  auto skip_empty = [](auto& it, const auto& end) {
    while (it != end && it->empty()) ++it;
  };
  for (;;) {
    skip_empty(ia, ea);
    skip_empty(ib, eb);
    if (ia == ea || ib == eb) return ia == ea && ib == eb;
    if (ia->native() != ib->native()) return false;
    ++ia;
    ++ib;
  }
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto ip = path.begin(), ep = path.end();
  auto iff = folder.begin(), ef = folder.end();
  auto skip_empty = [](auto& it, const auto& end) {
    while (it != end && it->empty()) ++it;
  };
  for (;;) {
    skip_empty(ip, ep);
    skip_empty(iff, ef);
    if (iff == ef) return true;
    if (ip == ep || ip->native() != iff->native()) return false;
    ++ip;
    ++iff;
  }
}

std::vector<unsigned> panels_showing_changed(const App& app, const std::vector<std::filesystem::path>& changed) {
  std::vector<unsigned> out;
  for (unsigned side = 0; side < 2; ++side) {
    const Panel& panel = app.panels[side];
    std::vector<std::filesystem::path> folders;
    auto add = [&](const std::filesystem::path& folder) {
      if (folder.empty()) return;
      folders.push_back(folder);
      std::error_code ec;
      std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
      if (!ec) folders.push_back(canonical);
    };
    add(panel.path);
    if (panel.vcs) add(panel.vcs->root);
    bool affected = false;
    for (const auto& path : changed) {
      for (const auto& folder : folders)
        if (path_starts_with(path, folder)) affected = true;
      if (affected) break;
    }
    if (affected) out.push_back(side);
  }
  return out;
}

bool is_virtual_place(const std::filesystem::path& path) {
  return has_component(path, "@history") || has_component(path, "@upstream") ||
         has_component(path, "@branches") || has_component(path, "@worktrees") ||
         has_component(path, "@snapshots") || has_component(path, "@package");
}

Result<std::vector<PanelEntry>> list_place(const std::filesystem::path& path, bool show_hidden,
                                           const std::function<void(std::vector<PanelEntry>)>& first_rows) {
  if (!is_virtual_place(path) && !history::split_zfs_snapshot_path(path)) return read_folder(path, show_hidden);
  history::ListingRequest request;
  request.show_hidden = show_hidden;
  request.words = [](const Message& m) { return render(m); };
  if (first_rows) {
    request.ahead_count = kFirstHistoryRows;
    request.ahead = first_rows;
  }
  Result<history::PlaceListing> listing = history::list_read_only_place(path, request);
  if (!listing) return std::move(listing).error();
  return std::move(listing->entries);
}

int listing_wake_fd() { return wake_pipe().read_end; }

void panel_listing_job(Sender<ListingResult> sender, std::filesystem::path path, std::optional<std::string> select,
                       bool show_hidden, std::optional<ListingOrder> order) {
  ListingResult out;
  // A long history sends its first screen while the rest is still read.
  auto first_rows = [&](std::vector<PanelEntry> rows) {
    ListingResult ahead;
    ahead.path = path;
    ahead.select = select;
    ahead.ordered = order;
    ahead.first_rows = true;
    ahead.result = std::move(rows);
    sender.send(std::move(ahead));
    wake_run_loop();
  };
  out.result = list_place(path, show_hidden, first_rows);
  if (order && out.result.ok() && out.result.value().size() > kFirstRowsFrom) {
    const std::vector<PanelEntry>& all = out.result.value();
    ListingResult ahead;
    ahead.path = path;
    ahead.select = select;
    ahead.ordered = order;
    ahead.first_rows = true;
    std::vector<PanelEntry> rows;
    for (std::size_t i : first_listing_rows(path, std::span<const PanelEntry>(all), order->key, order->reversed, kFirstRows))
      rows.push_back(all[i]);
    ahead.result = std::move(rows);
    sender.send(std::move(ahead));
    wake_run_loop();
  }
  if (order && out.result.ok()) {
    // The panel's own settings (folder sizes, differences only) do not
    // touch a name, extension or time order; the run loop keeps its hands
    // free for keys meanwhile.
    order_folder_listing(path, out.result.value(), order->key, order->reversed, FolderSizes{});
    out.ordered = order;
  }
  const bool large = out.result.ok() && out.result.value().size() > kFirstRowsFrom;
  out.path = std::move(path);
  out.select = std::move(select);
  sender.send(std::move(out));
  wake_run_loop();
  // The sort's temporaries lay among the rows in the heaps of this thread
  // and its helpers; their pages go back now rather than staying resident.
  if (large) give_freed_memory_back();
}

std::pair<Panel, std::optional<std::string>> new_panel(const std::filesystem::path& path) {
  Panel panel;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::filesystem::path parent = path.parent_path();
    panel.path = parent.empty() ? std::filesystem::path(".") : parent;
    return {std::move(panel), file_name_text(path.native())};
  }
  panel.path = path;
  return {std::move(panel), std::nullopt};
}

void read_panel_entries(Panel& panel, const std::optional<std::string>& select, bool in_order) {
  // Differences only: the entries that are the same on both sides go.
  if (panel.compare && panel.compare->differences_only && panel.compare->comparison) {
    const FolderComparison& cmp = *panel.compare->comparison;
    std::erase_if(panel.entries, [&](const PanelEntry& e) { return !e.is_parent_row() && cmp.is_same(e.path()); });
  }

  if (!in_order)
    order_folder_listing(panel.path, panel.entries, panel.sort_key, panel.sort_reversed, panel.folder_sizes);

  // A snapshots listing knows the sizes of its folders; plain folders get
  // theirs from the folder-size walk.
  if (has_component(panel.path, "@snapshots")) {
    for (const PanelEntry& e : panel.entries)
      if (e.is_dir && !e.is_parent_row()) panel.folder_sizes[e.path()] = e.size;
  }

  // Marks are kept only for what is still listed.
  std::set<std::string> kept;
  std::uint64_t marked_size = 0;
  // (A listing without marks skips putting every path together.)
  for (const PanelEntry& e : panel.marks.empty() ? std::span<const PanelEntry>() : std::span<const PanelEntry>(panel.entries)) {
    if (!panel.marks.count(e.path())) continue;
    kept.insert(e.path());
    if (e.is_dir) {
      auto it = panel.folder_sizes.find(e.path());
      marked_size += it == panel.folder_sizes.end() ? 0 : it->second;
    } else {
      marked_size += e.size;
    }
  }
  panel.marks = std::move(kept);
  panel.marked_size = marked_size;

  if (panel.entries.empty())
    panel.cursor = 0;
  else if (panel.cursor >= panel.entries.size())
    panel.cursor = panel.entries.size() - 1;

  if (!select) return;
  for (std::size_t i = 0; i < panel.entries.size(); ++i) {
    if (panel.entries[i].name == *select) {
      panel.cursor = i;
      return;
    }
  }
  for (std::size_t i = 0; i < panel.entries.size(); ++i) {
    // A row listed from a folder ends in its name, tried above.
    if (panel.entries[i].place_is_folder) continue;
    std::filesystem::path p(panel.entries[i].path());
    std::filesystem::path last = p.filename();
    if (!last.empty() && last != "." && last != ".." && last.native() == *select) {
      panel.cursor = i;
      return;
    }
  }
}

void apply_listing_result(App& app, ListingResult result) {
  app.hint_dirty = true;
  if (app.status_line && *app.status_line == busy_text(result.path)) app.status_line.reset();

  if (result.result.ok()) {
    std::vector<PanelEntry>& entries = result.result.value();
    std::vector<Panel*> showing;
    for (Panel& panel : app.panels) {
      if (!same_place(panel.path, result.path)) continue;
      // First rows only go to a panel that has nothing of the folder yet
      // (at most the ".." row of a slow start) and nothing marked; any
      // other waits for the whole listing.
      if (result.first_rows && (panel.entries.size() > 1 || !panel.marks.empty())) continue;
      showing.push_back(&panel);
    }
    const bool any_asked =
        std::any_of(showing.begin(), showing.end(), [](const Panel* p) { return p->listing_asked; });
    for (Panel* panel : showing) {
      std::optional<std::string> select = result.select;
      if (any_asked) {
        if (panel->listing_asked) {
          select = panel->listing_select;
        } else {
          const PanelEntry* e = panel->current();
          select = e ? std::optional<std::string>(e->name) : std::nullopt;
        }
      }
      if (!result.first_rows) {
        panel->listing_asked = false;
        panel->listing_select.reset();
      }
      if (panel->first_rows_cursor) {
        // The user may have moved among the first rows meanwhile.
        const PanelEntry* e = panel->current();
        if (e && e->name != *panel->first_rows_cursor) select = e->name;
        panel->first_rows_cursor.reset();
      }
      // The last panel takes the entries themselves, the others a copy.
      if (panel == showing.back())
        panel->entries = std::move(entries);
      else
        panel->entries = entries;
      panel->link_target.reset();
      panel->listing_error.reset();
      panel->vcs_status_line.reset();
      const bool in_order = result.ordered && *result.ordered == ListingOrder{panel->sort_key, panel->sort_reversed};
      read_panel_entries(*panel, select, in_order);
      if (result.first_rows) {
        const PanelEntry* e = panel->current();
        panel->first_rows_cursor = e ? e->name : std::string();
      }
      // The folder-size walk starts here once it exists.
    }
    return;
  }

  std::string text = error_text(result.result.error());
  bool shown = false;
  for (unsigned side = 0; side < 2; ++side) {
    Panel& panel = app.panels[side];
    if (!same_place(panel.path, result.path)) continue;
    shown = true;
    panel.listing_error = text;
    std::filesystem::path parent = parent_folder(panel.path);
    if (!parent.empty()) {
      panel.path = parent;
      load_panel_listing(app, side, std::nullopt);
    }
  }
  if (shown) app.status_line = text;
}

bool drain_listing_results(App& app) {
  bool any = false;
  ListingResult r;
  while (app.listing_results.try_recv(r) == RecvStatus::Value) {
    apply_listing_result(app, std::move(r));
    any = true;
  }
  return any;
}

void load_panel_listing(App& app, unsigned side, std::optional<std::string> select) {
  app.hint_dirty = true;
  bool show_hidden = app.show_hidden;
  {
    Panel& panel = app.panels[side];
    if (!select)
      if (const PanelEntry* e = panel.current()) select = e->name;
  }
  const std::filesystem::path path = app.panels[side].path;
  bool is_virtual = is_virtual_place(path);

  app.panels[side].listing_asked = true;
  app.panels[side].listing_select = select;
  start_listing_thread(app, path, select, show_hidden, order_for_thread(app.panels[side]));
  // Every listing refreshes what the panel knows of its repository.
  start_panel_info_jobs(app, {side});

  // A virtual place shows what comes within the wait too (the first rows
  // of a history); its errors come through the pump, which moves the panel
  // out, since listing it again here would run its programs on this thread.
  auto deadline = Clock::now() + app.listing_wait;
  for (;;) {
    auto now = Clock::now();
    if (now >= deadline) break;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    ListingResult r;
    if (app.listing_results.recv_for(r, left) != RecvStatus::Value) continue;
    if (!same_place(r.path, path)) {
      // An older listing that arrived now.
      apply_listing_result(app, std::move(r));
      continue;
    }
    const bool first_rows = r.first_rows;
    if (r.result.ok() || is_virtual) {
      apply_listing_result(app, std::move(r));
    } else {
      list_synchronously(app, side, std::move(select), show_hidden);
    }
    if (first_rows) break;
    return;
  }
  // A folder slow to list on its first listing still offers a way out.
  Panel& panel = app.panels[side];
  if (panel.entries.empty()) {
    std::filesystem::path parent = parent_folder(panel.path);
    if (!parent.empty()) panel.entries.push_back(parent_row(parent));
  }
  app.status_line = busy_text(path);
}

void list_panels_at_start(App& app, const std::optional<std::string>& left_select,
                          const std::optional<std::string>& right_select) {
  load_panel_listing(app, 0, left_select);
  Panel& left = app.panels[0];
  Panel& right = app.panels[1];
  if (same_place(left.path, right.path) && !right_select) {
    right.entries = left.entries;
    right.listing_error = left.listing_error;
    const bool same_order = left.sort_key == right.sort_key && left.sort_reversed == right.sort_reversed &&
                            !left.compare && !right.compare;
    read_panel_entries(right, std::nullopt, same_order);
    return;
  }
  load_panel_listing(app, 1, right_select);
}

void start_panels(App& app, const std::filesystem::path& left, const std::filesystem::path& right) {
  auto [left_panel, left_select] = new_panel(left);
  auto [right_panel, right_select] = new_panel(right);
  app.panels[0] = std::move(left_panel);
  app.panels[1] = std::move(right_panel);
  list_panels_at_start(app, left_select, right_select);
}

}  // namespace quendral
