#include "core/replace/replace_apply.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/replace_backups.h"
#include "core/fs/undo_list.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_walk.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

Message failure(const fs::path& path, Message why) { return undo_problem(path, std::move(why)); }

class Applier {
 public:
  Applier(const ReplacePlan& plan, const ReplaceMatcher& matcher, std::string templ, const StopFlag& stop,
          ReplaceProgress& progress)
      : plan_(plan), matcher_(matcher), templ_(std::move(templ)), stop_(stop), progress_(progress) {}

  ApplyOutcome run(const std::vector<FileTicks>& ticks) {
    for (std::size_t i = 0; i < plan_.files.size(); ++i) index_of_.emplace(plan_.files[i].identity, i);
    for (const FileTicks& t : ticks) {
      if (t.file < plan_.files.size()) unticked_[t.file] = std::set<std::uint64_t>(t.unticked.begin(), t.unticked.end());
    }
    out_.undo.kind = UndoKind::Replace;
    out_.undo.started = undo_start_time();
    sweep_replace_backups();
    walk();
    if (!stop_.requested()) {
      for (const auto& [index, unticked] : unticked_) {
        if (handled_.count(index) == 0)
          out_.failures.push_back(failure(plan_.files[index].path, Message("pinned.changed")));
      }
    }
    for (LeftOutEntry& e : walk_failures_.entries) out_.failures.push_back(failure(e.path, std::move(e.message)));
    if (out_.written == 0 && backup_folder_) {
      release_replace_backup(*backup_folder_);
      std::error_code ec;
      fs::remove_all(*backup_folder_, ec);
    }
    return std::move(out_);
  }

 private:
  const PlannedPlaces& places() const {
    static const PlannedPlaces kNone;
    return plan_.places ? *plan_.places : kNone;
  }

  static bool matches(const std::unordered_map<EntryIdentity, fs::path, PlannedIdentityHash>& map,
                      const EntryIdentity& id, const fs::path& path) {
    auto it = map.find(id);
    return it != map.end() && it->second == path;
  }

  void walk() {
    const std::uint32_t limit = walk_depth_limit();
    std::vector<ReplaceWalkEntry> stack = replace_walk_stack(plan_.items);
    while (!stack.empty()) {
      if (stop_.requested()) break;
      ReplaceWalkEntry entry = std::move(stack.back());
      stack.pop_back();
      if (!pin_walk_entry(entry)) continue;
      auto facts = stat_in_pinned_dir(entry.dir->fd(), entry.name);
      if (!facts || replace_walk_skips(entry, facts->kind)) continue;
      if (facts->kind == EntryKind::File && matches(places().files, facts->id, entry.path)) {
        file(entry, *facts);
      } else if (facts->kind == EntryKind::Folder && matches(places().folders, facts->id, entry.path)) {
        if (entry.trail && entry.trail->id.dev != facts->id.dev) continue;
        if (entry.depth >= limit) {
          walk_failures_.add(entry.path, too_deep_text(limit));
          continue;
        }
        if (Status s = push_folder_entries(stack, entry, facts->id); !s)
          walk_failures_.add(entry.path, error_message(s.error()));
      }
    }
  }

  void fail(const fs::path& path, Message why) { out_.failures.push_back(failure(path, std::move(why))); }

  void file(const ReplaceWalkEntry& entry, const EntryFacts& facts) {
    auto found = index_of_.find(facts.id);
    if (found == index_of_.end()) return;
    const std::size_t index = found->second;
    auto ticks = unticked_.find(index);
    if (ticks == unticked_.end() || !handled_.insert(index).second) return;
    progress_.files.store(handled_.size(), std::memory_order_relaxed);
    const PlannedFile& planned = plan_.files[index];

    auto candidate = read_replace_candidate(entry, facts);
    if (!candidate) return fail(entry.path, error_message(candidate.error()));
    if (replace_content_hash(candidate->bytes) != planned.hash) return fail(entry.path, Message("pinned.changed"));
    auto decoded = decode_text_file(candidate->bytes);
    if (!decoded) return fail(entry.path, Message("replace.binary"));
    auto replaced = replace_in_text(decoded->first, matcher_, plan_.query, templ_, ticks->second, planned.changes.size());
    if (!replaced) return fail(entry.path, error_message(replaced.error()));
    if (!*replaced) return fail(entry.path, too_big_after_replace());
    if ((*replaced)->count == 0) return;
    SavedBytes encoded = encode_saved_text((*replaced)->text, planned.encoding, false);
    if (encoded.unencodable) return fail(entry.path, unencodable_message(*encoded.unencodable));

    if (!backup_folder_) {
      auto made = make_backup_folder();
      if (!made) return fail(entry.path, Message("replace.no_keep"));
      backup_folder_ = *made;
    }
    backup_bytes_ += candidate->bytes.size();
    if (backup_bytes_ > kReplaceBackupMax) return fail(entry.path, Message("replace.no_keep"));
    const fs::path backup = *backup_folder_ / std::to_string(index);
    int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return fail(entry.path, error_message(Error::os(errno)));
    if (Status s = write_backup_file(fd, candidate->bytes); !s) {
      ::unlink(backup.c_str());
      return fail(entry.path, error_message(s.error()));
    }
    auto written = write_temp_copy_in_pinned_dir(*entry.dir, entry.name, candidate->facts.id, encoded.bytes);
    if (!written) {
      ::unlink(backup.c_str());
      return fail(entry.path, error_message(written.error()));
    }
    UndoItem item;
    item.state = PathState{};  // checked by content, never by its times
    item.from = backup;
    item.to = entry.path;
    item.pinned = UndoPinnedRecord{entry.dir->dev(), entry.dir->ino(), 0, *written, replace_content_hash(encoded.bytes)};
    out_.undo.items.push_back(std::move(item));
    out_.replaced += (*replaced)->count;
    progress_.changes.store(out_.replaced, std::memory_order_relaxed);
    ++out_.written;
  }

  const ReplacePlan& plan_;
  const ReplaceMatcher& matcher_;
  const std::string templ_;
  const StopFlag& stop_;
  ReplaceProgress& progress_;
  std::unordered_map<EntryIdentity, std::size_t, PlannedIdentityHash> index_of_;
  std::map<std::size_t, std::set<std::uint64_t>> unticked_;
  std::set<std::size_t> handled_;
  std::optional<fs::path> backup_folder_;
  std::uint64_t backup_bytes_ = 0;
  LeftOutList walk_failures_;
  ApplyOutcome out_;
};

}  // namespace

Result<ApplyOutcome> apply_replace(const ReplacePlan& plan, const std::vector<FileTicks>& ticks, const StopFlag& stop,
                                   ReplaceProgress& progress) {
  auto matcher = TRY(compile_replace_matcher(plan.query));
  Applier applier(plan, *matcher, replace_template(plan.query), stop, progress);
  return applier.run(ticks);
}

}  // namespace quendral
