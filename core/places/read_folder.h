#pragma once
// Reading a plain folder into the rows a panel shows.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/base/short_text.h"
#include "core/places/entry_place.h"

namespace quendral {

// One row of a folder listing. The ".." row, which leads to the parent, is
// recognised by its name being exactly "..". A listing of a large folder
// keeps many of these, so the record stays small: the full path is put
// together when asked for.
struct FolderEntry {
  EntryName name;  // as stored on disk; up to 20 bytes kept in the row
  bool is_dir : 1 = false;           // a folder, or a link to one; the ".." row too
  bool is_link : 1 = false;          // a symbolic link
  bool is_executable : 1 = false;    // a file its owner, group or others may run
  bool is_hidden : 1 = false;        // the name starts with a dot
  bool place_is_folder : 1 = false;  // `place` is the folder the row was listed from
  // The entry is listed, yet its facts could not be read (a folder the
  // user may read but not enter): size and time are unknown, and the mode
  // holds the kind alone, as the folder's listing told it.
  bool facts_unknown : 1 = false;
  // st_mode of the entry itself (not followed). On Linux the file type and
  // permission bits all lie in the low 16 bits.
  std::uint16_t mode = 0;
  EntryPlace place;
  std::uint64_t size = 0;  // bytes; a link's target size, 0 for a broken link
  // The modification time in nanoseconds since the epoch: 0 for a time
  // before it, and a time after the year 2554 is kept as the latest one
  // these 64 bits hold.
  std::uint64_t mtime_ns = 0;

  // The modification time in whole seconds since the epoch.
  std::uint64_t mtime() const { return mtime_ns / 1'000'000'000; }
  // The full path.
  std::string path() const;
  bool is_parent_row() const { return name == ".."; }
  bool operator==(const FolderEntry& other) const;
};

// `name` in the folder `folder`: one separator between them.
std::string join_entry_path(std::string_view folder, std::string_view name);

// A modification time as the nanoseconds FolderEntry keeps.
std::uint64_t entry_time_ns(std::int64_t seconds, std::int64_t nanoseconds);

// The parent folder of `folder`, or an empty path when it has none (the
// root, or a relative path of one component). Trailing separators are
// ignored.
std::filesystem::path parent_folder(const std::filesystem::path& folder);

// The ".." row for `folder`: its path is the parent, it is a folder.
FolderEntry parent_row(const std::filesystem::path& parent);

// A folder's rows once their names and kinds are read and before the
// facts of each entry are: `is_dir` (a link's target looked at) and
// `is_hidden` hold, size, time and mode not yet. The facts of some rows can
// be read at once, on the folder already open; the read of the rest passes
// them over.
class RowsBeforeFacts {
 public:
  RowsBeforeFacts(int folder_fd, std::vector<FolderEntry>& rows) : fd_(folder_fd), rows_(rows) {}
  std::span<const FolderEntry> rows() const { return rows_; }
  // Reads the facts of the rows at `positions` (the ".." row has none).
  // A row gone meanwhile keeps the mode 0 and is dropped from the listing.
  void read_facts(std::span<const std::uint32_t> positions);

 private:
  int fd_;
  std::vector<FolderEntry>& rows_;
};

// Handed the rows before their facts are read. Not owned: the caller's
// callable outlives the read.
class NamesRead {
 public:
  NamesRead() = default;
  template <class F>
  explicit NamesRead(F& f)
      : context_(&f), call_([](void* c, RowsBeforeFacts& rows) { (*static_cast<F*>(c))(rows); }) {}
  explicit operator bool() const { return call_ != nullptr; }
  void operator()(RowsBeforeFacts& rows) const { call_(context_, rows); }

 private:
  void* context_ = nullptr;
  void (*call_)(void*, RowsBeforeFacts&) = nullptr;
};

// The entries of `folder` in the order the system gives them, led by a ".."
// row when the folder has a parent. Hidden entries are left out unless
// `show_hidden`. An entry that vanishes while it is read is skipped; one
// whose facts cannot be read for another reason is listed with them
// unknown (`facts_unknown`). Fails
// with the system's error when the folder cannot be opened or read. Where
// the file system tells every entry's kind with its name, `names_read` is
// handed the rows before their facts are read (a large folder's first
// screen can be found and shown meanwhile); where it does not, never.
Result<std::vector<FolderEntry>> read_folder(const std::filesystem::path& folder, bool show_hidden,
                                             NamesRead names_read = {});

// The entries of `folder` of the given names, in the order of `names`: the
// facts of those alone, as read_folder gives them, for a listing that is
// brought up to date by the names that changed. A name that is gone, that
// is not that of an entry right inside the folder ("", ".", "..", a name
// with a separator) or that is hidden while `show_hidden` is off gives no
// entry. Fails with the system's error when the folder cannot be opened.
Result<std::vector<FolderEntry>> read_folder_entries(const std::filesystem::path& folder,
                                                     std::span<const std::string> names, bool show_hidden);

}  // namespace quendral
