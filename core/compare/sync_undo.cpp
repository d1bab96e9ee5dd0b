/*
 * Takes back a recorded sync in a fixed order: pin the root, bring the kept folder back, remove
 * what the run created, return what it moved aside, then remove the kept folder. Until the kept
 * folder is open, a failure ends the undo with that one problem; afterwards problems are collected
 * and the loops go on to the next entry. Created entries go first because one of them may hold the
 * name a moved entry needs.
 */
#include "core/compare/sync_undo.h"

#include "core/compare/sync_lines.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/fs/bin.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/sync_steps.h"
#include "core/fs/undo_list.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

using RelPath = SyncUndoRecord::RelPath;

constexpr std::string_view kInfoSuffix = ".trashinfo";

class SyncUndo {
 public:
  SyncUndo(const SyncUndoRecord& record, BinGivesBack bin) : r_(record), bin_(bin) {}

  std::vector<Message> run() {
    auto root = pin_root_dir(r_.root);
    if (!root) return fail(r_.root, root.error());
    auto root_facts = stat_pinned_fd(root->get());
    // The empty relative path is the key of the root itself. A different folder now standing at
    // the same path fails the id comparison, so the undo stops before it changes anything.
    auto planned_root = r_.target_folders.find({});
    if (!root_facts || planned_root == r_.target_folders.end() ||
        !root_facts->id.same_object(planned_root->second.id))
      return fail(r_.root, pinned_changed_error());
    root_ = std::move(*root);

    PinnedFd kept;
    if (r_.kept_folder) {
      const fs::path kept_path = r_.root / r_.kept_folder->name;
      if (r_.in_bin) {
        if (bin_ == BinGivesBack::No) return fail(kept_path, Error::message("undo.no_restore"));
        Status back = from_bin(*r_.in_bin);
        if (!back) return fail(kept_path, back.error());
      }
      auto opened = open_child_dir_pinned(root_.get(), r_.kept_folder->name, r_.kept_folder->facts.id, true);
      if (!opened) return fail(kept_path, opened.error());
      kept = std::move(*opened);
    }

    // Folders the run made may have been given the source's read-only bits.
    for (const auto& made : r_.created)
      if (made.facts.kind == EntryKind::Folder && (made.facts.perm & S_IWUSR) == 0) writable(made.path);
    // Reverse order removes contents recorded after their folder before the folder itself: a
    // record of "a", then "a/b", is undone as "a/b", then "a".
    for (auto it = r_.created.rbegin(); it != r_.created.rend(); ++it) {
      auto parent = folder(RelPath(it->path.begin(), it->path.end() - 1));
      // folder() has already recorded the problem, so the entry is only skipped.
      if (!parent) continue;
      Status gone = remove_pinned_entry(parent->get(), it->path.back(), it->facts);
      if (!gone) problem(sync_joined(r_.root, it->path), gone.error());
    }
    for (auto it = r_.moved.rbegin(); it != r_.moved.rend(); ++it) {
      auto parent = folder(RelPath(it->path.begin(), it->path.end() - 1));
      if (!parent) continue;
      Status back = sync_place_entry(kept.get(), it->kept_name, it->facts.id, true, parent->get(), it->path.back());
      if (!back) problem(sync_joined(r_.root, it->path), back.error());
    }
    if (r_.kept_folder) {
      Status gone = remove_pinned_entry(root_.get(), r_.kept_folder->name, r_.kept_folder->facts);
      if (!gone) {
        // The message gives the folder's path rather than the error, so the user can find what is
        // still in it.
        const fs::path kept_path = r_.root / r_.kept_folder->name;
        problems_.push_back(Message("sync.left_in", {{"path", kept_path.string()}}));
      }
    }
    return std::move(problems_);
  }

 private:
  std::vector<Message> fail(const fs::path& path, const Error& error) {
    problem(path, error);
    return std::move(problems_);
  }
  void problem(const fs::path& path, const Error& error) { problems_.push_back(undo_problem(path, sync_why(error))); }

  // A target folder opened from the root down, each level still the folder
  // the run recorded.
  std::optional<PinnedFd> folder(const RelPath& path) {
    // The walk owns a duplicate, because moving the next level into `at` would otherwise give up
    // root_. An empty path returns this duplicate of the root.
    PinnedFd at(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 3));
    RelPath walked;
    for (const std::string& name : path) {
      // The lookup key grows with the walk: "a/b" is checked as "a", then as "a/b".
      walked.push_back(name);
      auto known = r_.target_folders.find(walked);
      auto next = known == r_.target_folders.end()
                      ? Result<PinnedFd>(pinned_changed_error())
                      : open_child_dir_pinned(at.get(), name, known->second.id, true);
      if (!next) {
        problem(sync_joined(r_.root, walked), next.error());
        return std::nullopt;
      }
      at = std::move(*next);
    }
    return at;
  }

  void writable(const RelPath& path) {
    auto dir = folder(path);
    if (!dir) return;
    struct stat st {};
    // Removing entries from a folder needs write and search permission on it; 0555 becomes 0755
    // here.
    if (::fstat(dir->get(), &st) == 0) ::fchmod(dir->get(), (st.st_mode & 07777) | S_IWUSR | S_IXUSR);
  }

  // The kept folder back from the bin under its old name in the root.
  Status from_bin(const fs::path& info) {
    BinEntry entry;
    entry.info_path = info;
    std::string stored = info.filename().native();
    if (stored.size() > kInfoSuffix.size()) stored.resize(stored.size() - kInfoSuffix.size());
    // The bin keeps its info files and contents in sibling folders: "info/x.trashinfo" leads to
    // "files/x". The suffix is cut by length alone, so `info` must end in it.
    entry.files_path = info.parent_path().parent_path() / "files" / stored;
    entry.former_folder = r_.root;
    entry.former_name = r_.kept_folder->name;
    return restore_bin_entry(entry);
  }

  const SyncUndoRecord& r_;
  const BinGivesBack bin_;
  PinnedFd root_;
  // run() and fail() move this list out, so one object serves one run.
  std::vector<Message> problems_;
};

}  // namespace

std::vector<Message> undo_sync(const SyncUndoRecord& record, BinGivesBack bin) { return SyncUndo(record, bin).run(); }

}  // namespace quendral
