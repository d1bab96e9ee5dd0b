#include "app/shell/undo_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/shell/replace_undo.h"
#include "core/compare/sync_undo.h"
#include "core/platform/platform_facts.h"
#include "core/fs/copy_engine.h"
#include "core/fs/temp_registry.h"
#include "core/base/final_event.h"
#include "core/base/unexpected_error.h"
#include "core/base/stop.h"
#include "core/fs/bin.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/path_facts.h"
#include "core/fs/undo_list.h"
#include "core/base/error.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool lstat_ok(const fs::path& p, struct stat* st) { return ::lstat(p.c_str(), st) == 0; }

class Undo {
 public:
  explicit Undo(UndoEntry& entry) : entry_(entry) {}

  void run(FinalEvent<FileOpEvent>& out) {
    out_ = &out;
    if (entry_.kind == UndoKind::Sync && entry_.sync) {
      problems_ = undo_sync(*entry_.sync, flatpak_app_id() ? BinGivesBack::No : BinGivesBack::Yes);
      finish();
      return;
    }
    if (entry_.kind == UndoKind::Rename) {
      rename_undo();
      finish();
      return;
    }
    by_items_ = true;
    for (auto it = entry_.items.rbegin(); it != entry_.items.rend(); ++it) {
      // One that nobody waits for any more (the program quit and let it
      // go) ends here.
      if (out_->receiver_gone()) return;
      // Giving back from the bin stops between items; what is still in the
      // bin stays on the undo list.
      if (entry_.kind == UndoKind::Trash && stop_requested()) {
        keep_rest(entry_.items.size() - handled_);
        break;
      }
      out_->send(FileOpProgress{handled_});
      one_item(*it);
      ++handled_;
    }
    by_items_ = false;
    if (!rest_) end_steps();
    finish();
  }

  // What to report when an exception ended the run: the error, on the item
  // the undo was at when it went through them one by one; those not taken
  // back yet, that one among them, stay on the undo list for another try
  // (each is checked again before it is touched). An undo of one piece (a
  // rename, a sync) says the error alone.
  UndoDone ended_by(Error error) {
    const std::size_t left = entry_.items.size() - handled_;
    if (by_items_ && left > 0) {
      const UndoItem& at = entry_.items[left - 1];
      problems_.push_back(undo_problem(at.to.empty() ? at.from : at.to, error_message(std::move(error))));
      keep_rest(left);
    } else {
      problems_.push_back(error_message(std::move(error)));
    }
    UndoDone done = result();
    // Not a stop: the problems say why the rest is still there.
    done.stop_text.reset();
    return done;
  }

 private:
  // The first `count` items, not taken back yet, as an entry of their own.
  void keep_rest(std::size_t count) {
    UndoEntry rest = entry_;
    rest.items.resize(count);
    rest_ = std::move(rest);
    // Those it went through but left as they were are not counted.
    stopped_after_ = undone_;
  }

  void problem(std::optional<Message> text) {
    if (text) problems_.push_back(std::move(*text));
  }

  void one_item(const UndoItem& item) {
    switch (entry_.kind) {
      case UndoKind::Copy:
      case UndoKind::Pack:
      case UndoKind::Extract: {
        if (auto p = check_undo_source_unchanged(entry_.kind, item)) return problem(p);
        Status s = move_to_trash(item.to, std::nullopt);
        if (!s) return problems_.push_back(undo_problem(item.to, error_message(s.error())));
        ++undone_;
        return;
      }
      case UndoKind::Move:
      case UndoKind::Rename: {
        if (auto p = check_undo_source_unchanged(UndoKind::Move, item)) return problem(p);
        if (!same_file(item.from, item.to)) {
          if (auto p = check_place_free(item.from)) return problem(p);
        }
        MoveLog log;
        auto moved = move_item(item.to, item.from, std::nullopt, log);
        if (!moved) return problems_.push_back(undo_problem(item.to, error_message(moved.error())));
        restored_.push_back(item.from);
        ++undone_;
        return;
      }
      case UndoKind::Mkdir: {
        struct stat st {};
        if (!lstat_ok(item.to, &st)) return problems_.push_back(undo_problem_key(item.to, "undo.gone"));
        if (::rmdir(item.to.c_str()) != 0) {
          int err = errno;
          if (err == ENOTEMPTY || err == EEXIST || err == ENOTDIR)
            return problems_.push_back(undo_problem_key(item.to, "undo.not_empty"));
          return problems_.push_back(undo_problem(item.to, error_message(Error::os(err))));
        }
        ++undone_;
        return;
      }
      case UndoKind::Trash: {
        if (auto p = check_place_free(item.from)) return problem(p);
        if (!bin_) bin_.emplace(current_bin_places());
        Status s = bin_->restore(item.from, entry_.started);
        if (!s) return problems_.push_back(undo_problem(item.from, error_message(s.error())));
        restored_.push_back(item.from);
        ++undone_;
        return;
      }
      case UndoKind::Attrs: return attrs_undo(item);
      case UndoKind::Replace: {
        ReplaceItemUndone done = undo_replace_item(item);
        if (done.copy_kept) kept_copies_.push_back(item.from);
        if (done.problem) return problem(std::move(done.problem));
        ++undone_;
        return;
      }
      case UndoKind::Sync:
        // Not taken back here: the item is left as it is.
        return problems_.push_back(undo_problem_key(item.to, "undo.changed"));
    }
  }

  void attrs_undo(const UndoItem& item) {
    if (!item.pinned || !item.attrs) return problems_.push_back(undo_problem_key(item.to, "undo.gone"));
    auto start = repin_parent_dir(item.to, item.pinned->dir_dev, item.pinned->dir_ino);
    if (!start) return problems_.push_back(undo_problem(item.to, error_message(start.error())));
    auto facts = stat_in_pinned_dir(start->dir.fd(), start->name);
    if (!facts) return problems_.push_back(undo_problem(item.to, error_message(facts.error())));
    if (!(facts->id == item.pinned->entry))
      return problems_.push_back(undo_problem_key(item.to, "pinned.changed"));
    const UndoAttrRecord& rec = *item.attrs;
    EntryTimes current{facts->atime, facts->mtime};
    EntryTimes wanted = current;
    std::uint32_t perm = facts->perm;
    if (!(rec.before.mtime == rec.after.mtime)) wanted.mtime = rec.before.mtime;
    if (!(rec.before.atime == rec.after.atime)) wanted.atime = rec.before.atime;
    if (rec.before.perm != rec.after.perm) perm = rec.before.perm;
    auto done = apply_attrs_to_entry(start->dir, start->name, facts->id, current, wanted, perm);
    if (!done) return problems_.push_back(undo_problem(item.to, error_message(done.error())));
    ++undone_;
  }

  void rename_undo() {
    std::vector<const UndoItem*> kept;
    for (const UndoItem& item : entry_.items) {
      if (auto p = check_undo_source_unchanged(UndoKind::Rename, item)) {
        problems_.push_back(std::move(*p));
      } else {
        kept.push_back(&item);
      }
    }
    // Drop every item whose former name is taken, again and again while a
    // drop takes away a name that was to come free.
    bool dropped = true;
    while (dropped && !kept.empty()) {
      dropped = false;
      std::vector<fs::path> vacated;
      for (const UndoItem* it : kept) vacated.push_back(it->to);
      std::vector<const UndoItem*> still;
      for (const UndoItem* it : kept) {
        if (check_undo_target_free(vacated, problems_, *it)) {
          still.push_back(it);
        } else {
          dropped = true;
        }
      }
      kept = std::move(still);
    }
    undone_ = kept.size();
    if (kept.empty()) return;
    fs::path folder = kept.front()->to.parent_path();
    if (folder.empty()) {
      undone_ = 0;
      return;
    }
    std::vector<RenameStep> steps;
    for (const UndoItem* it : kept) {
      RenameStep step{undo_file_name_text(it->to), undo_file_name_text(it->from)};
      if (step.current != step.former) steps.push_back(std::move(step));
    }
    for (const RenameStep& step : steps) {
      fs::path former = folder / step.former;
      if (!stands(former)) continue;
      bool comes_free = false;
      for (const RenameStep& other : steps) comes_free = comes_free || other.current == step.former;
      if (comes_free || same_file(former, folder / step.current)) continue;
      problems_.push_back(undo_problem_key(step.current + " -> " + step.former, "rename.conflict_taken"));
      undone_ = 0;
      return;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      Status s = rename_no_replace(folder / steps[i].current, folder / rename_temp_name(i));
      if (!s) {
        batch_rename_temp_names(i, folder, steps);
        problems_.push_back(undo_problem(steps[i].current, error_message(s.error())));
        undone_ = 0;
        return;
      }
    }
    for (std::size_t k = 0; k < steps.size(); ++k) {
      Status s = rename_no_replace(folder / rename_temp_name(k), folder / steps[k].former);
      if (!s) {
        for (std::size_t j = 0; j < k; ++j) (void)rename_no_replace(folder / steps[j].former, folder / rename_temp_name(j));
        batch_rename_temp_names(steps.size(), folder, steps);
        problems_.push_back(undo_problem(steps[k].current + " -> " + steps[k].former, error_message(s.error())));
        undone_ = 0;
        return;
      }
    }
    for (const UndoItem& item : entry_.items) {
      if (stands(item.from) && (!stands(item.to) || same_file(item.from, item.to))) restored_.push_back(item.from);
    }
  }

  void end_steps() {
    drop_replace_undo_backups(entry_, kept_copies_);
    for (auto it = entry_.extra_folders.rbegin(); it != entry_.extra_folders.rend(); ++it) ::rmdir(it->c_str());
  }

  void finish() { out_->finish(result()); }

  UndoDone result() {
    UndoDone done;
    done.what = describe_undo_entry(entry_);
    done.left = std::move(problems_);
    done.restored = std::move(restored_);
    done.touched = undo_entry_paths(entry_);
    if (rest_) {
      done.stop_text = Message("undo.stopped_rest", {{"n", std::to_string(stopped_after_)},
                                                     {"all", std::to_string(entry_.items.size())}});
      done.rest = std::move(rest_);
    }
    return done;
  }

  UndoEntry& entry_;
  FinalEvent<FileOpEvent>* out_ = nullptr;
  std::vector<Message> problems_;
  std::vector<fs::path> restored_;
  std::vector<fs::path> kept_copies_;  // the backups of replaced files left as they are
  std::optional<BinRestorer> bin_;  // the bin, read at the first item that goes back
  std::uint64_t undone_ = 0;
  std::optional<UndoEntry> rest_;   // what a stop left to take back
  std::uint64_t stopped_after_ = 0;  // how many a stop found taken back
  bool by_items_ = false;     // going through the items one by one
  std::size_t handled_ = 0;   // of them, from the last one back
};

}  // namespace

Result<PinnedStart> repin_parent_dir(const fs::path& path, std::uint64_t dev, std::uint64_t ino) {
  fs::path name = path.filename();
  std::string name_text = name.native();
  if (name_text.empty() || name_text == "." || name_text == "..")
    return Error::io(IoKind::InvalidInput, path.native());
  if (name_text.find('\0') != std::string::npos) return Error::io(IoKind::InvalidInput, path.native());
  fs::path parent = path.parent_path();
  if (parent.empty()) parent = ".";
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Error::os(errno, parent.native());
  auto dir = PinnedDir::adopt(PinnedFd(fd));
  if (!dir) return dir.error();
  if (dir->dev() != dev || dir->ino() != ino) return pinned_changed_error();
  return PinnedStart{*dir, name_text};
}

void undo_job(UndoEntry entry, Sender<FileOpEvent> sender, std::optional<StopFlag> stop) {
  StopFlagScope scope(std::move(stop));
  // A move back across file systems copies through temporary items.
  TempFolderRecording recording(register_temp_folder);
  Message what = describe_undo_entry(entry);
  std::vector<fs::path> touched = undo_entry_paths(entry);
  Undo undo(entry);
  run_job<FileOpEvent>(
      std::move(sender),
      // A run that ends without its result (nobody waits for it any more)
      // says nothing was sure to be undone.
      [what, touched] {
        UndoDone done;
        done.what = what;
        done.touched = touched;
        done.left.push_back(error_message(unexpected_error(nullptr)));
        return FileOpEvent{std::move(done)};
      },
      [&](Error error) { return FileOpEvent{undo.ended_by(std::move(error))}; },
      [&](FinalEvent<FileOpEvent>& out) { undo.run(out); });
}


}  // namespace quendral
