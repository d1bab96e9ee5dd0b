#pragma once
// What the permissions-and-dates job sends: one event per run, at its end.
// A plan run answers with a plan (or why it could not begin); an apply run
// with what it changed and the undo entry for it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/base/error.h"
#include "core/fs/entry_identity.h"
#include "core/fs/undo_entry.h"

namespace quendral {

struct EntryIdentityHash {
  std::size_t operator()(const EntryIdentity& id) const {
    std::size_t h = std::hash<std::uint64_t>{}(id.dev);
    h = h * 1000003u ^ std::hash<std::uint64_t>{}(id.ino);
    h = h * 1000003u ^ std::hash<std::int64_t>{}(id.ctime.sec);
    return h * 1000003u ^ std::hash<std::uint32_t>{}(id.ctime.nsec);
  }
};

struct PlannedEntry {
  std::filesystem::path path;
  bool folder = false;
};

// What a plan will change, by identity: the entries themselves and every
// folder that must be gone through to reach them.
struct AttrsPlannedSets {
  std::unordered_map<EntryIdentity, PlannedEntry, EntryIdentityHash> entries;
  std::unordered_map<EntryIdentity, std::filesystem::path, EntryIdentityHash> folders_on_way;
};

// One planned change, as the dialog lists it.
struct AttrsPlanItem {
  std::filesystem::path path;
  AttrValues before;
  AttrValues after;
  bool folder = false;
};

// At most this many items are kept for the list; the count goes on.
inline constexpr std::size_t kAttrsPlanShown = 2000;

struct AttrsPlan {
  std::optional<EntryTime> date;
  std::vector<AttrsPlanItem> items;
  std::vector<Message> left_out;  // "path: why" lines
  std::vector<std::filesystem::path> marked;
  std::string mode_text;
  std::string date_text;
  bool access_too = false;
  bool recursive = false;
  std::shared_ptr<const AttrsPlannedSets> planned;
  std::uint64_t total = 0;  // the number of planned entries
  std::uint64_t number = 0;
  bool stopped_early = false;
};

namespace attrs_event {
struct Plan {
  AttrsPlan plan;
};
struct Failed {
  Error error;  // why the run could not begin
};
struct Done {
  std::vector<Message> lines;
  UndoEntry entry;
  std::uint64_t changed = 0;
};
}  // namespace attrs_event

using AttrsEvent = std::variant<attrs_event::Plan, attrs_event::Failed, attrs_event::Done>;
inline bool is_final_event(const AttrsEvent&) { return true; }

// The progress of a run: written by the job, read by the screen.
using AttrsCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

}  // namespace quendral
