/*
 * Keeps the bounded list of undo entries, checks whether an entry can still be taken back, and
 * puts entries and problems into words. Before an undo, check_undo_source_unchanged compares an
 * item's `to` with its recorded state and check_undo_target_free looks at its `from`; both report
 * through undo_problem_key, and undo_problem_reason can take the reason out again. The `from`
 * paths of a replace entry name backup copies on the disk, so such an entry has to go through
 * drop_replace_undo_backups before it is discarded, as push_undo_entry does with the oldest one.
 */
#include "core/fs/undo_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/platform/parallel_slices.h"
#include "core/base/utf8.h"
#include "core/fs/copy_engine.h"
#include "core/fs/path_facts.h"
#include "core/fs/replace_backups.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool lstat_ok(const fs::path& p, struct stat* st) { return ::lstat(p.c_str(), st) == 0; }

// Two valid times must match to the nanosecond, two invalid ones count as equal, and one of each
// counts as a change. A missing state equals nothing, not even another missing one.
bool states_equal(const PathState& recorded, const PathState& now) {
  if (recorded.missing() || now.missing()) return false;
  if (recorded.size != now.size || recorded.count != now.count) return false;
  bool rv = recorded.mtime_nsec >= 0;
  bool nv = now.mtime_nsec >= 0;
  if (!rv && !nv) return true;
  return rv && nv && recorded.mtime_sec == now.mtime_sec && recorded.mtime_nsec == now.mtime_nsec;
}

std::string quoted(const fs::path& p) { return "\"" + undo_file_name_text(p) + "\""; }

std::string dir_name_of(const fs::path& p) {
  fs::path parent = p.parent_path();
  if (parent.empty()) return {};
  return undo_file_name_text(parent);
}

// Moves and renames: an item stayed in its folder when both paths have the
// same folder, or neither has one.
bool stayed(const UndoItem& item) {
  // The folders are compared as written, without asking the disk: `a/x` and `./a/y` count as lying
  // in different folders.
  fs::path a = item.from.parent_path();
  fs::path b = item.to.parent_path();
  return a == b;
}

// The "what" of a description: the one item's quoted name, or the count.
MessageArg what_of(const UndoEntry& e, bool use_to) {
  if (e.items.size() == 1) return {"what", quoted(use_to ? e.items[0].to : e.items[0].from)};
  return message_arg("what", Message::plural("items", e.items.size()));
}

}  // namespace

void push_undo_entry(std::deque<UndoEntry>& list, UndoEntry entry) {
  if (entry.items.empty() && entry.extra_folders.empty()) return;
  list.push_back(std::move(entry));
  while (list.size() > kUndoListMax) {
    // The backups go first, because their paths are read from the entry that pop_front destroys.
    drop_replace_undo_backups(list.front());
    list.pop_front();
  }
}

Message undo_problem(const fs::path& path, Message reason) {
  return Message("undo.problem", {{"path", to_valid_utf8(path.native())}, message_arg("why", std::move(reason))});
}

Message undo_problem_key(const fs::path& path, std::string_view key) {
  return undo_problem(path, Message(std::string(key)));
}

Message undo_problem_kept(const fs::path& path, Message reason, const fs::path& copy) {
  return Message("undo.problem_kept", {{"path", to_valid_utf8(path.native())},
                                       message_arg("why", std::move(reason)),
                                       {"copy", to_valid_utf8(copy.native())}});
}

// The answer refers into `problem` or is `problem` itself, so it must not be used after that
// message is gone. A problem without a nested "why" message comes back whole.
const Message& undo_problem_reason(const Message& problem) {
  if (problem.key != "undo.problem" && problem.key != "undo.problem_kept") return problem;
  for (const MessageArg& a : problem.args)
    if (a.name == "why" && a.message) return *a.message;
  return problem;
}

std::string undo_file_name_text(const fs::path& path) {
  fs::path name = path.filename();
  // A path that ends in a slash has an empty last component, so `/a/b/` is shown in full, as is
  // `/`.
  if (name.empty() || name == "." || name == "..") return to_valid_utf8(path.native());
  return to_valid_utf8(name.native());
}

std::optional<Message> check_undo_source_unchanged(UndoKind kind, const UndoItem& item) {
  // Must name the same kinds as record_undo_item, since a whole-tree state never matches that of
  // the folder alone.
  bool whole = kind == UndoKind::Copy || kind == UndoKind::Pack || kind == UndoKind::Extract;
  PathState now = path_state(item.to, whole);
  if (now.missing()) return undo_problem_key(item.to, "undo.gone");
  // An item recorded without a state can't be confirmed, so it falls through to "undo.changed".
  if (item.state && states_equal(*item.state, now)) return std::nullopt;
  return undo_problem_key(item.to, "undo.changed");
}

std::optional<Message> check_place_free(const fs::path& path) {
  struct stat st {};
  // The link itself is looked at, so a link whose target is gone still takes the place.
  if (lstat_ok(path, &st)) return undo_problem_key(path, "undo.taken");
  return std::nullopt;
}

bool check_undo_target_free(const std::vector<fs::path>& vacated, std::vector<Message>& problems,
                            const UndoItem& item) {
  // Tested before the place is looked at: when both names lead to one file, the item would
  // otherwise be refused because of itself.
  if (same_file(item.from, item.to)) return true;
  if (!check_place_free(item.from)) return true;
  for (const fs::path& v : vacated) {
    // Whole paths are compared, component by component: vacating `/a` does not free `/a/b`, while
    // a doubled slash inside a path makes no difference.
    if (std::equal(v.begin(), v.end(), item.from.begin(), item.from.end())) return true;
  }
  problems.push_back(undo_problem_key(item.from, "undo.taken"));
  return false;
}

Message describe_undo_entry(const UndoEntry& e) {
  if (e.items.empty()) return Message::as_is({});
  const UndoItem& first = e.items.front();
  // The first item's target folder stands for the whole entry in the texts that name one.
  const std::string dir = dir_name_of(first.to);
  switch (e.kind) {
    case UndoKind::Copy:
      return Message("undo.what.copy", {what_of(e, false), {"dir", dir}});
    case UndoKind::Move:
    case UndoKind::Rename: {
      // The paths decide the wording here, not the kind: a move whose items all kept their folders
      // reads as a rename, and a single item that left its folder makes it a move.
      bool all_stayed = true;
      for (const UndoItem& it : e.items) all_stayed = all_stayed && stayed(it);
      if (!all_stayed) return Message("undo.what.move", {what_of(e, false), {"dir", dir}});
      if (e.items.size() == 1)
        return Message("undo.what.rename_one",
                  {{"from", undo_file_name_text(first.from)}, {"to", undo_file_name_text(first.to)}});
      return Message("undo.what.rename", {message_arg("what", Message::plural("items", e.items.size()))});
    }
    case UndoKind::Mkdir: return Message("undo.what.mkdir", {{"what", quoted(first.from)}});
    case UndoKind::Trash: return Message("undo.what.trash", {what_of(e, false)});
    case UndoKind::Pack: return Message("undo.what.pack", {{"what", quoted(first.to)}});
    case UndoKind::Extract:
      return Message("undo.what.extract", {what_of(e, false), {"dir", dir}});
    // The `from` of a replace item is its backup copy, so the name to show comes from `to`.
    case UndoKind::Replace: return Message("undo.what.replace", {what_of(e, true)});
    case UndoKind::Attrs: return Message("undo.what.attrs", {what_of(e, true)});
    case UndoKind::Sync:
      return Message("undo.what.sync", {{"dir", undo_file_name_text(first.to)}, {"from", undo_file_name_text(first.from)}});
  }
  return Message::as_is({});
}

std::vector<fs::path> undo_entry_paths(const UndoEntry& e) {
  std::vector<fs::path> out;
  for (const UndoItem& it : e.items) {
    if (e.kind != UndoKind::Replace) out.push_back(it.from);
    if (e.kind != UndoKind::Trash) out.push_back(it.to);
  }
  if (e.kind == UndoKind::Sync && e.sync) {
    // The folders below the target root that the run put entries in or
    // took them from, each once, and the folders it made or moved aside.
    std::set<fs::path> folders;
    // For the path a, b, c the loop reaches root/a/b, and c is added only when it is a folder
    // itself. An entry directly in the root comes out as the root, which is left out.
    auto add = [&](const SyncUndoRecord::RelPath& rel, const EntryFacts& facts) {
      fs::path p = e.sync->root;
      // Written as i + 1 < size() so that the empty path runs no step; size() - 1 would wrap round
      // there.
      for (std::size_t i = 0; i + 1 < rel.size(); ++i) p /= rel[i];
      if (!rel.empty() && facts.kind == EntryKind::Folder) p /= rel.back();
      if (p != e.sync->root) folders.insert(std::move(p));
    };
    for (const SyncUndoRecord::Created& c : e.sync->created) add(c.path, c.facts);
    for (const SyncUndoRecord::Moved& m : e.sync->moved) add(m.path, m.facts);
    out.insert(out.end(), folders.begin(), folders.end());
  }
  return out;
}

// Works from the inside out, copies, then shelves, then backup folders, because rmdir removes a
// folder only when it is empty.
void drop_replace_undo_backups(const UndoEntry& e, const std::vector<fs::path>& kept) {
  if (e.kind != UndoKind::Replace) return;
  // An apply keeps its copies on a few shelves of its backup folder. The
  // shelves are emptied side by side, each by one thread, every copy by its
  // name in the open shelf: removals in one folder wait on one another in
  // the system. Then each shelf goes, and each backup folder is let go
  // once, after its last copy.
  // Grouped by the text of their folder's path: no path is taken apart
  // per copy.
  struct Copy {
    // Both pointers lead into the path text held by the entry's items, so the entry must stay
    // unchanged until the copies are removed.
    const char* path;
    const char* name;  // in its shelf
  };
  std::unordered_set<std::string_view> stays;
  for (const fs::path& copy : kept) stays.insert(copy.native());
  std::vector<std::pair<fs::path, std::vector<Copy>>> shelves;
  // Holds positions in `shelves`, not pointers, since the vector moves its elements as it grows.
  // The keys are views of the items' own text and are not affected by that.
  std::unordered_map<std::string_view, std::size_t> shelf_of;
  for (const UndoItem& it : e.items) {
    const std::string& text = it.from.native();
    // The match is by exact text, so a path in `kept` must be spelled just as the item's `from`.
    if (stays.contains(text)) continue;
    const std::size_t slash = text.rfind('/');
    // `/b/s/f` gives folder `/b/s` and name `f`; `/f` keeps its slash and gives `/`; a bare `f`
    // gives an empty folder.
    const std::string_view folder =
        slash == std::string::npos ? std::string_view() : std::string_view(text).substr(0, slash == 0 ? 1 : slash);
    const char* name = text.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    auto [at, added] = shelf_of.emplace(folder, shelves.size());
    if (added) shelves.emplace_back(fs::path(std::string(folder)), std::vector<Copy>{});
    shelves[at->second].second.push_back(Copy{text.c_str(), name});
  }
  for_each_slice(shelves.size(), 1, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const auto& [shelf, copies] = shelves[k];
      // With no folder in the path, or one that can't be opened, fd stays -1 and each copy is
      // removed by its full path instead.
      const int fd = shelf.empty() ? -1 : ::open(shelf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      for (const Copy& copy : copies) {
        if (fd >= 0)
          ::unlinkat(fd, copy.name, 0);
        else
          ::unlink(copy.path);
      }
      if (fd >= 0) ::close(fd);
    }
  });
  // A copy lies on a shelf of its backup folder, or, kept by an older
  // apply, in the backup folder itself.
  const auto backup_folder_of = [](const fs::path& shelf) {
    // The parent's name decides: if it is a program work name, the parent is the backup folder and
    // this is one of its shelves; otherwise this folder is taken as the backup folder.
    fs::path folder = shelf.parent_path();
    return is_program_work_name(folder.filename().native()) ? folder : shelf;
  };
  std::vector<fs::path> folders;
  for (const auto& [shelf, copies] : shelves) {
    if (shelf.empty()) continue;
    // When both are the same folder there is no shelf to remove, and the folder has to wait for
    // its `.lock` file to go further down.
    fs::path folder = backup_folder_of(shelf);
    // Only an empty shelf goes.
    if (folder != shelf) ::rmdir(shelf.c_str());
    folders.push_back(std::move(folder));
  }
  // Several shelves lead to the same backup folder, and unique drops only neighbours, so the list
  // is sorted first.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  // A folder that still holds a copy stays as it is, its lock held.
  std::vector<fs::path> held;
  for (const fs::path& copy : kept)
    if (copy.has_parent_path()) held.push_back(backup_folder_of(copy.parent_path()));
  // binary_search below needs this order.
  std::sort(held.begin(), held.end());
  for (const fs::path& folder : folders) {
    if (std::binary_search(held.begin(), held.end(), folder)) continue;
    // The `.lock` file has to go before rmdir, which would fail while it is there.
    release_replace_backup(folder);
    ::unlink((folder / ".lock").c_str());
    ::rmdir(folder.c_str());
  }
}

// The process id keeps two running processes apart, and the same index gives the same name again
// within one process, which is how batch_rename_temp_names finds the files.
std::string rename_temp_name(std::size_t index) {
  return ".quendral-rename-" + std::to_string(::getpid()) + "-" + std::to_string(index);
}

void batch_rename_temp_names(std::size_t n, const fs::path& folder, const std::vector<RenameStep>& steps) {
  // Position i stands for both the temporary name and the step, so `steps` must keep the order in
  // which the temporary names were given out. An `n` larger than the list stops at its end.
  for (std::size_t i = 0; i < n && i < steps.size(); ++i) {
    fs::path temp = folder / rename_temp_name(i);
    fs::path back = folder / steps[i].current;
    (void)rename_no_replace(temp, back);
  }
}

}  // namespace quendral
