#pragma once
// The events of the file-operation job: first the paths it changes, one
// Progress before each item (and more while a folder is copied), then
// exactly one Done.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error.h"
#include "core/base/message.h"
#include "core/base/touched_paths.h"
#include "core/fs/undo_entry.h"
#include "core/places/members_left_out.h"

namespace quendral {

// An item that failed: the item as given (for a pack: the archive) and why.
struct FileOpFailure {
  std::filesystem::path path;
  Error error;
};

// The position, counted from 0, of the item about to be worked on, or
// being worked on: a folder's copy tells now and then how many of its
// files it has copied so far.
struct FileOpProgress {
  std::uint64_t position = 0;
  std::uint64_t files_done = 0;
};

struct FileOpDone {
  std::vector<FileOpFailure> failures;  // in the order they happened
  UndoEntry entry;
  // Present only when the job was stopped: how far it got.
  std::optional<Message> stop_text;
  // An extraction: the members of the archives it did not write.
  MembersLeftOut left_out;
  // A stopped copy: where the copy the stop cut short stands, as far as it
  // came; a stopped move to another disk: where the part of the item it
  // moved so far stands.
  std::optional<std::filesystem::path> cut_short;
  // Present with the stop text: how many of the items were done (the one
  // the stop came in and those after it were neither done nor failed).
  std::optional<std::uint64_t> stopped_done;
};

// What the undo job reports when it has undone an entry.
struct UndoDone {
  Message what;  // the undone entry's description
  std::vector<Message> left;  // one line per item left unchanged, with the reason
  std::vector<std::filesystem::path> restored;
  std::vector<std::filesystem::path> touched;  // whose folders changed
  // A stopped undo: how far it got, and the items it left to take back.
  std::optional<Message> stop_text;
  std::optional<UndoEntry> rest;
};

// Sent from the job's own thread before it changes anything: the paths whose
// folder sizes it makes stale, with the folders above them, made there so
// that the run loop never goes through the items one by one.
struct FileOpTouched {
  std::shared_ptr<const TouchedPaths> paths;
};

using FileOpEvent = std::variant<FileOpProgress, FileOpDone, UndoDone, FileOpTouched>;
inline bool is_final_event(const FileOpEvent& e) {
  return std::holds_alternative<FileOpDone>(e) || std::holds_alternative<UndoDone>(e);
}

}  // namespace quendral
