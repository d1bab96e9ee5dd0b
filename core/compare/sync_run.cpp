/*
 * Carries out a finished sync plan and gathers what is needed to undo it. Run::go pins both roots
 * again and confirms they are the planned ones, then one_step takes the steps in plan order: reach
 * opens the parent folders by identity, the source is checked, whatever stands in the target is
 * moved to a kept folder, and only then is the new entry made. Failed paths go into a set, and
 * steps below them are skipped while the rest continue. At the end the kept folder goes to the bin
 * if possible, and the undo record is built.
 */
#include "core/compare/sync_run.h"

#include "core/compare/sync_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <map>
#include <ctime>
#include <set>

#include "core/fs/bin.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/sync_steps.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_kept_counter{0};

SyncPath parent_of(const SyncPath& path) { return SyncPath(path.begin(), path.end() - 1); }

bool starts_with(const SyncPath& whole, const SyncPath& start) {
  return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

// One open folder of a side, from the root down to the current step.
struct Level {
  SyncPath path;
  PinnedFd fd;
  std::optional<EntryFacts> made_from;  // the source folder, for a folder this run made
};

class Run {
 public:
  Run(const SyncPlan& plan, const StopFlag& stop, const SyncCounter& progress)
      : plan_(plan), stop_(stop), progress_(progress) {}

  Result<SyncOutcome> go() {
    auto from_root = pin_root_dir(plan_.from_root);
    if (!from_root) return Error::message(sync_line(plan_.from_root, sync_why(from_root.error())));
    auto to_root = pin_root_dir(plan_.to_root);
    if (!to_root) return Error::message(sync_line(plan_.to_root, sync_why(to_root.error())));
    auto from_now = stat_pinned_fd(from_root->get());
    // The plan is only valid for the folders it was made from; a path that now leads to another
    // folder ends the run before any change.
    if (!from_now || !from_now->id.same_object(plan_.from_stat.id))
      return Error::message(sync_line(plan_.from_root, Message("pinned.changed")));
    auto to_now = stat_pinned_fd(to_root->get());
    if (!to_now || !to_now->id.same_object(plan_.to_stat.id))
      return Error::message(sync_line(plan_.to_root, Message("pinned.changed")));
    // A second descriptor of the target root, because the first one goes into to_stack_ and is
    // closed when the stack is emptied, before the kept folder is dealt with. It is numbered 3 or
    // higher, clear of the standard streams.
    root_copy_ = PinnedFd(::fcntl(to_root->get(), F_DUPFD_CLOEXEC, 3));
    if (root_copy_.get() < 0) return Error::message(sync_line(plan_.to_root, sync_why(Error::os(errno))));

    const std::vector<SyncStep>& steps = *plan_.steps;
    bool needs_kept = false;
    for (const SyncStep& s : steps) needs_kept = needs_kept || s.action != SyncAction::Copy;
    if (needs_kept) {
      const std::string name = next_kept_folder_name();
      auto made = make_private_dir(to_root->get(), name);
      if (!made) return Error::message(sync_line(plan_.to_root / name, sync_why(made.error())));
      auto facts = stat_pinned_fd(made->get());
      if (!facts) return Error::message(sync_line(plan_.to_root / name, sync_why(facts.error())));
      kept_fd_ = std::move(*made);
      kept_ = SyncUndoRecord::KeptFolder{name, *facts};
    }
    from_stack_.push_back(Level{{}, std::move(*from_root), std::nullopt});
    to_stack_.push_back(Level{{}, std::move(*to_root), std::nullopt});

    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (stop_.requested()) break;
      if (progress_) progress_->store(i + 1, std::memory_order_relaxed);
      one_step(i, steps[i]);
    }
    while (!to_stack_.empty()) leave(to_stack_, plan_.to_root);
    from_stack_.clear();

    const std::uint64_t done = out_.copied + out_.replaced + out_.deleted;
    // Steps below a failure are skipped without a line, so a shortfall that nothing else explains
    // gets one: 10 planned and 7 done reports 3.
    if (done < plan_.steps_count && !stop_.requested() && out_.lines.empty())
      out_.lines.push_back(missed_text(plan_.steps_count - done));
    // Has to come before build_undo, which takes the kept folder's final state and empties moved_.
    if (kept_) finish_kept_folder();
    build_undo();
    return std::move(out_);
  }

 private:
  // Looks up the root and each leading part: for a/b that is the empty path, a, then a/b. One
  // recorded failure thus covers everything below it.
  bool failed_below(const std::set<SyncPath>& failed, const SyncPath& folder) const {
    SyncPath p;
    if (failed.count(p)) return true;
    for (const std::string& name : folder) {
      p.push_back(name);
      if (failed.count(p)) return true;
    }
    return false;
  }

  // A folder the run leaves: one it made gets the source folder's group,
  // bits and times.
  void leave(std::vector<Level>& stack, const fs::path& root) {
    // Done on leaving, as entries made inside a folder change its modification time, and the
    // source's bits might forbid writing into it. The steps run depth first, so by now nothing
    // more is planned inside.
    Level& level = stack.back();
    if (level.made_from) {
      Status s = copy_owner_and_mode(level.fd.get(), level.made_from->perm, level.made_from->gid);
      if (s) s = set_times_from_facts(level.fd.get(), *level.made_from);
      if (!s) out_.lines.push_back(sync_line(sync_joined(root, level.path), sync_why(s.error())));
    }
    stack.pop_back();
  }

  // Brings a side's stack to `folder`; false (with the line added) when a
  // level cannot be entered.
  bool reach(std::vector<Level>& stack, const SyncPath& folder, bool target) {
    while (!starts_with(folder, stack.back().path)) leave(stack, target ? plan_.to_root : plan_.from_root);
    // Going from a/b/c to a/d, the loop above has left c and b, and this one opens d. The root
    // level has an empty path, which starts every folder, so the stack keeps at least that.
    while (stack.back().path.size() < folder.size()) {
      SyncPath next(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(stack.back().path.size() + 1));
      const EntryFacts* expected = nullptr;
      if (target) {
        // Folders made by this run have identities the plan cannot know, so they are looked up
        // separately.
        if (auto it = made_folders_.find(next); it != made_folders_.end()) expected = &it->second;
        else if (auto jt = plan_.to_folders.find(next); jt != plan_.to_folders.end()) expected = &jt->second;
      } else if (auto it = plan_.from_folders.find(next); it != plan_.from_folders.end()) {
        expected = &it->second;
      }
      const fs::path& root = target ? plan_.to_root : plan_.from_root;
      auto opened = expected ? open_child_dir_pinned(stack.back().fd.get(), next.back(), expected->id, true)
                             : Result<PinnedFd>(pinned_changed_error());
      if (!opened) {
        out_.lines.push_back(sync_line(sync_joined(root, next), sync_why(opened.error())));
        (target ? to_failed_ : from_failed_).insert(next);
        return false;
      }
      stack.push_back(Level{next, std::move(*opened), std::nullopt});
    }
    return true;
  }

  void one_step(std::size_t index, const SyncStep& step) {
    const SyncPath parent = parent_of(step.path);
    const std::string& name = step.path.back();
    if (failed_below(to_failed_, parent)) return;
    if (!reach(to_stack_, parent, true)) return;
    const int to_dir = to_stack_.back().fd.get();

    // The source, checked against the plan.
    PinnedFd source_fd;
    std::string link_target;
    if (step.from) {
      if (failed_below(from_failed_, parent)) return;
      if (!reach(from_stack_, parent, false)) return;
      const int from_dir = from_stack_.back().fd.get();
      // Checked before the target is touched, so a vanished or changed source does not cost the
      // entry it was to replace.
      Status checked = [&]() -> Status {
        switch (step.from->kind) {
          case EntryKind::File: {
            auto opened = open_entry_checked(from_dir, name, step.from->id);
            if (!opened) return opened.error();
            // Kept open, so that the bytes copied later come from the file checked here.
            source_fd = std::move(opened->fd);
            return {};
          }
          case EntryKind::Folder: {
            auto opened = open_child_dir_pinned(from_dir, name, step.from->id, false);
            if (!opened) return opened.error();
            return {};
          }
          case EntryKind::Link: {
            auto target = read_link_checked(from_dir, name, step.from->id);
            if (!target) return target.error();
            link_target = std::move(*target);
            return {};
          }
          case EntryKind::Other: break;
        }
        return Error::message("pinned.special");
      }();
      if (!checked) {
        out_.lines.push_back(sync_line(sync_joined(plan_.from_root, step.path), sync_why(checked.error())));
        to_failed_.insert(step.path);
        return;
      }
    }

    // What stands there now goes into the kept folder.
    std::optional<std::string> moved_as;
    if (step.to) {
      Status aside = [&]() -> Status {
        // A folder is moved as a whole, so its content must match the planned inventory exactly; a
        // file added since the plan stops the step.
        if (step.inventory) {
          auto opened = open_child_dir_pinned(to_dir, name, step.to->id, false);
          if (!opened) return opened.error();
          FolderInventory now;
          if (auto why = sync_folder_inventory(opened->get(), UINT32_MAX, plan_.depth_limit, plan_.to_stat.id.dev,
                                               stop_, now))
            return Error::message(*why);
          if (!same_inventory(now, *step.inventory)) return pinned_changed_error();
        }
        std::string kept_name = name_in_kept_folder(index, name);
        auto placed = sync_place_entry(to_dir, name, step.to->id, false, kept_fd_.get(), kept_name);
        if (!placed) return placed.error();
        moved_as = std::move(kept_name);
        return {};
      }();
      if (!aside) {
        out_.lines.push_back(sync_line(sync_joined(plan_.to_root, step.path), sync_why(aside.error())));
        to_failed_.insert(step.path);
        return;
      }
      // A delete ends here: moving the entry aside is the whole deletion, and its content stays in
      // the kept folder.
      if (step.action == SyncAction::Delete) {
        moved_.push_back({step.path, *moved_as, *step.to});
        ++out_.deleted;
        return;
      }
    }

    // The new entry, never over anything.
    std::optional<PinnedFd> made_folder;
    Result<EntryFacts> made = [&]() -> Result<EntryFacts> {
      switch (step.from->kind) {
        case EntryKind::Folder: {
          auto dir = make_private_dir(to_dir, name);
          if (!dir) return dir.error();
          auto facts = stat_pinned_fd(dir->get());
          if (!facts) return facts.error();
          made_folder = std::move(*dir);
          return *facts;
        }
        case EntryKind::File:
          return write_via_temp_in_pinned_dir(to_dir, name, source_fd.get(), *step.from, stop_);
        case EntryKind::Link: return make_link_checked(to_dir, name, link_target);
        case EntryKind::Other: break;
      }
      return Error::message("pinned.special");
    }();
    if (!made) {
      // Takes the move back when the new entry could not be made. If that fails too, the old entry
      // is recorded as moved, so that the undo knows its name in the kept folder.
      if (moved_as) {
        auto back = sync_place_entry(kept_fd_.get(), *moved_as, step.to->id, true, to_dir, name);
        if (!back) {
          moved_.push_back({step.path, *moved_as, *step.to});
          out_.lines.push_back(sync_line(sync_joined(plan_.to_root, step.path), sync_why(back.error())));
        }
      }
      // A copy cut short by a stop is no problem to report; a replace is, even when stopped.
      const bool stopped_copy = stop_.requested() && step.action == SyncAction::Copy && made.error().is_stopped();
      if (!stopped_copy) out_.lines.push_back(sync_line(sync_joined(plan_.to_root, step.path), sync_why(made.error())));
      to_failed_.insert(step.path);
      return;
    }
    created_.push_back({step.path, *made});
    if (moved_as) moved_.push_back({step.path, *moved_as, *step.to});
    if (step.action == SyncAction::Replace) ++out_.replaced; else ++out_.copied;
    // The new folder goes on the stack directly above its parent, which reach() left on top, and
    // carries the source's facts for leave().
    if (made_folder) {
      made_folders_[step.path] = *made;
      to_stack_.push_back(Level{step.path, std::move(*made_folder), *step.from});
    }
  }

  // Compares position by position, which works because both lists come from the same ordered walk.
  static bool same_inventory(const FolderInventory& a, const FolderInventory& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].path != b[i].path || !(a[i].id == b[i].id)) return false;
    return true;
  }

  void finish_kept_folder() {
    const fs::path kept_path = plan_.to_root / kept_->name;
    if (moved_.empty()) {
      (void)remove_pinned_entry(root_copy_.get(), kept_->name, kept_->facts);
      kept_.reset();
      return;
    }
    auto again = pin_root_dir(plan_.to_root);
    std::optional<EntryFacts> root_now;
    if (again)
      if (auto facts = stat_pinned_fd(again->get())) root_now = *facts;
    auto there = stat_in_pinned_dir(root_copy_.get(), kept_->name);
    // The bin is given a path, not a descriptor, so the path must still lead to the pinned root
    // and to this run's kept folder; otherwise the folder stays where it is and is reported.
    if (!root_now || !root_now->id.same_object(plan_.to_stat.id) || !there ||
        !there->id.same_object(kept_->facts.id)) {
      out_.kept = kept_path;
      return;
    }
    auto binned = move_to_bin_if_possible(kept_path);
    if (!binned) {
      out_.kept = kept_path;
      return;
    }
    // Confirms that what left was the pinned folder itself: its name is gone from the root, and
    // the open descriptor shows it moved or without links. in_bin_ is set only then.
    auto still = stat_in_pinned_dir(root_copy_.get(), kept_->name);
    bool moved_away = false;
    if (!still) {
      auto facts = stat_pinned_fd(kept_fd_.get());
      moved_away = folder_moved_away(kept_fd_.get(), root_copy_.get()) || (facts && facts->nlink == 0);
    }
    if (still || !moved_away) {
      out_.lines.push_back(Message("sync.moved_away", {{"path", to_valid_utf8(kept_path.native())}}));
      return;
    }
    in_bin_ = *binned;
  }

  void build_undo() {
    UndoEntry& entry = out_.undo;
    entry.kind = UndoKind::Sync;
    entry.started = undo_start_time();
    if (created_.empty() && moved_.empty()) return;
    UndoItem item;
    item.from = plan_.from_root;
    item.to = plan_.to_root;
    entry.items.push_back(std::move(item));
    SyncUndoRecord record;
    record.root = plan_.to_root;
    record.target_folders = plan_.to_folders;
    record.target_folders[SyncPath{}] = plan_.to_stat;
    for (const auto& [path, facts] : made_folders_) record.target_folders[path] = facts;
    record.kept_folder = kept_;
    record.in_bin = in_bin_;
    record.created = std::move(created_);
    record.moved = std::move(moved_);
    entry.sync = std::move(record);
  }

  const SyncPlan& plan_;
  const StopFlag& stop_;
  const SyncCounter& progress_;
  SyncOutcome out_;
  PinnedFd root_copy_;
  PinnedFd kept_fd_;
  std::optional<SyncUndoRecord::KeptFolder> kept_;
  std::optional<fs::path> in_bin_;
  std::vector<Level> from_stack_, to_stack_;
  std::set<SyncPath> to_failed_, from_failed_;
  std::map<SyncPath, EntryFacts> made_folders_;
  std::vector<SyncUndoRecord::Created> created_;
  std::vector<SyncUndoRecord::Moved> moved_;
};

}  // namespace

// The prefix is one is_sync_own_name knows, so later plans pass the folder over. Time, process
// number and counter keep apart runs that start in the same second.
std::string next_kept_folder_name() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return std::string(".quendral-sync-") + stamp + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(g_kept_counter.fetch_add(1));
}

// The step's index keeps names apart when a/x and b/x land in the same folder, as 4-x and 9-x.
std::string name_in_kept_folder(std::size_t index, std::string_view name) {
  // In bytes, leaving room for the index: a plan has at most 100000 steps, so 5 digits and a dash
  // bring 200 to 206, under the usual limit of 255.
  constexpr std::size_t kMax = 200;
  std::string_view cut = name;
  if (cut.size() > kMax) {
    cut = name.substr(0, kMax);
    if (is_valid_utf8(name)) {
      // Steps back from the cut while it falls on a continuation byte (binary 10xxxxxx). For a
      // three-byte character starting at 199, end moves from 200 to 199 and the character is
      // dropped whole.
      std::size_t end = kMax;
      while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
      cut = name.substr(0, end);
    }
  }
  return std::to_string(index) + "-" + std::string(cut);
}

Result<fs::path> move_to_bin_if_possible(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Error::message("undo.no_trash");
  // The program's one bin: private folders of the user's own, never
  // reached through a link, and on the entry's own disk or not at all.
  auto info = trash_item(path, current_bin_places());
  if (!info) return Error::message("undo.no_trash");
  return *info;
}

// Each call needs a fresh Run, because go() moves its results out.
Result<SyncOutcome> run_sync(const SyncPlan& plan, const StopFlag& stop, const SyncCounter& progress) {
  return Run(plan, stop, progress).go();
}

}  // namespace quendral
