#include "core/replace/replace_apply.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/fs/pinned_dir.h"
#include "core/fs/replace_backups.h"
#include "core/fs/undo_list.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_threads.h"
#include "core/replace/replace_walk.h"
#include "core/replace/replace_write_batch.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

Message failure(const fs::path& path, Message why) { return undo_problem(path, std::move(why)); }

using FolderKey = ReplaceFolderKey;

// Whether opening a file failed for a reason of the system (no room for
// another descriptor, say) rather than for what lies at its name.
bool system_failure(const Error& e) {
  if (e.kind() != ErrorKind::Io || e.io_kind() != IoKind::Os) return false;
  const int code = e.os_code();
  return code != ENOENT && code != ENOTDIR && code != ELOOP;
}

class Applier {
 public:
  Applier(const ReplacePlan& plan, const ReplaceMatcher& matcher, std::string templ, const StopFlag& stop,
          ReplaceProgress& progress)
      : plan_(plan), matcher_(matcher), templ_(std::move(templ)), stop_(stop), progress_(progress) {}

  ApplyOutcome run(const std::vector<FileTicks>& ticks) {
    at_path_.reserve(plan_.files.size());
    for (std::size_t i = 0; i < plan_.files.size(); ++i) at_path_.emplace(plan_.files[i].path.native(), i);
    unticked_.resize(plan_.files.size());
    handled_.assign(plan_.files.size(), false);
    for (const FileTicks& t : ticks) {
      if (t.file < plan_.files.size()) unticked_[t.file] = std::set<std::uint64_t>(t.unticked.begin(), t.unticked.end());
    }
    out_.undo.kind = UndoKind::Replace;
    out_.undo.started = undo_start_time();
    sweep_replace_backups();
    walk();
    flush();
    if (batch_) batch_->sync_renames();
    batch_.reset();
    std::stable_sort(file_failures_.begin(), file_failures_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [order, message] : file_failures_) out_.failures.push_back(std::move(message));
    if (!stop_.requested()) {
      for (std::size_t index = 0; index < unticked_.size(); ++index) {
        if (unticked_[index] && !handled_[index])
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
  // A planned file met by the walk, waiting for its batch.
  struct Pending {
    ReplaceWalkEntry entry;
    std::optional<EntryFacts> looked;  // none for a file its folder listed as one
    std::size_t index;  // into the plan's files
    std::size_t order;  // in the walk
    const std::set<std::uint64_t>* unticked;
  };
  // A batch is at most this many files and bytes, from at most as many
  // folders as the walk may hold open: a file waiting in it holds its
  // folder open, no descriptor of its own.
  static constexpr std::size_t kBatchFiles = 4096;
  static constexpr std::uint64_t kBatchBytes = 64ull << 20;

  const PlannedPlaces& places() const {
    static const PlannedPlaces kNone;
    return plan_.places ? *plan_.places : kNone;
  }

  // The index of the planned file `id` met at `path`, if it is one.
  std::optional<std::size_t> planned_file(const EntryIdentity& id, std::string_view path) const {
    auto it = places().files.find(id);
    if (it == places().files.end() || it->second >= plan_.files.size()) return std::nullopt;
    if (plan_.files[it->second].path.native() != path) return std::nullopt;
    return it->second;
  }
  bool planned_folder(const EntryIdentity& id, std::string_view path) const {
    auto it = places().folders.find(PlannedPlaces::folder_key(id));
    return it != places().folders.end() && it->second.native() == path;
  }

  void walk() {
    const std::uint32_t limit = walk_depth_limit();
    batch_size_ = limit;
    std::vector<ReplaceWalkEntry> stack = replace_walk_stack(plan_.items);
    while (!stack.empty()) {
      if (stop_.requested()) break;
      ReplaceWalkEntry entry = std::move(stack.back());
      stack.pop_back();
      if (!pin_walk_entry(entry)) continue;
      // A file its folder listed as one is found in the plan by its path
      // and looked at once it is open.
      if (entry.listed_file) {
        if (replace_walk_skips(entry, EntryKind::File)) continue;
        entry.path_text(path_text_);
        if (auto found = at_path_.find(path_text_); found != at_path_.end())
          file(std::move(entry), found->second, std::nullopt);
        continue;
      }
      auto facts = stat_in_pinned_dir(entry.dir->fd(), entry.name);
      if (!facts || replace_walk_skips(entry, facts->kind)) continue;
      entry.path_text(path_text_);
      if (facts->kind == EntryKind::File) {
        if (auto index = planned_file(facts->id, path_text_)) file(std::move(entry), *index, *facts);
      } else if (facts->kind == EntryKind::Folder && planned_folder(facts->id, path_text_)) {
        if (entry.trail && entry.trail->id.dev != facts->id.dev) continue;
        if (entry.depth >= limit) {
          walk_failures_.add(entry.path(), too_deep_text(limit));
          continue;
        }
        if (Status s = push_folder_entries(stack, entry, facts->id); !s)
          walk_failures_.add(entry.path(), error_message(s.error()));
      }
    }
  }

  void fail(std::size_t order, const fs::path& path, Message why) {
    file_failures_.emplace_back(order, failure(path, std::move(why)));
  }

  // The batch that keeps this apply's backups, made with the backup folder
  // at the first file to write; nothing when the folder cannot be made.
  ReplaceWriteBatch* batch() {
    if (batch_) return &*batch_;
    auto made = make_backup_folder();
    if (!made) return nullptr;
    PinnedFd fd(::open(made->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    auto dir = fd.get() >= 0 ? PinnedDir::adopt(std::move(fd)) : Result<PinnedDir>(Error::os(errno));
    if (!dir) {
      release_replace_backup(*made);
      std::error_code ec;
      fs::remove_all(*made, ec);
      return nullptr;
    }
    backup_folder_ = *made;
    batch_.emplace(*made, std::move(*dir));
    return &*batch_;
  }

  // A file met by the walk waits with others of its batch.
  void file(ReplaceWalkEntry entry, std::size_t index, std::optional<EntryFacts> looked) {
    if (!unticked_[index] || handled_[index]) return;
    handled_[index] = true;
    ++met_;
    progress_.files.store(met_, std::memory_order_relaxed);
    pending_bytes_ += looked ? looked->size : 0;
    pending_folders_.emplace(entry.dir->dev(), entry.dir->ino());
    pending_.push_back(Pending{std::move(entry), std::move(looked), index, met_, &*unticked_[index]});
    if (pending_.size() >= kBatchFiles || pending_bytes_ >= kBatchBytes || pending_folders_.size() >= batch_size_)
      flush();
  }

  // What became of one waiting file before its replace.
  struct Prepared {
    std::optional<Message> failure;
    std::optional<PreparedWrite> write;
    bool kept = false;  // it came as far as the backup and counts towards its limit
    bool not_met = false;  // not the planned file: as if the walk had not met it
    std::uint64_t bytes = 0;
    void fail(Message why) { failure = std::move(why); }
  };

  // A waiting file read again with its new bytes made, waiting for the
  // hashes of both.
  struct Staged {
    std::optional<ReplaceCandidate> candidate;
    std::optional<ReplacedText> replaced;
    SavedBytes encoded;
    std::string_view new_bytes;
    bool hashes_wanted = false;
  };

  // Reads a waiting file again and makes its new bytes, into `s`; what is
  // said of it already goes to `out`. Its hashes are wanted when it may
  // still be written. Runs on a thread of the batch, one file after another.
  void stage(const Pending& p, Staged& s, Prepared& out) const {
    const PlannedFile& planned = plan_.files[p.index];
    auto opened = open_walk_file(p.entry, p.looked ? &*p.looked : nullptr);
    // A file given to another user since the plan is theirs now, whatever
    // else changed with it: it is never written back as the user's own.
    if (opened && opened->facts.uid != effective_uid()) return out.fail(Message("pinned.not_yours"));
    // Met by its path alone, it is the planned file only with the planned
    // identity: anything else there (another file, a link, a folder, or
    // nothing any more) is not met, as a walk that looked first would not
    // have met it. Only a failure of the system itself is told as such.
    if (!p.looked && (opened ? opened->facts.id != planned.identity : !system_failure(opened.error()))) {
      out.not_met = true;
      return;
    }
    if (!opened) return out.fail(error_message(opened.error()));
    auto candidate = read_replace_candidate(std::move(*opened));
    if (!candidate) return out.fail(error_message(candidate.error()));
    // A file that is no longer what the plan read is named as such, before
    // anything else is said of it. Its bytes are hashed together with the
    // new ones once those are made, else on their own.
    const auto changed = [&] { return replace_content_hash(candidate->bytes) != planned.hash; };
    const auto refuse = [&](Message why) { out.fail(changed() ? Message("pinned.changed") : std::move(why)); };
    std::string decoded_text;
    auto decoded = view_text_file(candidate->bytes, decoded_text);
    if (!decoded) return refuse(Message("replace.binary"));
    auto replaced = replace_in_text(decoded->first, matcher_, plan_.query, templ_, *p.unticked,
                                    planned.changes.size(), Utf8Text::valid);
    if (!replaced) return refuse(error_message(replaced.error()));
    if (!*replaced) return refuse(too_big_after_replace());
    if ((*replaced)->count == 0) {
      if (changed()) out.fail(Message("pinned.changed"));
      return;
    }
    // A text read as UTF-8 without a mark is its own bytes.
    if (planned.encoding != TextEncoding::Utf8) {
      s.encoded = encode_saved_text((*replaced)->text, planned.encoding, false);
      if (s.encoded.unencodable) return refuse(unencodable_message(*s.encoded.unencodable));
    }
    s.candidate.emplace(std::move(*candidate));
    s.replaced.emplace(std::move(**replaced));
    s.new_bytes = planned.encoding == TextEncoding::Utf8 ? std::string_view(s.replaced->text) : s.encoded.bytes;
    s.hashes_wanted = true;
  }

  // With the hashes of its old and new bytes, keeps the backup of a staged
  // file and writes its new bytes beside it, into `out`, when it is still
  // the file planned.
  void finish(const Pending& p, Staged& s, const std::string& old_hash, std::string new_hash,
              const ReplaceWriteBatch* writes, bool limit_passed, Prepared& out) const {
    const PlannedFile& planned = plan_.files[p.index];
    if (old_hash != planned.hash) return out.fail(Message("pinned.changed"));
    if (writes == nullptr) return out.fail(Message("replace.no_keep"));
    out.kept = true;
    out.bytes = s.candidate->bytes.size();
    if (limit_passed) return;  // refused in order, by the caller
    auto write = writes->prepare(p.entry, planned.path, *s.candidate, s.new_bytes, std::move(new_hash),
                                 s.replaced->count, std::to_string(p.index));
    if (!write) return out.fail(error_message(write.error()));
    out.write.emplace(std::move(*write));
  }

  // Prepares the files `items` of one piece in order: small files two at a
  // time, whose four hashes (old and new bytes) are made in one call.
  static constexpr std::size_t kTogether = 2;
  void prepare(const std::vector<std::size_t>& items, const ReplaceWriteBatch* writes, bool limit_passed,
               std::vector<Prepared>& prepared) const {
    Staged staged[kTogether];
    std::size_t staged_items[kTogether];
    std::size_t waiting = 0;
    const auto drain = [&] {
      std::string_view contents[2 * kTogether];
      std::size_t n = 0;
      for (std::size_t k = 0; k < waiting; ++k) {
        if (!staged[k].hashes_wanted) continue;
        contents[n++] = staged[k].candidate->bytes;
        contents[n++] = staged[k].new_bytes;
      }
      std::vector<std::string> hashes;
      if (n > 0) hashes = replace_content_hashes(std::span<const std::string_view>(contents, n));
      n = 0;
      for (std::size_t k = 0; k < waiting; ++k) {
        if (staged[k].hashes_wanted) {
          const std::size_t i = staged_items[k];
          finish(pending_[i], staged[k], hashes[n], std::move(hashes[n + 1]), writes, limit_passed, prepared[i]);
          n += 2;
        }
        staged[k] = Staged{};
      }
      waiting = 0;
    };
    for (std::size_t i : items) {
      if (stop_.requested()) break;
      stage(pending_[i], staged[waiting], prepared[i]);
      staged_items[waiting] = i;
      const bool small = !staged[waiting].candidate || staged[waiting].candidate->bytes.size() <= kReplaceSharedHashMax;
      ++waiting;
      if (waiting == kTogether || !small) drain();
    }
    drain();
  }

  // Prepares the waiting files, a folder's files one after the other and
  // the folders side by side, then, in walk order, counts their backups
  // against the limit and writes the batch.
  void flush() {
    if (pending_.empty()) return;
    ReplaceWriteBatch* writes = batch();
    const bool limit_passed = backup_bytes_ > kReplaceBackupMax;
    std::vector<Prepared> prepared(pending_.size());
    std::vector<FolderKey> folders;
    folders.reserve(pending_.size());
    for (const Pending& p : pending_) folders.emplace_back(p.entry.dir->dev(), p.entry.dir->ino());
    // A piece holds the files it stages together open, and what the
    // preparing of one of them opens; the shelves are opened as they are
    // first used.
    const std::size_t threads = replace_threads(
        kTogether + ReplaceWriteBatch::kPrepareDescriptors - 1, ReplaceWriteBatch::kShelves);
    const auto pieces = replace_folder_pieces(folders, threads);
    // A stop leaves the files not yet begun as they are, unnamed, as if
    // the walk had not reached them.
    run_replace_pieces(
        pieces.size(), [&](std::size_t k) { prepare(pieces[k], writes, limit_passed, prepared); }, threads);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      const Pending& p = pending_[i];
      Prepared& r = prepared[i];
      if (r.not_met) {
        handled_[p.index] = false;
        continue;
      }
      if (r.kept) {
        backup_bytes_ += r.bytes;
        if (backup_bytes_ > kReplaceBackupMax) {
          if (r.write) writes->take_back(std::move(*r.write));
          fail(p.order, plan_.files[p.index].path, Message("replace.no_keep"));
          continue;
        }
      }
      if (r.failure) {
        fail(p.order, plan_.files[p.index].path, std::move(*r.failure));
        continue;
      }
      if (r.write) writes->push(p.order, std::move(*r.write));
    }
    pending_.clear();
    pending_bytes_ = 0;
    pending_folders_.clear();
    commit();
  }

  void commit() {
    if (!batch_) return;
    for (BatchOutcome& o : batch_->commit()) {
      if (o.failure) {
        fail(o.order, o.path, std::move(*o.failure));
        continue;
      }
      out_.undo.items.push_back(std::move(o.item));
      out_.replaced += o.count;
      progress_.changes.store(out_.replaced, std::memory_order_relaxed);
      ++out_.written;
    }
  }

  const ReplacePlan& plan_;
  const ReplaceMatcher& matcher_;
  const std::string templ_;
  const StopFlag& stop_;
  ReplaceProgress& progress_;
  std::unordered_map<std::string_view, std::size_t> at_path_;  // the planned files by path
  std::string path_text_;  // the path of the entry the walk is at
  std::vector<std::optional<std::set<std::uint64_t>>> unticked_;  // by planned file; none: not ticked
  std::vector<bool> handled_;  // by planned file: met by the walk
  std::size_t met_ = 0;        // files met so far
  std::optional<fs::path> backup_folder_;
  std::optional<ReplaceWriteBatch> batch_;
  std::vector<Pending> pending_;
  std::uint64_t pending_bytes_ = 0;
  std::set<FolderKey> pending_folders_;
  std::size_t batch_size_ = 1;
  std::uint64_t backup_bytes_ = 0;
  std::vector<std::pair<std::size_t, Message>> file_failures_;  // with the order each file came in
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
