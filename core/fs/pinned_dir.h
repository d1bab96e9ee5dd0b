#pragma once
// Pinned folders: walks that change what they find reach every entry through
// an open folder handle and a single name, never by a path. Links are never
// followed; an entry is identified again before it is changed and left
// alone when it is no longer the same; new contents reach a file only
// through a temporary file in the same folder, synced and then renamed or
// linked into place.
//
// Refusals are I/O errors of kind "other" whose text is the rendered
// catalog text ("pinned.link", "pinned.changed", ...); `refusal_key` tells
// which one. Other failures are the operating system's errors.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/fs/entry_identity.h"

namespace quendral {

// An owned descriptor, closed when it goes.
class PinnedFd {
 public:
  PinnedFd() = default;
  explicit PinnedFd(int fd) : fd_(fd) {}
  ~PinnedFd() { reset(); }
  PinnedFd(PinnedFd&& o) noexcept : fd_(o.release()) {}
  PinnedFd& operator=(PinnedFd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = o.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset();

 private:
  int fd_ = -1;
};

// One open folder, shared by every entry listed from it; the descriptor is
// closed when the last copy goes. Device and inode come from the open
// descriptor, never from a path.
class PinnedDir {
 public:
  // Takes over `fd` and reads its device and inode.
  static Result<PinnedDir> adopt(PinnedFd fd);

  int fd() const { return handle_->get(); }
  std::uint64_t dev() const { return dev_; }
  std::uint64_t ino() const { return ino_; }

 private:
  PinnedDir(std::shared_ptr<const PinnedFd> h, std::uint64_t dev, std::uint64_t ino)
      : handle_(std::move(h)), dev_(dev), ino_(ino) {}
  std::shared_ptr<const PinnedFd> handle_;
  std::uint64_t dev_ = 0;
  std::uint64_t ino_ = 0;
};

// One entry listed from a pinned folder.
struct ChildEntry {
  std::filesystem::path path;  // the folder's path joined with the name
  PinnedDir dir;               // the folder that holds it
  std::string name;
  unsigned char type = 0;      // the listing's d_type; DT_UNKNOWN (0) when it told nothing
};

// An open entry (file or folder) with the facts of its descriptor.
struct OpenedEntry {
  PinnedFd fd;
  EntryFacts facts;
};

struct PinnedStart {
  PinnedDir dir;
  std::string name;
};

// The pinned parent folder of `path` and its last name. The parent must not
// itself be a link (earlier components resolve as usual). Empty, "/", and a
// last component "." or ".." are invalid input.
Result<PinnedStart> pin_parent_dir(const std::filesystem::path& path);

// The entries of the folder `folder` (sorted by their bytes, "." and ".."
// left out), opened through its parent's handle; it must still have device
// `dev` and inode `ino`.
Result<std::vector<ChildEntry>> read_pinned_dir_entries(const ChildEntry& folder, std::uint64_t dev,
                                                        std::uint64_t ino);

// A folder opened through its parent's handle, and what its listing gave:
// every name ("." and ".." left out) with its d_type, sorted by their bytes.
struct PinnedListing {
  PinnedDir dir;
  std::vector<std::pair<std::string, unsigned char>> names;
};

// Lists the folder `name` of `parent`, which must still have device `dev`
// and inode `ino`; `shown` names it in an error. No path is made per entry.
Result<PinnedListing> list_pinned_dir(const PinnedDir& parent, std::string_view name, std::uint64_t dev,
                                      std::uint64_t ino, const std::string& shown);

// Opens a file or folder for a change; it must still be `expected`
// (device, inode and change time) and must stay so while it is opened.
Result<OpenedEntry> open_in_pinned_dir(const PinnedDir& dir, std::string_view name, const EntryIdentity& expected);

// Opens a regular file for reading under the same checks.
Result<OpenedEntry> open_entry_checked(int dir_fd, std::string_view name, const EntryIdentity& expected);

// Opens the file or folder `name` that the caller has just looked at
// (`looked`, from stat_in_pinned_dir) without looking again: no link is
// followed, and the entry opened must be the one looked at.
Result<OpenedEntry> open_looked_entry(const PinnedDir& dir, std::string_view name, const EntryFacts& looked);

// Opens the entry `name` that the folder's listing gave as a regular file,
// without looking at it first: no link is followed, and what is opened
// must still be a regular file ("pinned.changed" otherwise). The facts are
// those of the open descriptor.
Result<OpenedEntry> open_listed_file(const PinnedDir& dir, std::string_view name);

struct EntryTimes {
  EntryTime atime;
  EntryTime mtime;
};

// Sets permission bits and times of an entry that is still `expected`; a
// value equal to the current one is not touched. The entry is held without
// being opened for reading, so that its owner changes a file whose mode
// forbids reading it (000) too. Files with other names (hard links) are
// refused. Returns the entry's new identity; an error of the system is its
// own words, without the entry's name, which the caller gives.
Result<EntryIdentity> apply_attrs_to_entry(const PinnedDir& dir, std::string_view name,
                                           const EntryIdentity& expected, const EntryTimes& current,
                                           const EntryTimes& wanted, std::uint32_t perm);

// Replaces the contents of the file `name`, which must still be `expected`,
// through a temporary file that gets the file's group, bits and flags.
// Returns the identity of the new file.
Result<EntryIdentity> write_temp_copy_in_pinned_dir(const PinnedDir& dir, std::string_view name,
                                                    const EntryIdentity& expected, std::string_view bytes);

// A temporary file beside a file it is to replace; its name is removed when
// it goes, unless it was renamed over the file.
class TempBeside {
 public:
  TempBeside(PinnedDir dir, std::string name, PinnedFd fd)
      : dir_(std::move(dir)), name_(std::move(name)), fd_(std::move(fd)) {}
  ~TempBeside();
  TempBeside(TempBeside&& o) noexcept
      : dir_(o.dir_), name_(std::exchange(o.name_, std::string())), fd_(std::move(o.fd_)), made_(o.made_) {}
  TempBeside& operator=(TempBeside&&) = delete;
  int fd() const { return fd_.get(); }
  // Lets the descriptor go once the bytes are written; the name stays ours
  // (and goes with it) until it is placed. A batch of thousands of files
  // then holds their names, not their descriptors.
  void close_fd() { fd_.reset(); }
  const PinnedDir& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  void placed() { name_.clear(); }
  // The temporary file's device and inode, which the file keeps once
  // renamed over its name (its change time is not known: -1).
  const EntryIdentity& made() const { return made_; }
  void set_made(const EntryIdentity& id) { made_ = id; }

 private:
  PinnedDir dir_;
  std::string name_;
  PinnedFd fd_;
  EntryIdentity made_{};
};

// What a folder gives the files made in it, looked at once for a whole
// batch of them: their group, and whether they may come with an
// access-control list or other extended attributes of their own.
struct NewFileFolder {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  std::uint32_t gid = 0;      // the group of a new file when the folder is setgid
  bool setgid = false;
  bool bare = false;          // no extended attribute at all, so no default ACL to inherit
};
Result<NewFileFolder> look_at_new_file_folder(const PinnedDir& dir);

// The first half of a replace: `bytes` written into a new temporary file
// beside `name` (whose facts are `target`), with the file's group,
// permission bits and flags. Not synced; nothing replaced yet. With
// `folder` (the facts of `dir`), the file is made with its final bits when
// its group is sure to be the file's, and a bare folder spares the look for
// inherited attributes.
Result<TempBeside> write_temp_beside(const PinnedDir& dir, std::string_view name, const EntryFacts& target,
                                     std::string_view bytes, const NewFileFolder* folder = nullptr);

// The second half: the temporary file renamed over `name` once `name` is
// checked to be still the file `expected` (device and inode) with at most
// `links` names. The caller syncs.
Status rename_temp_over(TempBeside& temp, std::string_view name, const EntryIdentity& expected,
                        std::uint64_t links);

// Creates `name`, where nothing is yet, as a copy of the open `source_fd`
// whose facts were `source`; never replaces anything ("sync.taken").
Result<EntryFacts> write_via_temp_in_pinned_dir(int dir_fd, std::string_view name, int source_fd,
                                                const EntryFacts& source, const StopFlag& stop);

// Whether `name` in folder A and in folder B hold the same bytes. A stop
// answers "different"; the caller sees the stop itself.
Result<bool> files_have_same_bytes(int dir_a, int dir_b, std::string_view name, const EntryIdentity& expected_a,
                                   const EntryIdentity& expected_b, const StopFlag& stop);

// Checks that the file `name` may have its contents replaced: still the
// expected entry (device and inode, and the change time when
// `ctime_counts`), at most `links` names (one, or two when the caller has
// given it a name of its own), no setuid or setgid, no flags beyond
// nodump, uarch and hidden, owned by the effective user.
Result<EntryFacts> check_replace_target(int dir_fd, std::string_view name, const EntryIdentity& expected,
                                        bool ctime_counts, std::uint64_t links = 1);

// The effective user id, asked of the system once.
std::uint32_t effective_uid();

// Gives a new file the wanted group and the permission bits without setuid
// and setgid; when the group cannot be given, the group bits are cleared.
Status copy_owner_and_mode(int fd, std::uint32_t perm, std::uint32_t gid);

// The access and modification times of `facts` set on the open file.
Status set_times_from_facts(int fd, const EntryFacts& facts);

// How a temporary name was put in place: moved (the temporary name is
// gone) or linked (it is a second name of the file, for the caller to
// remove).
enum class TempPlaced { Moved, Linked };
// Puts `temp_name` under `name` in the folder unless `name` exists
// ("sync.taken").
Result<TempPlaced> place_without_replacing(int dir_fd, std::string_view temp_name, std::string_view name);

// Reads until `count` bytes or the end of the file; the count read.
Result<std::size_t> read_full(int fd, char* buffer, std::size_t count);
// The same, but a short read that ends at `size` (the file's size by its
// status) is taken for the end without another read.
Result<std::size_t> read_up_to_size(int fd, char* buffer, std::size_t count, std::uint64_t size);

// Temporary names beside a target: ".<first 40 characters of the
// name>.quendral-<pid>-<nanoseconds>.tmp", and for a new file the same with
// "-<sequence>" before ".tmp".
std::string replace_temp_name(std::string_view name);
std::string new_file_temp_name(std::string_view name);

// The refusal "pinned.changed".
Error pinned_changed_error();
// The catalog key of a refusal made here ("pinned.link", "sync.taken",
// ...), or an empty view for any other error.
std::string_view refusal_key(const Error& error);

}  // namespace quendral
