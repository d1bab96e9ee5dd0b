#include "core/replace/replace_plan.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/blake3/blake3.h"
#include "core/checksums/digest.h"
#include "core/replace/replace_hash.h"
#include "core/replace/replace_threads.h"
#include "core/replace/replace_walk.h"
#include "core/text/saved_text.h"

namespace quendral {
namespace fs = std::filesystem;

std::string replace_content_hash(std::string_view bytes) {
  Blake3 hasher;
  hasher.update(bytes.data(), bytes.size());
  Blake3Digest digest = hasher.finish();
  return to_hex(digest);
}

std::pair<std::string, std::string> replace_content_hashes(std::string_view a, std::string_view b) {
  const std::string_view both[2] = {a, b};
  Blake3Digest digests[2];
  blake3_hash_each(both, digests);
  return {to_hex(digests[0]), to_hex(digests[1])};
}

std::vector<std::string> replace_content_hashes(std::span<const std::string_view> contents) {
  std::vector<Blake3Digest> digests(contents.size());
  blake3_hash_each(contents, digests);
  std::vector<std::string> out;
  out.reserve(contents.size());
  for (const Blake3Digest& d : digests) out.push_back(to_hex(d));
  return out;
}

namespace {

class Planner {
 public:
  Planner(const ReplaceQuery& query, const ReplaceMatcher& matcher, std::string templ, const StopFlag& stop,
          ReplaceProgress& progress, ReplacePlan& plan)
      : query_(query), matcher_(matcher), templ_(std::move(templ)), stop_(stop), progress_(progress), plan_(plan) {}

  void walk(const std::vector<fs::path>& items) {
    const std::uint32_t limit = walk_depth_limit();
    batch_size_ = limit;
    std::vector<ReplaceWalkEntry> stack = replace_walk_stack(items);
    while (!stack.empty() && !plan_.full) {
      if (stop_.requested()) break;
      ReplaceWalkEntry entry = std::move(stack.back());
      stack.pop_back();
      if (Status s = pin_walk_entry(entry); !s) {
        meet_walk_left_out(entry.path(), error_message(s.error()));
        continue;
      }
      // A file its folder listed as one is looked at by the thread that
      // opens it: the walk itself asks the system nothing about it.
      if (entry.listed_file) {
        if (!replace_walk_skips(entry, EntryKind::File)) meet_file(std::move(entry), std::nullopt);
        continue;
      }
      auto facts = stat_in_pinned_dir(entry.dir->fd(), entry.name);
      if (!facts) {
        meet_walk_left_out(entry.path(), error_message(facts.error()));
        continue;
      }
      if (replace_walk_skips(entry, facts->kind)) continue;
      switch (facts->kind) {
        case EntryKind::File: meet_file(std::move(entry), *facts); break;
        case EntryKind::Link:
          meet(Met{Met::Kind::plan_left_out, {}, std::nullopt, entry.path(), Message("pinned.link")});
          break;
        case EntryKind::Other: break;
        case EntryKind::Folder: folder(stack, entry, *facts, limit); break;
      }
    }
    flush();
    for (LeftOutEntry& e : walk_left_out_.entries) plan_.left_out.add(std::move(e.path), std::move(e.message));
    plan_.left_out.not_kept += walk_left_out_.not_kept;
    plan_.stopped = stop_.requested();
    plan_.places = std::move(places_);
  }

 private:
  // What the walk met that the plan records, in walk order. Files are read
  // a batch at a time, side by side, and what they give is taken in the
  // order they were met, so that the plan is the same as one read after
  // the other, and nothing met after the plan filled up counts.
  struct Met {
    enum class Kind { file, plan_left_out, walk_left_out } kind;
    ReplaceWalkEntry entry;  // a file
    std::optional<EntryFacts> looked;  // as the walk looked at it; none for a listed file
    fs::path path;  // a left-out entry
    Message message;
  };

  // What reading one file gave.
  struct Read {
    std::optional<EntryIdentity> id;  // of the file opened
    std::optional<Message> refused;  // by read_replace_candidate
    bool not_text = false;
    PlannedFile planned;
    std::uint32_t perm = 0;
    std::optional<Message> match_error;  // the engine's, after the changes found so far
    std::optional<Message> trial;        // why the new text cannot be written, when tried
    bool trial_needed = false;
    bool incomplete = false;  // the batch's room ran out before this file's did
    bool unread = false;      // a stop came first
    std::string text;  // kept only when the trial may have to be made again with fewer changes
    bool text_dropped = false;  // it was, but the batch's room for such texts was full
    // The bytes read, kept until their hash is made with those of other
    // files of its piece (`hash_waiting`).
    std::string hash_bytes;
    bool hash_waiting = false;
  };

  // A batch's files are read a few to a piece, whose small files are then
  // hashed together.
  static constexpr std::size_t kFilesPerPiece = 4;

  // A batch is at most this many files and bytes, from at most as many
  // folders as the walk may hold open: a file waiting in it holds its
  // folder open, no descriptor of its own.
  static constexpr std::size_t kBatchFiles = 4096;
  static constexpr std::uint64_t kBatchBytes = 64ull << 20;

  void meet(Met m) {
    met_.push_back(std::move(m));
    if (files_waiting_ == 0) flush();
  }
  void meet_walk_left_out(const fs::path& path, Message message) {
    meet(Met{Met::Kind::walk_left_out, {}, std::nullopt, path, std::move(message)});
  }
  void meet_file(ReplaceWalkEntry entry, std::optional<EntryFacts> looked) {
    const std::uint64_t size = looked ? looked->size : 0;
    met_.push_back(Met{Met::Kind::file, std::move(entry), std::move(looked), {}, {}});
    ++files_waiting_;
    bytes_waiting_ += size;
    const PinnedDir& dir = *met_.back().entry.dir;
    folders_waiting_.emplace(dir.dev(), dir.ino());
    if (files_waiting_ >= kBatchFiles || bytes_waiting_ >= kBatchBytes || folders_waiting_.size() >= batch_size_)
      flush();
  }

  void folder(std::vector<ReplaceWalkEntry>& stack, const ReplaceWalkEntry& entry, const EntryFacts& facts,
              std::uint32_t limit) {
    if (entry.trail && entry.trail->id.dev != facts.id.dev) {
      meet_walk_left_out(entry.path(), other_disk_text());
      return;
    }
    if (entry.depth >= limit) {
      meet_walk_left_out(entry.path(), too_deep_text(limit));
      return;
    }
    if (Status s = push_folder_entries(stack, entry, facts.id); !s)
      meet_walk_left_out(entry.path(), error_message(s.error()));
  }

  // Reads the waiting files side by side, then takes everything met in
  // order.
  void flush() {
    std::vector<std::size_t> files;
    for (std::size_t i = 0; i < met_.size(); ++i)
      if (met_[i].kind == Met::Kind::file) files.push_back(i);
    std::vector<Read> reads(met_.size());
    // The files of a batch share the room left for changes, so that a batch
    // of files full of matches holds no more previews than the plan can.
    const std::uint64_t room = kReplacePlanMaxChanges - plan_.total_changes;
    std::atomic<std::uint64_t> shared{0};
    kept_bytes_.store(0, std::memory_order_relaxed);
    if (!files.empty()) {
      // A stop leaves the files not yet begun unread.
      const std::size_t pieces = (files.size() + kFilesPerPiece - 1) / kFilesPerPiece;
      // A piece holds one file open at a time.
      run_replace_pieces(pieces, [&](std::size_t piece) {
        const std::size_t begin = piece * kFilesPerPiece;
        const std::size_t end = std::min(files.size(), begin + kFilesPerPiece);
        for (std::size_t k = begin; k < end; ++k) {
          const Met& m = met_[files[k]];
          if (stop_.requested()) {
            reads[files[k]].unread = true;
            continue;
          }
          reads[files[k]] = read(m.entry, m.looked ? &*m.looked : nullptr, room, &shared, true);
        }
        hash_together(reads, std::span(files).subspan(begin, end - begin));
      }, replace_threads(1, 0));
    }
    for (std::size_t i = 0; i < met_.size() && !plan_.full; ++i) {
      Met& m = met_[i];
      if (reads[i].unread) break;  // stopped: nothing from here on counts
      switch (m.kind) {
        case Met::Kind::plan_left_out: plan_.left_out.add(std::move(m.path), std::move(m.message)); break;
        case Met::Kind::walk_left_out: walk_left_out_.add(std::move(m.path), std::move(m.message)); break;
        case Met::Kind::file: take(m, reads[i]); break;
      }
    }
    met_.clear();
    files_waiting_ = 0;
    bytes_waiting_ = 0;
    folders_waiting_.clear();
  }

  // The new text of `text` with its first `count` changes made, tried: why
  // it cannot be written, or nothing.
  std::optional<Message> trial(std::string_view text, TextEncoding encoding, std::uint64_t count) const {
    auto replaced = replace_in_text(text, matcher_, query_, templ_, {}, count, Utf8Text::valid);
    if (!replaced) return error_message(replaced.error());
    if (!*replaced) return too_big_after_replace();
    SavedBytes encoded = encode_saved_text((*replaced)->text, encoding, false);
    if (encoded.unencodable) return unencodable_message(*encoded.unencodable);
    return std::nullopt;
  }

  // Reads one file and finds its changes, at most `room` of them. Runs on
  // a thread of the batch, one file per piece.
  // With `share_hash`, a small file's hash is left to hash_together.
  Read read(const ReplaceWalkEntry& entry, const EntryFacts* looked, std::uint64_t room,
            std::atomic<std::uint64_t>* shared = nullptr, bool share_hash = false) const {
    Read r;
    auto opened = open_walk_file(entry, looked);
    if (!opened) {
      r.refused = error_message(opened.error());
      return r;
    }
    r.id = opened->facts.id;
    auto candidate = read_replace_candidate(std::move(*opened));
    if (!candidate) {
      r.refused = error_message(candidate.error());
      return r;
    }
    candidate->fd.reset();  // the plan reads and writes nothing more
    std::string decoded_text;
    auto decoded = view_text_file(candidate->bytes, decoded_text);
    if (!decoded) {
      r.not_text = true;
      return r;
    }
    const std::string_view text = decoded->first;
    PlannedFile& planned = r.planned;
    planned.identity = candidate->facts.id;
    planned.encoding = decoded->second;
    r.perm = candidate->facts.perm;

    std::uint64_t line = 1;
    std::size_t counted_to = 0;  // line feeds are counted up to here
    // The most bytes the new text can take: a text that surely fits and an
    // encoding that holds every character need no trial replace.
    std::uint64_t new_size_bound = text.size();
    Status matched = matcher_.for_each_match(
        text,
        [&](const ReplaceMatch& m) {
          for (std::size_t i = counted_to; i < m.start(); ++i) line += text[i] == '\n' ? 1 : 0;
          counted_to = m.start();
          if (shared != nullptr && shared->fetch_add(1, std::memory_order_relaxed) >= room) {
            r.incomplete = true;
            return false;
          }
          planned.changes.push_back(preview_change(text, m, matcher_, query_, templ_, line));
          new_size_bound += std::min<std::uint64_t>(replacement_bound(query_, templ_, m.end() - m.start()),
                                                    kReplaceTextMax + 1);
          return planned.changes.size() < room;
        },
        Utf8Text::valid);
    if (!matched) {
      // Kept for the case that fewer changes fit than the engine gave
      // before it gave up: those are then tried again on their own.
      r.match_error = error_message(matched.error());
      r.trial_needed = true;
      keep_text(r, text, shared != nullptr);
      planned.path = entry.path();
      hash_or_keep(r, std::move(candidate->bytes), share_hash);
      return r;
    }
    if (planned.changes.empty() || (r.perm & 0222) == 0) return r;
    r.trial_needed = new_size_bound > kReplaceTextMax || planned.encoding == TextEncoding::Windows1252;
    if (r.trial_needed) {
      r.trial = trial(text, planned.encoding, planned.changes.size());
      keep_text(r, text, shared != nullptr);
    }
    // The path is made only for a file with changes, on the reading thread.
    planned.path = entry.path();
    hash_or_keep(r, std::move(candidate->bytes), share_hash);
    return r;
  }

  static void hash_or_keep(Read& r, std::string bytes, bool share_hash) {
    if (share_hash && bytes.size() <= kReplaceSharedHashMax) {
      r.hash_bytes = std::move(bytes);
      r.hash_waiting = true;
      return;
    }
    r.planned.hash = replace_content_hash(bytes);
  }

  // Makes the hashes the reads of `files` left waiting, all in one call.
  static void hash_together(std::vector<Read>& reads, std::span<const std::size_t> files) {
    std::string_view contents[kFilesPerPiece];
    Read* owners[kFilesPerPiece];
    std::size_t n = 0;
    for (std::size_t i : files) {
      if (!reads[i].hash_waiting) continue;
      contents[n] = reads[i].hash_bytes;
      owners[n++] = &reads[i];
    }
    if (n == 0) return;
    std::vector<std::string> hashes = replace_content_hashes(std::span<const std::string_view>(contents, n));
    for (std::size_t k = 0; k < n; ++k) {
      owners[k]->planned.hash = std::move(hashes[k]);
      owners[k]->hash_waiting = false;
      std::string().swap(owners[k]->hash_bytes);
    }
  }

  // Keeps the text of a file for a later trial. The texts a batch keeps
  // are held to the batch's bytes, since the files were not looked at
  // before they were read: a text beyond that is read again if needed.
  void keep_text(Read& r, std::string_view text, bool in_batch) const {
    if (in_batch && kept_bytes_.fetch_add(text.size(), std::memory_order_relaxed) + text.size() > kBatchBytes) {
      r.text_dropped = true;
      return;
    }
    r.text.assign(text);
  }

  // Takes the reading of one file into the plan, as if it had just been read.
  void take(const Met& m, Read& r) {
    if (r.id && places_->files.count(*r.id) != 0) return;  // met already through another chosen item
    progress_.files.store(++plan_.looked, std::memory_order_relaxed);
    const auto path = [&] { return m.entry.path(); };  // made only for a file left out
    const std::uint64_t room = kReplacePlanMaxChanges - plan_.total_changes;
    // Other files of the batch took the room this one still has: read it
    // again on its own.
    const EntryFacts* looked = m.looked ? &*m.looked : nullptr;
    if (r.incomplete && r.planned.changes.size() < room) r = read(m.entry, looked, room);
    if (r.refused) return plan_.left_out.add(path(), std::move(*r.refused));
    if (r.not_text) {
      ++plan_.not_text;
      return;
    }
    PlannedFile& planned = r.planned;
    // Fewer changes fit than were read for: a file read one after the other
    // would have stopped at the last one that fits, before any later trouble.
    const bool cut = planned.changes.size() >= room;
    if (r.match_error && !cut) return plan_.left_out.add(path(), std::move(*r.match_error));
    if (cut && planned.changes.size() > room) planned.changes.resize(room);
    if (planned.changes.empty()) return;
    if ((r.perm & 0222) == 0) return plan_.left_out.add(path(), Message("replace.read_only"));
    if (r.trial_needed && cut && r.text_dropped) {
      // Its text was not kept: read on its own, as far as the room goes.
      r = read(m.entry, looked, room);
      if (r.refused) return plan_.left_out.add(path(), std::move(*r.refused));
      if (r.not_text) {
        ++plan_.not_text;
        return;
      }
      if (r.match_error && r.planned.changes.size() < room) return plan_.left_out.add(path(), std::move(*r.match_error));
      if (r.planned.changes.empty()) return;
      if ((r.perm & 0222) == 0) return plan_.left_out.add(path(), Message("replace.read_only"));
    }
    if (r.trial_needed && cut) r.trial = trial(r.text, planned.encoding, planned.changes.size());
    if (r.trial) return plan_.left_out.add(path(), std::move(*r.trial));
    places_->files[planned.identity] = plan_.files.size();
    for (const ReplaceFolderTrail* t = m.entry.trail.get(); t != nullptr; t = t->parent.get()) {
      if (!places_->folders.emplace(PlannedPlaces::folder_key(t->id), t->path).second) break;
    }
    plan_.total_changes += planned.changes.size();
    progress_.changes.store(plan_.total_changes, std::memory_order_relaxed);
    plan_.files.push_back(std::move(planned));
    if (plan_.total_changes >= kReplacePlanMaxChanges) plan_.full = true;
  }

  const ReplaceQuery& query_;
  const ReplaceMatcher& matcher_;
  const std::string templ_;
  const StopFlag& stop_;
  ReplaceProgress& progress_;
  ReplacePlan& plan_;
  LeftOutList walk_left_out_;
  std::shared_ptr<PlannedPlaces> places_ = std::make_shared<PlannedPlaces>();
  std::vector<Met> met_;
  std::size_t files_waiting_ = 0;
  std::uint64_t bytes_waiting_ = 0;
  std::set<std::pair<std::uint64_t, std::uint64_t>> folders_waiting_;  // device, inode
  std::size_t batch_size_ = 1;
  mutable std::atomic<std::uint64_t> kept_bytes_{0};  // texts kept by the batch being read
};

}  // namespace

Result<ReplacePlan> plan_replace(const std::vector<fs::path>& items, const ReplaceQuery& query, const StopFlag& stop,
                                 ReplaceProgress& progress) {
  auto matcher = TRY(compile_replace_matcher(query));
  ReplacePlan plan;
  plan.items = items;
  plan.query = query;
  Planner planner(query, *matcher, replace_template(query), stop, progress, plan);
  planner.walk(items);
  return plan;
}

}  // namespace quendral
