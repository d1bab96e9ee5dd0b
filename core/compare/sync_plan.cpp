/*
 * Walks two pinned folders side by side and turns their differences into a list of copy, replace
 * and delete steps, changing nothing on disk. make_sync_plan checks the pair, pins both roots and
 * starts Planner::walk, which merges the two name lists of a folder and sorts the names into
 * source only, target only or both. Steps pass through add_step, which keeps counts and shown rows
 * in line with the list; problems go to leave_out and the walk goes on. A folder's step comes
 * before the steps below it, and the run depends on that order.
 */
#include "core/compare/sync_plan.h"

#include "core/compare/sync_lines.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/base/try.h"
#include "core/compare/sync_own_names.h"
#include "core/fs/bin_folders.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/sync_steps.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMaxSteps = 100000;

SyncPath extended(const SyncPath& path, const std::string& name) {
  SyncPath out = path;
  out.push_back(name);
  return out;
}

bool same_folder(const EntryFacts& a, const EntryFacts& b) { return a.id.same_object(b.id); }

// Builds one plan through references, so the plan, stop flag and counter must outlive it. The bin
// lists have to be filled before walk(), and steps_ is moved out afterwards.
class Planner {
 public:
  Planner(SyncPlan& plan, const StopFlag& stop, const SyncCounter& progress)
      : plan_(plan), stop_(stop), progress_(progress) {}

  // Plans one folder. Without to_dir nothing stands on the target side, so the names found become
  // source-only entries. If either listing fails the whole folder is skipped, since an unread
  // source folder would otherwise make its target entries look like extras to delete.
  void walk(int from_dir, std::optional<int> to_dir, const SyncPath& rel) {
    if (rel.size() >= plan_.depth_limit) {
      leave_out(plan_.from_root, rel, too_deep_text(plan_.depth_limit));
      return;
    }
    auto from_names = list(from_dir, plan_.from_root, rel, from_bins);
    if (!from_names) return;
    std::vector<std::string> to_names;
    if (to_dir) {
      auto listed = list(*to_dir, plan_.to_root, rel, to_bins);
      if (!listed) return;
      to_names = std::move(*listed);
    }
    std::size_t i = 0, j = 0;
    while (i < from_names->size() || j < to_names.size()) {
      if (stop_.requested() || plan_.full) return;
      if (progress_) progress_->fetch_add(1, std::memory_order_relaxed);
      // A merge that pairs names only because both lists are in the same order. With a, c in the
      // source and b, c in the target it takes a alone, then b alone, then c from both sides at
      // once.
      const bool take_from = i < from_names->size() && (j >= to_names.size() || (*from_names)[i] <= to_names[j]);
      const bool take_to = j < to_names.size() && (i >= from_names->size() || to_names[j] <= (*from_names)[i]);
      const std::string& name = take_from ? (*from_names)[i] : to_names[j];
      const SyncPath path = extended(rel, name);
      std::optional<EntryFacts> from, to;
      bool failed = false;
      if (take_from) {
        auto st = stat_in_pinned_dir(from_dir, name);
        if (st) from = *st; else { leave_out(plan_.from_root, path, sync_why(st.error())); failed = true; }
      }
      if (take_to) {
        auto st = stat_in_pinned_dir(*to_dir, name);
        if (st) to = *st; else { leave_out(plan_.to_root, path, sync_why(st.error())); failed = true; }
      }
      if (take_from) ++i;
      if (take_to) ++j;
      // The name was listed, so a failed stat does not make it absent; going on would turn a
      // source error into a delete, or a target error into a copy.
      if (failed) continue;
      if (from && !to) {
        from_entry(from_dir, to_dir, path, *from, std::nullopt);
      } else if (!from && to) {
        target_only(*to_dir, path, *to);
      } else {
        both(from_dir, *to_dir, path, *from, *to);
      }
    }
  }

 private:
  // The names of one folder of a side, the program's own left out: its
  // working names everywhere, and the bins in the side's root when that is
  // the top of a disk (deeper down a folder of another disk is left out
  // anyway).
  std::optional<std::vector<std::string>> list(int dir, const fs::path& root, const SyncPath& rel,
                                               const std::vector<std::string>& bins) {
    auto names = read_dir_names(dir);
    if (!names) {
      leave_out(root, rel, sync_why(names.error()));
      return std::nullopt;
    }
    std::vector<std::string> out;
    out.reserve(names->size());
    for (std::string& n : *names) {
      // Left out on both sides, so these names are neither copied nor taken for extras.
      if (is_sync_own_name(to_valid_utf8(n))) continue;
      if (rel.empty() && std::find(bins.begin(), bins.end(), n) != bins.end()) continue;
      out.push_back(std::move(n));
    }
    return out;
  }

  void leave_out(const fs::path& root, const SyncPath& rel, Message why) { plan_.left_out.add(sync_joined(root, rel), std::move(why)); }

  // An extra without delete_extras is only counted, as one however much lies below it. With it, a
  // folder needs its full inventory first, and one that cannot be inventoried gets no delete step.
  void target_only(int to_dir, const SyncPath& path, const EntryFacts& to) {
    if (to.kind == EntryKind::Other) return leave_out(plan_.to_root, path, Message("pinned.special"));
    if (to.kind == EntryKind::Folder && to.id.dev != plan_.to_stat.id.dev)
      return leave_out(plan_.to_root, path, other_disk_text());
    if (!plan_.delete_extras) {
      ++plan_.extras;
      return;
    }
    std::shared_ptr<const FolderInventory> inventory;
    if (to.kind == EntryKind::Folder) {
      inventory = take_inventory(to_dir, path, to);
      if (!inventory) return;
    }
    add_step(SyncStep{std::nullopt, to, std::move(inventory), path, SyncAction::Delete});
  }

  // The same name on both sides. Two files, two links or two folders are each compared in their
  // own way, and unequal kinds fall through to a replace. The special and other-disk checks come
  // first, so that no such target is moved aside.
  void both(int from_dir, int to_dir, const SyncPath& path, const EntryFacts& from, const EntryFacts& to) {
    if (from.kind == EntryKind::Other) return leave_out(plan_.from_root, path, Message("pinned.special"));
    if (to.kind == EntryKind::Folder && to.id.dev != plan_.to_stat.id.dev)
      return leave_out(plan_.to_root, path, other_disk_text());
    if (to.kind == EntryKind::Other) return leave_out(plan_.to_root, path, Message("pinned.special"));
    if (from.kind == EntryKind::File && to.kind == EntryKind::File) {
      bool same = false;
      if (from.size == to.size) {
        if (!plan_.compare_bytes) {
          // Whole seconds are compared and a gap of up to 2 counts as equal: 100 against 102 is
          // the same file, 100 against 103 is replaced.
          const std::int64_t apart = from.mtime.sec > to.mtime.sec ? from.mtime.sec - to.mtime.sec : to.mtime.sec - from.mtime.sec;
          same = apart <= 2;
        } else {
          auto equal = files_have_same_bytes(from_dir, to_dir, path.back(), from.id, to.id, stop_);
          // A comparison that could not be finished is not a difference, so the entry is left out
          // rather than replaced.
          if (!equal) return leave_out(plan_.from_root, path, sync_why(equal.error()));
          same = *equal;
        }
      }
      if (!same) from_entry(from_dir, to_dir, path, from, to);
      return;
    }
    if (from.kind == EntryKind::Link && to.kind == EntryKind::Link) {
      auto a = read_link_checked(from_dir, path.back(), from.id);
      if (!a) return leave_out(plan_.from_root, path, sync_why(a.error()));
      auto b = read_link_checked(to_dir, path.back(), to.id);
      if (!b) return leave_out(plan_.to_root, path, sync_why(b.error()));
      if (*a != *b) from_entry(from_dir, to_dir, path, from, to);
      return;
    }
    if (from.kind == EntryKind::Folder && to.kind == EntryKind::Folder) {
      if (from.id.dev != plan_.from_stat.id.dev) return leave_out(plan_.from_root, path, other_disk_text());
      // One root can turn up inside the other by a route the path check did not see; walking into
      // it would make the sync work on its own folders.
      if (is_a_root(from) || is_a_root(to)) return leave_out(plan_.from_root, path, Message("sync.nested"));
      auto a = open_child_dir_pinned(from_dir, path.back(), from.id, false);
      if (!a) return leave_out(plan_.from_root, path, sync_why(a.error()));
      auto b = open_child_dir_pinned(to_dir, path.back(), to.id, false);
      if (!b) return leave_out(plan_.to_root, path, sync_why(b.error()));
      // Recorded for the run, which opens a folder below the roots only if it finds its identity
      // in these maps or made the folder itself.
      plan_.from_folders[path] = from;
      plan_.to_folders[path] = to;
      walk(a->get(), b->get(), path);
      return;
    }
    from_entry(from_dir, to_dir, path, from, to);
  }

  bool is_a_root(const EntryFacts& f) const { return same_folder(f, plan_.from_stat) || same_folder(f, plan_.to_stat); }

  // The source wins: a copy when nothing stands in the target, else a replace. When to is set,
  // to_dir must be set as well, because the inventory is read through it.
  void from_entry(int from_dir, std::optional<int> to_dir, const SyncPath& path, const EntryFacts& from,
                  const std::optional<EntryFacts>& to) {
    if (from.kind == EntryKind::Other) return leave_out(plan_.from_root, path, Message("pinned.special"));
    if (from.kind == EntryKind::Folder) {
      if (from.id.dev != plan_.from_stat.id.dev) return leave_out(plan_.from_root, path, other_disk_text());
      if (is_a_root(from)) return leave_out(plan_.from_root, path, Message("sync.nested"));
    }
    std::shared_ptr<const FolderInventory> inventory;
    if (to && to->kind == EntryKind::Folder) {
      inventory = take_inventory(*to_dir, path, *to);
      if (!inventory) return;
    }
    // The folder's own step has to precede its contents, as the run makes the folder before
    // filling it. No step means no descent.
    if (!add_step(SyncStep{from, to, std::move(inventory), path, to ? SyncAction::Replace : SyncAction::Copy})) return;
    if (from.kind == EntryKind::Folder) {
      auto opened = open_child_dir_pinned(from_dir, path.back(), from.id, false);
      if (!opened) return leave_out(plan_.from_root, path, sync_why(opened.error()));
      // Below a new folder there is no target to pair with, even where it replaces something, so
      // everything planned there is a copy.
      walk(opened->get(), std::nullopt, path);
    }
  }

  // Everything below the target folder `path`, or none when something in
  // it cannot be known (the folder is then left out).
  std::shared_ptr<const FolderInventory> take_inventory(int parent, const SyncPath& path, const EntryFacts& folder) {
    auto opened = open_child_dir_pinned(parent, path.back(), folder.id, false);
    if (!opened) {
      leave_out(plan_.to_root, path, sync_why(opened.error()));
      return nullptr;
    }
    const std::uint32_t depth = static_cast<std::uint32_t>(path.size());
    // Levels left under the limit: with a limit of 256 and a path of 3 names, 253. At or past the
    // limit it is 1, because the unsigned subtraction would give 0 or wrap to a huge number.
    const std::uint32_t levels = plan_.depth_limit > depth ? plan_.depth_limit - depth : 1;
    auto inventory = std::make_shared<FolderInventory>();
    if (auto why = inventory_of(opened->get(), {}, levels, plan_.depth_limit, plan_.to_stat.id.dev, stop_, *inventory)) {
      leave_out(plan_.to_root, path, std::move(*why));
      return nullptr;
    }
    return inventory;
  }

 public:
  // Fills `out` with everything below the open folder, names in byte
  // order; the reason when something cannot be known, with its inner path.
  static std::optional<Message> inventory_of(int dir, const SyncPath& rel, std::uint32_t levels, std::uint32_t limit,
                                             std::uint64_t dev, const StopFlag& stop, FolderInventory& out) {
    if (levels == 0) return inner(rel, too_deep_text(limit));
    // Names are read without the filter of list(), because the folder moves as a whole, the
    // program's working files included.
    auto names = read_dir_names(dir);
    if (!names) return inner(rel, sync_why(names.error()));
    for (const std::string& name : *names) {
      if (stop.requested()) return inner(rel, sync_why(stopped_io_error()));
      const SyncPath path = extended(rel, name);
      auto st = stat_in_pinned_dir(dir, name);
      if (!st) return inner(path, sync_why(st.error()));
      // Added before its children, giving an order the run can compare entry by entry. After a
      // failure, out is left partly filled.
      out.push_back(InventoryEntry{path, st->id});
      if (st->kind == EntryKind::Other) return inner(path, Message("pinned.special"));
      if (st->kind != EntryKind::Folder) continue;
      if (st->id.dev != dev) return inner(path, other_disk_text());
      auto child = open_child_dir_pinned(dir, name, st->id, false);
      if (!child) return inner(path, sync_why(child.error()));
      if (auto why = inventory_of(child->get(), path, levels - 1, limit, dev, stop, out)) return why;
    }
    return std::nullopt;
  }

 private:
  static std::optional<Message> inner(const SyncPath& rel, Message why) {
    if (rel.empty()) return why;
    return Message("attrs.left_out_line", {{"path", sync_path_text(rel)}, message_arg("why", std::move(why))});
  }

  // Counts, shows and stores one step, or returns false at the limit. Only the first refusal adds
  // a line, and full then makes the walk loops return.
  bool add_step(SyncStep step) {
    if (plan_.steps_count >= kMaxSteps) {
      if (!plan_.full) leave_out(plan_.to_root, {}, walk_full_text());
      plan_.full = true;
      return false;
    }
    ++plan_.steps_count;
    switch (step.action) {
      case SyncAction::Copy: ++plan_.copies; break;
      case SyncAction::Replace: ++plan_.replaces; break;
      case SyncAction::Delete: ++plan_.deletes; break;
    }
    if (step.from && step.from->kind == EntryKind::File) plan_.bytes += step.from->size;
    // The same slack of 2 seconds as in both(): a source at 100 over a target at 103 is older,
    // over one at 102 it is not.
    const bool older = step.from && step.to && step.from->kind == EntryKind::File &&
                       step.to->kind == EntryKind::File && step.from->mtime.sec + 2 < step.to->mtime.sec;
    if (older) ++plan_.older;
    if (plan_.rows.size() < kSyncRowsShown) {
      PlanRow row;
      const EntryFacts& shown = step.from ? *step.from : *step.to;
      row.path = sync_path_text(step.path);
      row.size = shown.size;
      row.folder = shown.kind == EntryKind::Folder || step.inventory != nullptr;
      row.action = step.action;
      if (step.inventory) {
        row.has_count = true;
        row.count = step.inventory->size();
      }
      row.older = older;
      plan_.rows.push_back(std::move(row));
    }
    steps_.push_back(std::move(step));
    return true;
  }

  SyncPlan& plan_;
  const StopFlag& stop_;
  const SyncCounter& progress_;

 public:
  std::vector<SyncStep> steps_;
  // The bin folders in each side's root (BinFolders::names_in).
  std::vector<std::string> from_bins, to_bins;
};

// Resolves links and dot parts, so that two spellings of one folder compare equal; none if it does
// not exist or is not a folder.
std::optional<fs::path> canonical_folder(const fs::path& p) {
  char resolved[PATH_MAX];
  if (::realpath(p.c_str(), resolved) == nullptr) return std::nullopt;
  struct stat st {};
  if (::lstat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return fs::path(resolved);
}

// Compares name by name, so /a/bc does not start with /a/b, as a plain text comparison would say.
// Equal paths start with each other.
bool starts_with_path(const fs::path& whole, const fs::path& start) {
  auto w = whole.begin();
  for (auto s = start.begin(); s != start.end(); ++s, ++w) {
    if (s->empty()) continue;
    if (w == whole.end() || *w != *s) return false;
  }
  return true;
}

}  // namespace

std::string sync_path_text(const SyncPath& path) {
  std::string out;
  for (const std::string& name : path) {
    if (!out.empty()) out += '/';
    out += to_valid_utf8(name);
  }
  return out;
}

std::string sync_root_name(const fs::path& root) {
  fs::path name = root.filename();
  if (name.empty()) name = root.parent_path().filename();  // a trailing slash
  if (name.empty() || name == "." || name == "..") return to_valid_utf8(root.native());
  return to_valid_utf8(name.native());
}

std::optional<Message> check_sync_pair(const fs::path& from, const fs::path& to) {
  auto a = canonical_folder(from);
  auto b = canonical_folder(to);
  if (!a || !b) return Message("sync.not_here");
  // Both directions are tried, since either folder holding the other would have the sync read what
  // it writes; identical folders are refused here as well.
  if (starts_with_path(*a, *b) || starts_with_path(*b, *a)) return Message("sync.nested");
  return std::nullopt;
}

Result<SyncPlan> make_sync_plan(const SyncPlanRequest& request, const StopFlag& stop, const SyncCounter& progress) {
  if (auto refusal = check_sync_pair(request.from, request.to)) return Error::message(*refusal);
  auto said_of = [](const fs::path& p, const Error& e) {
    return Error::message("attrs.left_out_line", {{"path", to_valid_utf8(p.native())}, message_arg("why", sync_why(e))});
  };
  auto from_fd = pin_root_dir(request.from);
  if (!from_fd) return said_of(request.from, from_fd.error());
  auto to_fd = pin_root_dir(request.to);
  if (!to_fd) return said_of(request.to, to_fd.error());
  SyncPlan plan;
  auto from_stat = stat_pinned_fd(from_fd->get());
  if (!from_stat) return Error::message(sync_why(from_stat.error()));
  auto to_stat = stat_pinned_fd(to_fd->get());
  if (!to_stat) return Error::message(sync_why(to_stat.error()));
  // Catches one folder reached by two different real paths, such as a bind mount, which the path
  // check lets through.
  if (from_stat->id.same_object(to_stat->id)) return Error::message("sync.nested");
  plan.from_root = request.from;
  plan.to_root = request.to;
  plan.from_stat = *from_stat;
  plan.to_stat = *to_stat;
  plan.number = request.number;
  plan.depth_limit = request.depth_limit;
  plan.compare_bytes = request.compare_bytes;
  plan.delete_extras = request.delete_extras;

  Planner planner(plan, stop, progress);
  const BinFolders bins(current_bin_places());
  if (auto at = canonical_folder(request.from)) planner.from_bins = bins.names_in(*at);
  if (auto at = canonical_folder(request.to)) planner.to_bins = bins.names_in(*at);
  planner.walk(from_fd->get(), to_fd->get(), {});
  // Folders to be newly made were not recorded by both(), yet the run has to enter them in the
  // source. This must come before the steps are moved away below.
  for (const SyncStep& step : planner.steps_)
    if (step.from && step.from->kind == EntryKind::Folder) plan.from_folders[step.path] = *step.from;
  plan.steps = std::make_shared<const std::vector<SyncStep>>(std::move(planner.steps_));
  plan.left_out_lines = left_out_lines(plan.left_out);
  plan.stopped = stop.requested();
  return plan;
}

std::optional<Message> sync_folder_inventory(int dir, std::uint32_t levels, std::uint32_t limit, std::uint64_t dev,
                                             const StopFlag& stop, FolderInventory& out) {
  return Planner::inventory_of(dir, {}, levels, limit, dev, stop, out);
}

std::vector<Message> left_out_lines(const LeftOutList& left_out) {
  std::vector<Message> lines;
  for (const LeftOutEntry& e : left_out.entries)
    lines.push_back(Message("attrs.left_out_line",
                            {{"path", to_valid_utf8(e.path.native())}, message_arg("why", e.message)}));
  if (left_out.not_kept != 0) lines.push_back(Message("attrs.left_out", {{"n", std::to_string(left_out.not_kept)}}));
  return lines;
}

std::vector<Message> sync_plan_summary(const SyncPlan& plan) {
  std::vector<Message> parts;
  // Said first, where a narrow dialog does not cut it off, as the steps that
  // do it may lie far down the list.
  if (plan.older != 0) parts.push_back(Message("sync.older_count", {{"n", std::to_string(plan.older)}}));
  parts.push_back(Message::plural("sync.planned", plan.steps_count,
                                  {{"n", std::to_string(plan.steps_count)},
                                   {"copies", std::to_string(plan.copies)},
                                   {"replaces", std::to_string(plan.replaces)},
                                   {"deletes", std::to_string(plan.deletes)},
                                   message_arg("size", size_message(plan.bytes))}));
  if (plan.extras != 0)
    parts.push_back(Message("sync.extra", {{"n", std::to_string(plan.extras)}, {"dir", sync_root_name(plan.to_root)}}));
  // With 200 kept entries and 5 not kept this says 205, where left_out_lines gives 200 lines and
  // one more for the 5.
  const std::uint64_t left = plan.left_out.entries.size() + plan.left_out.not_kept;
  if (left != 0) parts.push_back(Message("attrs.left_out", {{"n", std::to_string(left)}}));
  if (plan.stopped) parts.push_back(Message("attrs.stopped_early"));
  return parts;
}

}  // namespace quendral
