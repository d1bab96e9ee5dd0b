#pragma once
// One read of a folder for the walks of the indexer (the name index build,
// the scan of indexed folders, folder sizes): the names with their types as
// the listing gives them, and the folder kept open so that entries can be
// examined relative to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quendral {

struct ListedEntry {
  enum class Kind : std::uint8_t { Folder, File, Link, Other };
  std::string name;  // as on disk
  Kind kind = Kind::Other;
};

struct ListedFolder {
  int fd = -1;  // the open folder, for fstatat on its entries
  std::vector<ListedEntry> entries;  // in listing order, without "." and ".."

  ListedFolder(int folder_fd, std::vector<ListedEntry> listed) : fd(folder_fd), entries(std::move(listed)) {}
  ListedFolder(ListedFolder&& o) noexcept : fd(o.fd), entries(std::move(o.entries)) { o.fd = -1; }
  ListedFolder& operator=(ListedFolder&&) = delete;
  ~ListedFolder();
};

// Calls `visit` with each entry of `folder` (a link to a folder is
// followed), in listing order, without "." and ".."; false when it cannot be
// opened. Types as list_folder_entries gives them.
bool read_folder_entries(const std::string& folder,
                         const std::function<void(std::string_view name, ListedEntry::Kind kind)>& visit);

// Reads `folder` (a link to a folder is followed); none when it cannot be
// opened. An entry whose type the listing does not give is examined itself
// (links not followed); one that cannot be examined counts as Other.
std::optional<ListedFolder> list_folder_entries(const std::string& folder);

// The memory a FolderEntryReader reads listings into, kept by its caller
// from folder to folder. Made on first use and never cleared: the kernel
// writes only as much of it as a listing takes, so the pages that small
// folders never reach are never touched.
class ListingBuffer {
 public:
  char* data();
  std::size_t size() const;

 private:
  std::unique_ptr<char[]> bytes_;
};

// Reads an open folder's entries straight from the kernel's listing in
// large steps, names not copied, for the walks that look at each entry once.
// The reader neither owns nor closes the folder; `buffer` is the caller's,
// kept from folder to folder.
class FolderEntryReader {
 public:
  struct Entry {
    const char* name;                       // valid until the next call of `next`
    std::optional<ListedEntry::Kind> kind;  // none when the listing does not give it
  };
  FolderEntryReader(int folder_fd, ListingBuffer& buffer);
  // The next entry other than "." and ".."; none at the end, or when the
  // folder cannot be read any further.
  std::optional<Entry> next();

 private:
  int fd_;
  ListingBuffer& buffer_;
  std::size_t at_ = 0, filled_ = 0;
};

// The kind of a file by its mode.
ListedEntry::Kind kind_of_mode(unsigned mode);

// `name` in `folder`, with one "/" between them.
std::string join_folder_path(std::string_view folder, std::string_view name);

// Whether `folder` holds a folder named "snapshot" (links followed), which
// makes a ".zfs" folder the ZFS snapshot tree: never entered by the walks.
bool is_zfs_snapshot_tree(const std::string& folder);

}  // namespace quendral
