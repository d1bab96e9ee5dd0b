#include "app/shell/panel_listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <span>
#include <string_view>

#include "app/shell/jobs.h"
#include "app/shell/job_threads.h"
#include "app/shell/panel_listing_job.h"
#include "app/shell/panel_info_jobs.h"
#include "app/shell/worker_job.h"
#include "app/shell/app.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/folder_watch.h"
#include "core/base/path_prefix.h"
#include "core/compare/folder_compare.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/places/password_needed.h"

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

// The stream every listing thread sends on; the pump applies what arrives.
class PanelListings final : public ChannelJob<ListingResult> {
 public:
  PanelListings() : ChannelJob(JobTraits{.drains = true, .lasting = true}, std::string()) {}

 protected:
  void on_event(App& app, ListingResult result) override { apply_listing_result(app, std::move(result)); }
};

// The stream, opened in the registry by the first listing.
PanelListings& listings(App& app) {
  if (PanelListings* open = app.jobs().find<PanelListings>()) return *open;
  auto stream = std::make_unique<PanelListings>();
  stream->open();
  return app.jobs().add(std::move(stream));
}

// Starts the listing thread.
void start_listing_thread(App& app, const std::filesystem::path& path, const std::optional<std::string>& select,
                          bool show_hidden, std::optional<ListingOrder> order, bool relisting = false,
                          std::optional<ListingPatch> patch = std::nullopt) {
  // The folder's watch is put right first, so that no change after the
  // listing read the folder goes unseen.
  rewatch_listed_folder(app, path);
  auto body = [sender = listings(app).sender(), path, select, show_hidden, order, relisting,
               patch = std::move(patch)]() mutable {
    panel_listing_job(std::move(sender), std::move(path), std::move(select), show_hidden, order, relisting,
                      std::move(patch));
  };
  // Nobody waits for a relisting: it must not take the processor from keys.
  // The program's end does, for every listing.
  if (relisting) app.jobs().launch_background(awaited_at_end(std::move(body)));
  else app.jobs().launch(awaited_at_end(std::move(body)));
}

// Rows no panel shows any more: a large listing is freed on a thread of its
// own, since dropping a hundred thousand rows would hold up the next key.
constexpr std::size_t kRowsFreedAside = 5000;

void free_rows(App& app, std::vector<std::shared_ptr<const PanelEntries::Rows>> old) {
  // Two panels on one folder held the same rows: each is kept once.
  std::sort(old.begin(), old.end());
  old.erase(std::unique(old.begin(), old.end()), old.end());
  std::erase_if(old, [](const auto& rows) { return !rows || rows.use_count() > 1 || rows->size() < kRowsFreedAside; });
  if (old.empty()) return;
  start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()),
               [rows = std::move(old)]() mutable { rows.clear(); });
}

// Ends the relisting of `folder` that this result closes; gives it, with
// whether the folder changed again while it ran.
std::optional<Relisting> end_relisting(App& app, const std::filesystem::path& folder) {
  auto& running = app.panels().relistings;
  auto it = std::find_if(running.begin(), running.end(), [&](const Relisting& r) { return same_place(r.folder, folder); });
  if (it == running.end()) return std::nullopt;
  Relisting ended = std::move(*it);
  running.erase(it);
  return ended;
}

// The sides of the panels that show `folder`, left first.
std::vector<unsigned> sides_showing(const App& app, const std::filesystem::path& folder) {
  std::vector<unsigned> sides;
  for (unsigned side = 0; side < 2; ++side)
    if (same_place(app.panels()[side].path, folder)) sides.push_back(side);
  return sides;
}

// Whether a change of `names` to the listing `rows` is brought up to date
// name by name rather than listed whole.
bool by_names(const Panels& panels, const std::vector<std::string>& names, std::size_t rows) {
  return names.size() <= std::max(panels.changed_names_limit, rows / 5);
}

// Adds the names of a change to those a relisting takes in after the
// running one; a change of the whole folder, or of too many names, makes it
// list the folder whole.
void add_changed_names(const Panels& panels, Relisting& running, const std::optional<std::vector<std::string>>& names,
                       std::size_t rows) {
  if (!running.again) {
    running.again = true;
    running.again_names = names;
  } else if (running.again_names && names) {
    running.again_names->insert(running.again_names->end(), names->begin(), names->end());
  } else {
    running.again_names.reset();
  }
  if (running.again_names && !by_names(panels, *running.again_names, rows)) running.again_names.reset();
}

// The rows a relisting of `folder` may bring up to date by names: those
// every panel on the folder shows, a whole listing of it. None when the
// panels hold rows of their own, or only the first rows of a long listing.
std::shared_ptr<const PanelEntries::Rows> rows_to_patch(const App& app, const std::filesystem::path& folder) {
  std::shared_ptr<const PanelEntries::Rows> rows;
  for (const Panel& panel : app.panels()) {
    if (!same_place(panel.path, folder)) continue;
    if (!panel.entries.rows() || panel.first_rows_cursor) return nullptr;
    if (rows && rows != panel.entries.rows()) return nullptr;
    rows = panel.entries.rows();
  }
  return rows;
}

// The order a listing thread can give a panel's entries: that of the panel,
// unless it depends on folder sizes.
std::optional<ListingOrder> order_for_thread(const Panel& panel) {
  if (panel.sort_key == SortKey::Size) return std::nullopt;
  return ListingOrder{panel.sort_key, panel.sort_reversed};
}

// The text of a listing error as the status line and the panel show it.
std::string error_text(const Error& e) { return render(e); }

// The last component of a path given as text ("/a/b/" gives "b").
std::string last_component_of(const std::string& path) {
  std::string t = path;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  auto slash = t.rfind('/');
  return slash == std::string::npos ? t : t.substr(slash + 1);
}

}  // namespace

bool select_by_name(Panel& panel, const std::string& name) {
  for (std::size_t i = 0; i < panel.entries.size(); ++i)
    if (panel.entries[i].name == name) {
      panel.cursor = i;
      return true;
    }
  for (std::size_t i = 0; i < panel.entries.size(); ++i)
    if (last_component_of(panel.entries[i].path()) == name) {
      panel.cursor = i;
      return true;
    }
  return false;
}

void resort_keep_cursor(Panel& panel) {
  panel.pending_resort.reset();
  std::optional<std::string> name;
  if (const PanelEntry* e = panel.current()) name = e->name;
  panel.entries.sort(panel.path, panel.sort_key, panel.sort_reversed, panel.folder_sizes);
  if (name) select_by_name(panel, *name);
}

Sender<ListingResult> listing_sender(App& app) { return listings(app).sender(); }

std::optional<std::string> child_left_behind(const std::filesystem::path& below, const std::filesystem::path& folder) {
  if (below.empty() || !path_starts_with(below, folder) || same_place(below, folder)) return std::nullopt;
  auto o = below.begin();
  for (auto n = folder.begin(); n != folder.end(); ++n) {
    if (n->empty()) continue;  // a trailing separator
    ++o;
  }
  while (o != below.end() && o->empty()) ++o;
  if (o == below.end()) return std::nullopt;
  return o->string();
}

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

std::vector<unsigned> panels_showing_changed(const App& app, const std::vector<std::filesystem::path>& changed) {
  std::vector<unsigned> out;
  for (unsigned side = 0; side < 2; ++side) {
    const Panel& panel = app.panels()[side];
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
    const FolderCompare& cmp = *panel.compare->comparison;
    const unsigned side = panel.compare->side;
    panel.entries.keep_if([&](const PanelEntry& e) {
      return e.is_parent_row() || folder_compare_mark(cmp, side, e.path()) != FolderEntryState::Same;
    });
  }

  // A panel whose order differs from the rows' keeps its own positions over
  // them; the rows stay shared.
  if (!in_order) panel.entries.sort(panel.path, panel.sort_key, panel.sort_reversed, panel.folder_sizes);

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
  for (std::size_t i = 0; i < (panel.marks.empty() ? 0 : panel.entries.size()); ++i) {
    const PanelEntry& e = panel.entries[i];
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
  // The entry is looked for outwards from the row the cursor is on: after
  // a relisting it seldom moved far, and a long listing is not walked for it.
  const std::size_t count = panel.entries.size();
  const std::size_t from = panel.cursor;
  for (std::size_t step = 0; step <= std::max(from, count - from); ++step) {
    if (from + step < count && panel.entries[from + step].name == *select) {
      panel.cursor = from + step;
      return;
    }
    if (step > 0 && step <= from && panel.entries[from - step].name == *select) {
      panel.cursor = from - step;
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

Hook<void(App&, unsigned, const std::filesystem::path&, bool)> archive_password_prompt_hook(
    "shell.archive_password_prompt");

namespace {

// A place that needs its password asks for it for the panel showing it, the
// active one when both do.
void ask_for_password(App& app, const std::filesystem::path& place) {
  const unsigned active = app.panels().active;
  for (unsigned side : {active, 1 - active}) {
    const Panel& panel = app.panels()[side];
    if (!same_place(panel.path, place)) continue;
    if (auto ask = archive_password_prompt_hook.get()) ask(app, side, place, panel.password_tried);
    return;
  }
}

// A relisting drops the measured sizes of the entries it brought up to
// date, and of the entries that are no folders any more, here and in the
// folder-size service, so that the folders among them are measured again.
void drop_changed_sizes(App& app, Panel& panel, const std::vector<std::string>& changed_names) {
  if (panel.folder_sizes.empty()) return;
  std::vector<std::filesystem::path> dropped;
  auto drop = [&](const std::string& key) {
    if (panel.folder_sizes.erase(key)) dropped.emplace_back(key);
  };
  for (const std::string& name : changed_names) drop((panel.path / name).native());
  if (changed_names.empty()) {
    std::set<std::string> folders;
    for (const PanelEntry& e : panel.entries)
      if (e.is_dir && !e.is_parent_row()) folders.insert(e.path());
    std::vector<std::string> gone;
    for (const auto& [key, size] : panel.folder_sizes)
      if (std::filesystem::path(key).parent_path() == panel.path && !folders.count(key)) gone.push_back(key);
    for (const std::string& key : gone) drop(key);
  }
  // The folder-size service notes them as one change.
  if (!dropped.empty() && app.panels().folder_sizes)
    helper::note_folders_changed(*app.panels().folder_sizes, std::make_shared<const TouchedPaths>(dropped));
}

void apply_listing_rows(App& app, ListingResult result) {
  app.input().hint_dirty = true;
  if (app.input().status_line && *app.input().status_line == busy_text(result.path)) app.input().status_line.reset();

  if (result.result.ok() && !result.climbed_to) {
    std::vector<Panel*> showing;
    for (Panel& panel : app.panels()) {
      if (!same_place(panel.path, result.path)) continue;
      // First rows only go to a panel that has nothing of the folder yet
      // (at most the ".." row of a slow start) and nothing marked; any
      // other waits for the whole listing.
      if (result.first_rows && (panel.entries.size() > 1 || !panel.marks.empty())) continue;
      showing.push_back(&panel);
    }
    if (showing.empty()) return;
    auto rows = std::make_shared<const PanelEntries::Rows>(std::move(result.result.value()));
    std::vector<std::shared_ptr<const PanelEntries::Rows>> replaced;
    const bool any_asked =
        std::any_of(showing.begin(), showing.end(), [](const Panel* p) { return p->listing_asked; });
    for (Panel* panel : showing) {
      // The entry to put the cursor on: the one named when the listing was
      // asked for, else the entry the cursor is on now, not the one it was
      // on when the listing started (the user may have moved meanwhile). A
      // panel that did not ask keeps its own entry; a result nobody waits
      // for any more brings its own choice.
      const PanelEntry* now_on = panel->current();
      std::optional<std::string> select = now_on ? std::optional<std::string>(now_on->name) : std::nullopt;
      if (any_asked) {
        if (panel->listing_asked && panel->listing_select) select = panel->listing_select;
      } else if (result.select) {
        select = result.select;
      }
      if (!result.first_rows) {
        panel->listing_asked = false;
        panel->listing_select.reset();
        panel->marks_left.reset();
      }
      if (panel->first_rows_cursor) {
        // The user may have moved among the first rows meanwhile.
        const PanelEntry* e = panel->current();
        if (e && e->name != *panel->first_rows_cursor) select = e->name;
        panel->first_rows_cursor.reset();
      }
      // Every panel on the folder shows the same rows.
      replaced.push_back(panel->entries.rows());
      panel->entries.share(rows);
      panel->link_target.reset();
      panel->listing_error.reset();
      panel->vcs_status_line.reset();
      const bool in_order = result.ordered && *result.ordered == ListingOrder{panel->sort_key, panel->sort_reversed};
      read_panel_entries(*panel, select, in_order);
      if (result.first_rows) {
        const PanelEntry* e = panel->current();
        panel->first_rows_cursor = e ? e->name : std::string();
      }
      if (result.relisting && !result.first_rows) drop_changed_sizes(app, *panel, result.patched_names);
      if (!result.first_rows && !app.panels().sizes_held && wants_folder_sizes(app, *panel))
        start_folder_sizes(app, panel == &app.panels()[0] ? 0 : 1);
    }
    free_rows(app, std::move(replaced));
    return;
  }

  if (result.climbed_to) {
    // The place could not be listed: the panels on it go to the folder the
    // listing climbed to, keeping the first error met on the way.
    const bool listed = result.result.ok();
    // Kept as the panels' listing error: the first error met, or the last
    // one when no folder up to the root could be listed.
    std::string text;
    bool locked = false;
    if (!listed) {
      text = error_text(result.result.error());
      locked = needs_password(result.result.error());
    } else if (result.first_error) {
      text = error_text(*result.first_error);
      locked = needs_password(*result.first_error);
    }
    if (locked) ask_for_password(app, result.path);
    std::vector<unsigned> climbed;
    std::shared_ptr<const PanelEntries::Rows> climbed_rows;
    if (listed) climbed_rows = std::make_shared<const PanelEntries::Rows>(std::move(result.result.value()));
    for (unsigned side = 0; side < 2; ++side) {
      Panel& panel = app.panels()[side];
      if (!same_place(panel.path, result.path)) continue;
      climbed.push_back(side);
      panel.path = *result.climbed_to;
      panel.listing_asked = false;
      panel.listing_select.reset();
      panel.first_rows_cursor.reset();
      panel.link_target.reset();
      panel.vcs_status_line.reset();
      // The sizes measured were those of the folder left.
      stop_folder_sizes(panel);
      panel.folder_sizes.clear();
      if (listed) panel.entries.share(climbed_rows);
      else panel.entries.clear();
      if (panel.marks_left && same_place(panel.marks_left->first, panel.path)) panel.marks = std::move(panel.marks_left->second);
      panel.marks_left.reset();
      panel.listing_error = text;
      const bool in_order = result.ordered && *result.ordered == ListingOrder{panel.sort_key, panel.sort_reversed};
      // The cursor goes to the entry the failed place lies in (the archive
      // that did not open), as if the panel had not moved.
      read_panel_entries(panel, listed ? child_left_behind(result.path, panel.path) : std::nullopt, listed && in_order);
    }
    if (climbed.empty()) return;
    app.input().status_line = text;
    // The folder climbed to (the one a failed history was asked from, say)
    // gets its version-control marks and status line again, and its
    // folders are measured as in any folder a panel opens.
    start_panel_info_jobs(app, climbed);
    for (unsigned side : climbed)
      if (listed && !app.panels().sizes_held && wants_folder_sizes(app, app.panels()[side])) start_folder_sizes(app, side);
    return;
  }

  std::string text = error_text(result.result.error());
  if (needs_password(result.result.error())) ask_for_password(app, result.path);
  bool shown = false;
  for (unsigned side = 0; side < 2; ++side) {
    Panel& panel = app.panels()[side];
    if (!same_place(panel.path, result.path)) continue;
    shown = true;
    panel.listing_error = text;
    std::filesystem::path parent = parent_folder(panel.path);
    if (!parent.empty()) {
      const std::filesystem::path failed = std::exchange(panel.path, parent);
      load_panel_listing(app, side, child_left_behind(failed, parent));
    }
  }
  if (shown) app.input().status_line = text;
}

}  // namespace

void apply_listing_result(App& app, ListingResult result) {
  const std::filesystem::path folder = result.path;
  const std::optional<Relisting> ended = result.relisting ? end_relisting(app, folder) : std::nullopt;
  const bool again = ended && ended->again;
  if (result.patched_from) {
    const std::vector<unsigned> sides = sides_showing(app, folder);
    const bool current = std::all_of(sides.begin(), sides.end(), [&](unsigned side) {
      return app.panels()[side].entries.rows() == result.patched_from;
    });
    if (!current) {
      // Another listing replaced the rows the change was applied to: the
      // same names are brought up to date in the rows shown now (with
      // those that changed meanwhile).
      std::optional<std::vector<std::string>> names = std::move(result.patched_names);
      if (again && ended->again_names) names->insert(names->end(), ended->again_names->begin(), ended->again_names->end());
      else if (again) names.reset();
      relist_panels(app, sides, std::move(names));
      // Both sets of rows may be the last of a large listing.
      free_rows(app, {std::move(result.patched_from),
                      std::make_shared<const PanelEntries::Rows>(std::move(result.result.value()))});
      return;
    }
    // The rows replaced are freed aside once no one holds them.
    result.patched_from.reset();
  }
  // A name a panel waits for that this listing, made before the last
  // change, may not have yet: the next listing looks for it again.
  std::array<std::optional<std::string>, 2> wanted;
  for (unsigned side = 0; again && side < 2; ++side) {
    const Panel& panel = app.panels()[side];
    if (panel.listing_asked && same_place(panel.path, folder)) wanted[side] = panel.listing_select;
  }
  apply_listing_rows(app, std::move(result));
  if (!again) return;
  const std::vector<unsigned> sides = sides_showing(app, folder);
  relist_panels(app, sides, ended->again_names);
  for (unsigned side : sides) {
    Panel& panel = app.panels()[side];
    const PanelEntry* on = panel.current();
    if (wanted[side] && (!on || on->name != *wanted[side])) panel.listing_select = wanted[side];
  }
}

bool drain_listing_results(App& app) {
  bool any = false;
  ListingResult r;
  while (listings(app).receiver().try_recv(r) == RecvStatus::Value) {
    apply_listing_result(app, std::move(r));
    any = true;
  }
  return any;
}

namespace {

// Marks the panel's listing as asked for, with the name its cursor is to
// land on: without one the cursor stays on the entry it is on when the
// listing arrives.
Panel& ask_listing(App& app, unsigned side, const std::optional<std::string>& select) {
  app.input().hint_dirty = true;
  Panel& panel = app.panels()[side];
  panel.listing_asked = true;
  panel.listing_select = select;
  return panel;
}

// Starts the listing of the folder a panel shows.
void start_panel_listing(App& app, unsigned side, const std::optional<std::string>& select) {
  const Panel& panel = ask_listing(app, side, select);
  start_listing_thread(app, panel.path, select, app.panels().show_hidden, order_for_thread(panel));
}

// Waits, up to the listing wait, for the listings of the panels of `sides`,
// applying each result that arrives meanwhile (an older listing's too). A
// panel whose listing has not come shows the busy text, and a way out while
// it has no rows; a virtual place is not waited for.
void wait_for_listings(App& app, const std::vector<unsigned>& sides) {
  std::vector<std::pair<unsigned, std::filesystem::path>> asked;
  for (unsigned side : sides) asked.emplace_back(side, app.panels()[side].path);
  std::vector<std::pair<unsigned, std::filesystem::path>> waiting;
  for (const auto& a : asked)
    if (!is_virtual_place(a.second)) waiting.push_back(a);
  if (!waiting.empty()) {
    const auto began = Clock::now();
    const auto deadline = began + app.panels().listing_wait;
    struct Waited {
      App& app;
      Clock::time_point began;
      ~Waited() { app.panels().listing_waited += Clock::now() - began; }
    } waited{app, began};
    while (!waiting.empty()) {
      auto now = Clock::now();
      if (now >= deadline) break;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      ListingResult r;
      if (listings(app).receiver().recv_for(r, left) != RecvStatus::Value) continue;
      const std::filesystem::path arrived = r.path;
      apply_listing_result(app, std::move(r));
      std::erase_if(waiting, [&](const auto& w) { return same_place(w.second, arrived); });
    }
    // A folder slow to list on its first listing still offers a way out.
    for (const auto& [side, path] : waiting) {
      Panel& panel = app.panels()[side];
      if (panel.entries.empty()) {
        std::filesystem::path parent = parent_folder(panel.path);
        if (!parent.empty()) panel.entries.push_back(parent_row(parent));
      }
    }
  }
  for (const auto& [side, path] : asked) {
    const bool late = std::any_of(waiting.begin(), waiting.end(), [&](const auto& w) { return w.first == side; });
    if (late || is_virtual_place(path)) app.input().status_line = busy_text(path);
  }
}

}  // namespace

void load_panel_listing(App& app, unsigned side, std::optional<std::string> select) {
  start_panel_listing(app, side, select);
  // Every listing refreshes what the panel knows of its repository.
  start_panel_info_jobs(app, {side});
  wait_for_listings(app, {side});
}

void relist_panels(App& app, const std::vector<unsigned>& sides, std::optional<std::vector<std::string>> names) {
  if (sides.empty()) return;
  app.input().hint_dirty = true;
  auto& running = app.panels().relistings;
  std::vector<std::filesystem::path> started;
  for (unsigned side : sides) {
    Panel& panel = app.panels()[side];
    // A name asked for by a listing still on its way stays asked for.
    panel.listing_asked = true;
    // One listing serves every panel on the folder; one still running
    // takes the change in by a single listing after it.
    if (std::any_of(started.begin(), started.end(), [&](const auto& p) { return same_place(p, panel.path); }))
      continue;
    const std::shared_ptr<const PanelEntries::Rows> rows = names ? rows_to_patch(app, panel.path) : nullptr;
    const std::size_t row_count = rows ? rows->size() : 0;
    auto it = std::find_if(running.begin(), running.end(),
                           [&](const Relisting& r) { return same_place(r.folder, panel.path); });
    if (it != running.end()) {
      add_changed_names(app.panels(), *it, names, row_count);
      continue;
    }
    running.push_back(Relisting{panel.path, false, std::nullopt});
    started.push_back(panel.path);
    // A change of a few names brings the rows shown up to date; the whole
    // folder is read again when it changed itself, or many names did.
    std::optional<ListingPatch> patch;
    if (rows && by_names(app.panels(), *names, row_count)) patch = ListingPatch{rows, *names};
    start_listing_thread(app, panel.path, std::nullopt, app.panels().show_hidden, order_for_thread(panel), true,
                         std::move(patch));
  }
}

void select_when_relisted(Panel& panel, std::string name) {
  (void)select_by_name(panel, name);
  panel.listing_select = std::move(name);
}

PanelsAtStart begin_panels_at_start(App& app, const std::optional<std::string>& left_select,
                                    const std::optional<std::string>& right_select) {
  const Panel& left = app.panels()[0];
  const Panel& right = app.panels()[1];
  PanelsAtStart start;
  start.one_folder = same_place(left.path, right.path);
  if (start.one_folder) {
    // One listing serves both panels, each asking for its own file: a
    // second listing of the folder would bring the right panel's name to
    // the left one too.
    start_panel_listing(app, 0, left_select);
    if (right_select) ask_listing(app, 1, right_select);
    return start;
  }
  // The two folders are read at once, on two threads that share them: each
  // reads the folder not yet taken until none is left. A new thread may wait
  // for the processor of the one that started it, here the run loop's, which
  // goes on making the start; the thread that runs first then reads both
  // small folders, and one slow to read leaves the other to the second.
  struct Shared {
    std::array<std::filesystem::path, 2> paths;
    std::array<std::optional<std::string>, 2> selects;
    std::array<std::optional<ListingOrder>, 2> orders;
    bool show_hidden;
    std::atomic<unsigned> next{0};
  };
  auto shared = std::make_shared<Shared>();
  shared->paths = {left.path, right.path};
  shared->selects = {left_select, right_select};
  for (unsigned side = 0; side < 2; ++side)
    shared->orders[side] = order_for_thread(ask_listing(app, side, shared->selects[side]));
  shared->show_hidden = app.panels().show_hidden;
  for (int thread = 0; thread < 2; ++thread)
    app.jobs().launch(awaited_at_end([sender = listings(app).sender(), shared] {
      for (unsigned side; (side = shared->next.fetch_add(1)) < 2;)
        panel_listing_job(sender, shared->paths[side], shared->selects[side], shared->show_hidden,
                          shared->orders[side]);
    }));
  return start;
}

void finish_panels_at_start(App& app, const PanelsAtStart& start) {
  wait_for_listings(app, start.one_folder ? std::vector<unsigned>{0} : std::vector<unsigned>{0, 1});
  if (!start.one_folder) return;
  Panel& left = app.panels()[0];
  Panel& right = app.panels()[1];
  // The listing, when it came, put the right panel's cursor on its file.
  const PanelEntry* on = right.current();
  const std::optional<std::string> select = on ? std::optional<std::string>(on->name) : std::nullopt;
  right.entries = left.entries;
  right.listing_error = left.listing_error;
  const bool same_order = left.sort_key == right.sort_key && left.sort_reversed == right.sort_reversed &&
                          !left.compare && !right.compare;
  read_panel_entries(right, select, same_order);
}

void list_panels_at_start(App& app, const std::optional<std::string>& left_select,
                          const std::optional<std::string>& right_select) {
  finish_panels_at_start(app, begin_panels_at_start(app, left_select, right_select));
}

PanelsAtStart start_panels(App& app, const std::filesystem::path& left, const std::filesystem::path& right) {
  auto [left_panel, left_select] = new_panel(left);
  auto [right_panel, right_select] = new_panel(right);
  app.panels()[0] = std::move(left_panel);
  app.panels()[1] = std::move(right_panel);
  app.panels().sizes_held = true;
  return begin_panels_at_start(app, left_select, right_select);
}

}  // namespace quendral
