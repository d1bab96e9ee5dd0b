#pragma once
// The first pass of replace in many files: the chosen files and folders
// walked through pinned folders, every change found and previewed, and
// each planned file recorded as it was read (identity and BLAKE3 hash), so
// that the apply writes nothing into a file that changed in between. The
// plan reads files and changes none.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/fs/entry_identity.h"
#include "core/fs/walk_limits.h"
#include "core/replace/replace_matcher.h"
#include "core/replace/replace_text.h"
#include "core/text/text_decoding.h"

namespace quendral {

// A plan ends once it holds this many changes.
inline constexpr std::uint64_t kReplacePlanMaxChanges = 20000;

// Counters the dialog reads while a plan or an apply runs: files looked
// at (plan) or reached (apply), changes found or made.
struct ReplaceProgress {
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> changes{0};
};

struct PlannedFile {
  EntryIdentity identity;
  std::filesystem::path path;
  std::string hash;  // BLAKE3 of the bytes read, 64 lower-case hex digits
  std::vector<ReplaceChange> changes;  // index = match ordinal
  TextEncoding encoding = TextEncoding::Utf8;
};

// Files written together share their change time to the clock's tick, and
// inode numbers run in sequence: every field is mixed through all bits.
struct PlannedIdentityHash {
  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    return x ^ (x >> 31);
  }
  std::size_t operator()(const EntryIdentity& id) const {
    std::uint64_t h = mix(id.ino);
    h = mix(h ^ id.dev);
    h = mix(h ^ static_cast<std::uint64_t>(id.ctime.sec));
    return static_cast<std::size_t>(mix(h ^ id.ctime.nsec));
  }
};

// The planned files, and every folder on the way down to one, by identity:
// a file by device, inode and change time, with its index in the plan's
// files (whose path is where it was met); a folder by device and inode
// alone (`folder_key`), since names made or removed in it change its
// change time and leave it the same folder, with the path it was met at.
struct PlannedPlaces {
  static EntryIdentity folder_key(const EntryIdentity& id) { return EntryIdentity{id.dev, id.ino, {}}; }
  std::unordered_map<EntryIdentity, std::size_t, PlannedIdentityHash> files;
  std::unordered_map<EntryIdentity, std::filesystem::path, PlannedIdentityHash> folders;
};

struct ReplacePlan {
  std::vector<PlannedFile> files;  // every file with a change, in walk order
  LeftOutList left_out;            // file refusals first, then the walk's
  std::vector<std::filesystem::path> items;
  ReplaceQuery query;
  std::shared_ptr<const PlannedPlaces> places;
  std::uint64_t looked = 0;    // regular files read as candidates
  std::uint64_t not_text = 0;  // of them, not text; never listed
  std::uint64_t total_changes = 0;
  bool full = false;     // ended at kReplacePlanMaxChanges
  bool stopped = false;  // the stop flag was set when it ended
};

// Plans `query` over `items`: the matcher's refusal, or the plan.
Result<ReplacePlan> plan_replace(const std::vector<std::filesystem::path>& items, const ReplaceQuery& query,
                                 const StopFlag& stop, ReplaceProgress& progress);

}  // namespace quendral
