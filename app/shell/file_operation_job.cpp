#include "app/shell/file_operation_job.h"

#include "core/fs/operation_texts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "app/shell/archive_job_routes.h"
#include "core/base/final_event.h"
#include "core/base/unexpected_error.h"
#include "core/checksums/progress.h"
#include "core/fs/bin.h"
#include "core/fs/copied_files.h"
#include "core/fs/copy_engine.h"
#include "core/fs/copy_members.h"
#include "core/fs/item_operations.h"
#include "core/fs/move_members.h"
#include "core/fs/path_facts.h"
#include "core/places/place_registry.h"
#include "core/platform/platform_facts.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The per-item routes. Each ends in nothing or the item's error and records
// what it did in the entry.
class Routes {
 public:
  Routes(FileOpJob& job, UndoEntry& entry, MembersLeftOut& left_out, std::optional<fs::path>& cut_short)
      : job_(job), entry_(entry), left_out_(left_out), cut_short_(cut_short) {}

  Status run(const fs::path& item) {
    switch (job_.kind) {
      case FileOpKind::Copy: return copy(item);
      case FileOpKind::Move: return move(item);
      case FileOpKind::Trash: return trash(item);
      case FileOpKind::Delete: return delete_item(item, job_.password);
      case FileOpKind::Create: return create(item);
      case FileOpKind::Extract: return extract_route(item, job_.dest, job_.password, entry_, left_out_);
      case FileOpKind::Pack:
      case FileOpKind::PackEncrypted:
        break;
    }
    return Error::io(IoKind::InvalidInput, Message("fileops.not_an_item_operation"));
  }

 private:
  Status copy(const fs::path& item) {
    // Where the copy should land, for the undo record only.
    fs::path expected = job_.dest;
    if (auto name = last_name(item); name && is_folder(job_.dest) && !same_file(item, job_.dest))
      expected = job_.dest / *name;
    const bool stood = stands(expected);
    auto copied = copy_item(item, job_.dest, job_.password, false);
    if (copied) {
      // A merge into what was there before is never undone.
      if (!stood && stands(*copied)) record_undo_item(entry_, item, *copied);
      return {};
    }
    // A copy cut short by the stop stays as far as it came, and can still
    // be taken back.
    if (!stood && stop_requested() && stands(expected)) {
      record_undo_item(entry_, item, expected);
      cut_short_ = expected;
    }
    return std::move(copied).error();
  }

  Status move(const fs::path& item) {
    const bool readable = stands(item);
    MoveLog log;
    auto moved = move_item(item, job_.dest, job_.password, log);
    if (moved) {
      if (readable && stands(*moved)) record_undo_item(entry_, item, *moved);
      return {};
    }
    for (const auto& [from, to] : log.moved) record_undo_item(entry_, from, to);
    entry_.extra_folders.insert(entry_.extra_folders.end(), log.made_folders.begin(), log.made_folders.end());
    // A move to another disk cut short by the stop leaves what it moved so
    // far at the target: the user hears where the item now lies in two.
    if (stop_requested() && !log.moved.empty()) {
      fs::path expected = job_.dest;
      if (auto name = last_name(item); name && is_folder(job_.dest)) expected = job_.dest / *name;
      cut_short_ = expected;
    }
    return std::move(moved).error();
  }

 public:
  // Copies the `count` items from `first` on, members of one archive, out
  // together; each answer is taken as `copy` takes its own. The progress
  // names the first item while the pass runs and the last one reached once
  // the answers are in. Adds to `copied` the items copied; true when a stop
  // ended the copy. The items' paths pass on into the undo record and the
  // failures: the job reads no item before `first + count` again, and
  // `next` follows them (the first item whose answer is not taken yet).
  bool copy_together(std::size_t first, std::size_t count, FinalEvent<FileOpEvent>& events,
                     std::vector<FileOpFailure>& failures, std::uint64_t& copied, std::uint64_t& next) {
    events.send(FileOpProgress{first});
    // Each target was free when aimed at: what stands there after the copy
    // is its own.
    std::vector<fs::path> targets;
    std::vector<std::optional<MadeFile>> made;
    auto answers = copy_members_together(job_.items, first, count, job_.dest, job_.password, targets, made);
    entry_.items.reserve(entry_.items.size() + count);
    std::optional<std::size_t> reached;
    bool stopped = false;
    // What a stop left standing at a target is the copy's own, for the undo.
    auto keep_left = [&](std::size_t k) {
      if (stop_requested() && k < targets.size() && !targets[k].empty() && stands(targets[k])) {
        record_undo_item(entry_, job_.items[first + k], targets[k]);
        cut_short_ = targets[k];
      }
    };
    for (std::size_t k = 0; k < count; ++k) {
      next = first + k;
      if (k >= answers.size() || !answers[k]) {
        keep_left(k);
        stopped = true;  // not reached
        continue;
      }
      reached = k;
      Result<fs::path>& answer = *answers[k];
      if (answer) {
        // A file the copy made is recorded as it was closed; anything else
        // as it stands now (what is not there, a copy someone removed at
        // once, is not recorded).
        if (k < made.size() && made[k])
          entry_.items.push_back(UndoItem{.state = PathState{made[k]->size, 1, made[k]->mtime_sec, made[k]->mtime_nsec},
                                          .from = std::move(job_.items[first + k]),
                                          .to = std::move(*answer)});
        else
          record_undo_item(entry_, job_.items[first + k], *answer);
        ++copied;
        continue;
      }
      keep_left(k);
      Error error = std::move(answer).error();
      if (error.is_stopped()) {
        stopped = true;
        continue;
      }
      failures.push_back(FileOpFailure{std::move(job_.items[first + k]), std::move(error)});
      if (stop_requested()) stopped = true;
    }
    next = first + count;
    if (reached && *reached > 0) events.send(FileOpProgress{first + *reached});
    return stopped;
  }

 private:
  Status trash(const fs::path& item) {
    const bool readable = stands(item);
    if (auto s = move_to_trash(item, job_.password); !s) return s;
    // Inside a sandbox the host's bin took it, out of reach of an undo.
    if (readable && !flatpak_app_id()) record_undo_item(entry_, item, fs::path());
    return {};
  }

  Status create(const fs::path& item) {
    const std::vector<fs::path> made = missing_folders_for(item);
    if (auto s = create_folder_item(item, job_.password); !s) return s;
    if (is_folder(item))
      for (auto it = made.rbegin(); it != made.rend(); ++it) record_undo_item(entry_, *it, *it);
    return {};
  }

  FileOpJob& job_;
  UndoEntry& entry_;
  MembersLeftOut& left_out_;
  std::optional<fs::path>& cut_short_;
};

// Several items copied or moved to a name that nothing holds, in a folder
// that stands, go into a new folder of that name: never the first item
// under that name and the others refused because it is taken. Gives the
// folder made on the disk, or none when the items go where they were aimed
// (or into a folder entry made in an archive, which an undo leaves as it
// leaves what is copied in); an error when the folder could not be made.
Result<std::optional<fs::path>> folder_for_several(const FileOpJob& job) {
  if (job.kind != FileOpKind::Copy && job.kind != FileOpKind::Move) return std::optional<fs::path>();
  if (job.items.size() < 2 || !last_name(job.dest) || stands(job.dest)) return std::optional<fs::path>();
  const fs::path folder = job.dest.parent_path();
  if (folder.empty()) return std::optional<fs::path>();
  const bool on_disk = is_folder(folder);
  if (!on_disk) {
    // Inside an archive, unless it holds that name already.
    auto inside = split_at_archive(job.dest);
    if (!inside || inside->path.member.empty()) return std::optional<fs::path>();
  }
  Status made = create_folder_item(job.dest, job.password);
  if (!made && (on_disk || io_kind_of(made.error()) != IoKind::AlreadyExists)) return std::move(made).error();
  return on_disk ? std::optional<fs::path>(job.dest) : std::optional<fs::path>();
}

// The folder made for the items goes with them when they are taken back;
// one that none of them reached goes at once.
void settle_folder_for_several(const std::optional<fs::path>& made, UndoEntry& entry) {
  if (made && ::rmdir(made->c_str()) != 0) entry.extra_folders.push_back(*made);
}

}  // namespace

void file_operation_job(FileOpJob job) {
  FileOpDone done;
  done.entry.kind = undo_kind_for(job.kind);
  done.entry.started = undo_start_time();
  Sender<FileOpEvent> sender = std::move(job.sender);
  // What an exception that ends the work needs: the first item whose
  // outcome `done` does not hold yet, and the folder made for the items.
  std::uint64_t next = 0;
  std::optional<fs::path> made_folder;
  // The items from `next` on were never done: each fails for the error, a
  // pack (one archive) as a whole; what was done stays in the undo entry.
  auto ended_by = [&](Error error) {
    if (is_pack(job.kind)) {
      done.failures.push_back(FileOpFailure{job.dest, std::move(error)});
    } else {
      for (std::uint64_t i = next; i < job.items.size(); ++i)
        done.failures.push_back(FileOpFailure{job.items[i], error});
    }
    done.stop_text.reset();
    done.stopped_done.reset();
    settle_folder_for_several(std::exchange(made_folder, std::nullopt), done.entry);
    return FileOpEvent{std::move(done)};
  };

  run_job<FileOpEvent>(
      std::move(sender), [&] { return ended_by(unexpected_error(nullptr)); }, ended_by,
      [&](FinalEvent<FileOpEvent>& final_event) {
        {
          StopFlagScope scope(job.stop);
          TempFolderRecording recording(job.temp_folders);
          // What the copies through archives leave out is said with their result.
          LeftOutTally tally(done.left_out);
          const std::uint64_t all = job.items.size();
          auto stopped_after = [&](std::uint64_t items_done) {
            done.stop_text = stop_summary_message(job.kind, items_done, all);
            done.stopped_done = items_done;
          };
          if (is_pack(job.kind)) {
            final_event.send(FileOpProgress{0});
            PackOutcome outcome = pack_route(job.items, job.dest, job.password, done.entry);
            done.failures = std::move(outcome.failures);
            if (outcome.stopped) stopped_after(0);
          } else {
            Routes routes(job, done.entry, done.left_out, done.cut_short);
            // A folder's copy tells now and then how many of its files are
            // copied, the item it is at named again.
            std::uint64_t at = 0, files_done = 0;
            ProgressThrottle throttle;
            CopiedFilesCounting counting([&] {
              ++files_done;
              if (throttle.pass()) final_event.send(FileOpProgress{at, files_done});
            });
            // Several members moved out of a zip that lets one out at a
            // time fail before any of them moves.
            std::vector<std::optional<Error>> refused;
            if (job.kind == FileOpKind::Move) refused = refuse_members_moved_out(job.items, job.dest);
            auto made = folder_for_several(job);
            if (made) made_folder = *made;
            if (!made) {
              // Nothing was touched: each item fails for the folder.
              for (const fs::path& item : job.items) done.failures.push_back(FileOpFailure{item, made.error()});
            }
            for (std::uint64_t i = 0; made && i < all; ++i) {
              next = i;
              if (stop_requested()) {
                stopped_after(i - done.failures.size());
                break;
              }
              if (i < refused.size() && refused[i]) {
                done.failures.push_back(FileOpFailure{job.items[i], std::move(*refused[i])});
                continue;
              }
              // Members of one archive come out of it in one pass.
              if (job.kind == FileOpKind::Copy)
                if (const std::size_t together = archive_members_together(job.items, i, job.dest); together > 0) {
                  std::uint64_t copied = i - done.failures.size();
                  if (routes.copy_together(i, together, final_event, done.failures, copied, next)) {
                    stopped_after(copied);
                    break;
                  }
                  i += together - 1;
                  continue;
                }
              final_event.send(FileOpProgress{i});
              at = i;
              files_done = 0;
              Status result = routes.run(job.items[i]);
              if (result) continue;
              Error error = std::move(result).error();
              if (error.is_stopped()) {
                stopped_after(i - done.failures.size());
                break;
              }
              const std::uint64_t failed_before = done.failures.size();
              done.failures.push_back(FileOpFailure{job.items[i], std::move(error)});
              if (stop_requested()) {
                stopped_after(i - failed_before);
                break;
              }
            }
            next = all;
            settle_folder_for_several(std::exchange(made_folder, std::nullopt), done.entry);
          }
        }
        // The thread's previous stop flag is back before Done goes out.
        final_event.finish(FileOpEvent{std::move(done)});
      });
  // The job's input (items, password, its share of the flag) goes with it.
}


}  // namespace quendral
