#pragma once
// A full build of the name index: every file, folder and link under the
// name roots, less the folders the name exclusions leave out, plus the
// members of archives in the archive zone. Folders are listed in parallel
// on the work pool, but a small tree is walked on the calling thread alone;
// links are never followed.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/archive_zone.h"
#include "core/index/folder_listing.h"
#include "core/index/name_index.h"

namespace quendral {

// The `name_exclude` list made ready for the walks: a bare name leaves out
// every folder of that name, any other text the folder at that path with
// everything below it (compared component by component). Folders named
// ".mount_..." directly in the temporary folder (packed applications'
// mounts) are always left out, and so are the mount points of `unwalked`
// (the kernel's virtual file systems) with everything below them.
class NameExclusions {
 public:
  explicit NameExclusions(const std::vector<std::string>& exclusions, const std::vector<std::string>& unwalked = {});
  bool leaves_out(std::string_view parent, std::string_view name, std::string_view path) const;
  // Whether `path` lies in one of the unwalked mounts (or is one).
  bool unwalked(std::string_view path) const;

 private:
  std::vector<std::string> names_;
  std::vector<std::string> paths_;
  std::vector<std::string> unwalked_;  // path_comparison_key forms
  std::string temporary_;
};

// The children of `folder` that the index takes, one at a time in listing
// order, read straight from the kernel's listing: everything but the
// folders left out, names made valid UTF-8 (and as on disk, for the paths
// below them), a folder by its own type (links
// not followed). A folder that cannot be read, or a ".zfs" folder holding
// "snapshot", has none. Reads into a buffer its thread keeps (one of its
// own while another reader holds that one).
class IndexFolderReader {
 public:
  struct Child {
    std::string_view name;     // valid until the next call of `next`
    std::string_view on_disk;  // the name's bytes on disk, as long
    bool folder;
  };
  // Both are the caller's and outlive the reader.
  IndexFolderReader(const std::string& folder, const NameExclusions& exclusions);
  IndexFolderReader(const IndexFolderReader&) = delete;
  IndexFolderReader& operator=(const IndexFolderReader&) = delete;
  ~IndexFolderReader();
  std::optional<Child> next();

 private:
  const std::string& folder_;
  const NameExclusions& exclusions_;
  int fd_ = -1;
  bool holds_thread_buffer_ = false;
  std::unique_ptr<ListingBuffer> own_buffer_;
  std::optional<FolderEntryReader> reader_;
  std::string mended_;
};

// The children of `folder` as nodes without children of their own, as
// IndexFolderReader gives them, named as on disk.
std::vector<IndexNode> list_folder_for_index(const std::string& folder, const NameExclusions& exclusions);

// What filling a folder's children needs to know of the folder.
struct FillContext {
  std::string path;  // the folder's full path
  const NameExclusions& exclusions;
  const ArchiveZone* zone;
  bool zone_answer;  // archives directly in this folder get their members
  const NameIndex* previous;  // for archives that did not change
  unsigned level;             // of the children being filled below their root: a root's children are at 1
};

// Gives a folder node (a child of the context's folder) its children,
// recursively, in parallel for the top 31 levels; gives an archive node
// (one with an archive's name in a folder of the zone) its stamp and
// members. Any other node is left as it is.
void fill_folder(const FillContext& context, IndexNode& node);

// Builds the index of `roots` from scratch, reusing only the member lists of
// unchanged archives from `previous` (held for reading by the caller). A
// root that cannot be read, or lies in an unwalked mount, is an entry
// without children. Never fails.
NameIndex build_name_index(const std::vector<std::string>& roots, const std::vector<std::string>& exclusions,
                           std::shared_ptr<const ArchiveZone> zone, const NameIndex* previous,
                           const std::vector<std::string>& unwalked = {});

}  // namespace quendral
