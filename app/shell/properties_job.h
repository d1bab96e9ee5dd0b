#pragma once
// The thread body of the properties job: everything the properties dialog
// shows of one item on the disk (what it is, its size and file count, mode,
// owner, dates, flags and the facts of its content), or of several marked
// items together (how many of each kind, their size and file count). It
// sends one event: the properties, or the error that kept the item from
// being examined.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/channel.h"
#include "core/base/message.h"
#include "core/places/fact_row.h"

namespace quendral {

struct PreviewConfig;

struct ItemFlags {
  std::vector<std::string> set;  // names of the flags set
  bool system_flags = false;     // a system flag is set
  bool may_change = false;       // the user may change the user flags
  std::size_t offered = 0;       // user flags this system keeps
};

struct ZfsDatasetFacts {
  std::string dataset;
  std::string mountpoint;
  std::string compression;
  std::string ratio;
  std::uint64_t used = 0;
  std::uint64_t available = 0;
  std::uint64_t referenced = 0;
  std::uint64_t quota = 0;     // 0: none
  std::uint64_t refquota = 0;  // 0: none
  std::optional<std::uint64_t> snapshots;
};

struct ItemProperties {
  std::filesystem::path path;
  std::string kind;  // "file", "folder" or "symlink"
  std::optional<std::string> link_target;
  std::optional<std::uint64_t> size;  // none when measuring failed
  std::uint64_t file_count = 0;
  std::optional<Message> read_problem;  // a folder that cannot be listed
  std::optional<std::int64_t> modified;
  std::optional<std::int64_t> accessed;
  std::optional<std::int64_t> created;
  std::optional<std::uint32_t> mode;  // the twelve mode bits
  bool read_only = false;             // no write bit set
  std::optional<std::uint32_t> uid;
  std::optional<std::uint32_t> gid;
  std::optional<std::string> owner_names;  // "user:group", each a name or the number
  std::optional<ZfsDatasetFacts> zfs;
  std::optional<std::string> package;
  std::optional<ItemFlags> flags;
  // What the file holds (content_fact_rows).
  std::optional<std::vector<FactRow>> fact_rows;
  bool disk_image = false;  // the facts are a disk image's (disk_image_fact_rows)
};

struct PropertiesFailure {
  std::string error;  // the system's description
};

// Several items of one folder taken together.
struct SelectionProperties {
  std::filesystem::path folder;
  std::size_t files = 0;    // items that are files (or anything but a folder or a link)
  std::size_t folders = 0;
  std::size_t links = 0;    // symbolic links, not followed
  std::size_t missing = 0;  // items gone since they were marked
  std::uint64_t size = 0;   // of everything in them
  std::uint64_t file_count = 0;
};

using PropertiesEvent = std::variant<PropertiesFailure, ItemProperties, SelectionProperties>;
inline bool is_final_event(const PropertiesEvent&) { return true; }

// The properties of `path` (read now, on the calling thread). A video or
// sound file that no other reader describes is asked of ffprobe the way
// `preview` lets tools run (the default settings without one).
PropertiesEvent read_item_properties(const std::filesystem::path& path);
PropertiesEvent read_item_properties(const std::filesystem::path& path, const PreviewConfig& preview);

// The facts of a regular file's content that is no disk image, by the
// first kind that knows it: a later part of a 7z split into parts (by its
// name), what the provider of its place says (a container image's tags and
// layers), an archive's files or a mailbox's messages. None for other
// files.
std::optional<std::vector<FactRow>> content_fact_rows(const std::filesystem::path& path);

// The properties of the items `paths` of `folder`, taken together (read
// now, on the calling thread; a link is counted, not followed).
SelectionProperties read_selection_properties(const std::filesystem::path& folder,
                                              const std::vector<std::filesystem::path>& paths);

// Sends read_item_properties(path, preview).
void properties_job(Sender<PropertiesEvent> sender, std::filesystem::path path, const PreviewConfig& preview);
// Sends read_selection_properties(folder, paths).
void selection_properties_job(Sender<PropertiesEvent> sender, std::filesystem::path folder,
                              std::vector<std::filesystem::path> paths);

}  // namespace quendral
