/*
 * Gathers the properties of one item, or the totals of several, by calling many small readers on
 * the calling thread. An item is looked at twice, as itself and with links followed: the first
 * look settles whether it is a link, the second supplies mode, owner and dates. Size, ZFS space,
 * flags and content facts are then added one by one, and a reader that gives nothing leaves its
 * field empty instead of failing the whole. The facts of the content come from a chain in which
 * the first reader that answers wins. The job functions only wrap these readers and send their one
 * result through the channel.
 */
#include "app/shell/properties_job.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/base/ascii_case.h"
#include "core/history/zfs_properties.h"
#include "core/base/stop.h"
#include "core/fs/file_flags.h"
#include "core/fs/owner_name.h"
#include "core/i18n/os_error_text.h"
#include "core/index/measure_folder.h"
#include "core/archive/archive_facts.h"
#include "core/archive/archive_file_kind.h"
#include "core/archive/disk_image_facts.h"
#include "core/data/dbase_facts.h"
#include "core/data/geodata_facts.h"
#include "core/pictures/tracker_module.h"
#include "core/fs/split_volume.h"
#include "core/config/preview_config.h"
#include "core/models/model_file_facts.h"
#include "core/models/neural_model_facts.h"
#include "core/pictures/archive_pictures.h"
#include "core/pictures/media_facts.h"
#include "core/pictures/picture_facts.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace {

// A time the file system reports, when it is a whole instant.
std::optional<std::int64_t> statx_seconds(const struct statx_timestamp& t, bool present) {
  // A nanosecond part of a full second or more is no valid time, so the whole stamp counts as
  // absent, like one the file system did not report.
  if (!present || t.tv_nsec >= 1'000'000'000u) return std::nullopt;
  return static_cast<std::int64_t>(t.tv_sec);
}

std::optional<std::string> link_target_of(const std::filesystem::path& path) {
  std::string buffer(4096, '\0');
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink neither ends the text with a null nor tells when it cut it, so a full buffer may
    // hold only part of the target. A target of exactly 4096 bytes is therefore read again with
    // 8192.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Why a folder cannot be opened for listing; none when it can.
std::optional<Message> folder_read_problem(const std::filesystem::path& path) {
  DIR* dir = ::opendir(path.c_str());
  // errno is read straight after opendir, before another call can change it.
  if (dir == nullptr) return os_error_message(errno);
  ::closedir(dir);
  return std::nullopt;
}

}  // namespace

PropertiesEvent read_item_properties(const std::filesystem::path& path) {
  return read_item_properties(path, default_preview_config());
}

// Fails only when the item itself cannot be examined; whatever goes wrong after that shows as an
// empty field.
PropertiesEvent read_item_properties(const std::filesystem::path& path, const PreviewConfig& preview) {
  struct statx own {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &own) != 0)
    return PropertiesFailure{std::strerror(errno)};
  // A link whose target cannot be reached keeps the link's own status, so a dangling link still
  // gets a mode, owner and dates.
  struct statx seen = own;
  struct statx followed {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &followed) == 0) seen = followed;
  const bool is_link = S_ISLNK(own.stx_mode);
  const bool is_folder = S_ISDIR(seen.stx_mode);
  const bool is_regular = S_ISREG(seen.stx_mode);

  ItemProperties p;
  p.path = path;
  // The link test comes first: a link to a folder is called "symlink", yet is_folder holds for it,
  // so the folder checks below run on its target.
  p.kind = is_link ? "symlink" : is_folder ? "folder" : "file";
  if (is_link) p.link_target = link_target_of(path);

  // The stop flag is made here, so the caller has no means to end a long walk. When measuring
  // fails, size stays empty and file_count stays 0.
  if (auto measured = measure_folder(path.native(), StopFlag())) {
    p.size = measured->bytes;
    p.file_count = measured->files;
  }
  if (is_folder) p.read_problem = folder_read_problem(path);
  // A folder on ZFS shows its dataset's space (zfs asked at most every ten
  // seconds per dataset).
  if (is_folder) {
    if (auto zfs = history::zfs_properties(path)) {
      // Filled by position, so the order must match the fields of ZfsDatasetFacts; the last one,
      // snapshots, is left unknown.
      p.zfs = ZfsDatasetFacts{zfs->dataset,  zfs->mount_folder, zfs->compression, zfs->compress_ratio, zfs->used,
                              zfs->available, zfs->referenced,  zfs->quota,       zfs->refquota,       std::nullopt};
    }
  }

  // The mask drops the file type bits: 0100644 becomes 0644. That mode has the owner's write bit
  // (0200), so it is not read_only, while 0444 is.
  p.mode = seen.stx_mode & 07777u;
  p.read_only = (seen.stx_mode & 0222u) == 0;
  p.uid = seen.stx_uid;
  p.gid = seen.stx_gid;
  p.owner_names = owner_name(seen.stx_uid) + ":" + group_name(seen.stx_gid);

  p.modified = statx_seconds(seen.stx_mtime, (seen.stx_mask & STATX_MTIME) != 0);
  p.accessed = statx_seconds(seen.stx_atime, (seen.stx_mask & STATX_ATIME) != 0);
  p.created = statx_seconds(seen.stx_btime, (seen.stx_mask & STATX_BTIME) != 0);

  if (auto flags = file_flag_names(path)) {
    ItemFlags f;
    f.set = flags.value().set;
    f.system_flags = flags.value().system_flags;
    f.may_change = flags.value().may_change;
    f.offered = flags.value().offered.size();
    p.flags = std::move(f);
  }

  // A neural network's facts, also for a Core ML package, which is a folder;
  // anything else gets facts only when it is a regular file.
  if (is_neural_model(path)) {
    if (auto neural = read_neural_model_facts(path)) p.fact_rows = neural_facts_lines(*neural);
  } else if (is_regular) {
    // A disk image is told by what its own bytes say; 7-Zip is not asked.
    if (is_disk_image_name(path)) p.fact_rows = disk_image_fact_rows(path);
    // Decided by whether facts were found, not by the name: a file merely named like a disk image
    // goes on to the general readers.
    p.disk_image = p.fact_rows.has_value();
    if (!p.disk_image) p.fact_rows = content_fact_rows(path);
  }
  // Asked only when the readers above found nothing, since it may have to run an outside tool.
  if (is_regular && !p.fact_rows) p.fact_rows = media_facts(preview, path.string());
  if (is_regular) add_geodata_facts(p.fact_rows, preview, path.string());
  return p;
}

// The order of the readers matters, as the first one that answers ends the search. A split part is
// told by its name alone, before any reader looks at its content.
std::optional<std::vector<FactRow>> content_fact_rows(const std::filesystem::path& path) {
  if (std::optional<SplitVolume> part = split_volume_base(path.filename().native()))
    return std::vector<FactRow>{{Message("facts.part"),
                                 Message("facts.part_of", {{"n", std::to_string(part->number)}, {"first", part->first}})}};
  if (auto model = local_model_facts(path)) return model;
  if (auto picture = picture_facts(path.string())) return picture;
  if (auto table = dbase_fact_rows(path)) return table;
  if (auto module = tracker_module_facts(path)) return module_facts_lines(*module);
  // A comic book's pages are its pictures.
  if (ascii_lower(path.extension().native()) == ".cbz")
    if (auto pages = archive_picture_names(path))
      return std::vector<FactRow>{{Message("facts.pages"), Message::as_is(std::to_string(pages->size()))}};
  // The place's own provider goes before the general archive reader, so its more particular facts
  // win where both could answer.
  if (auto held = place_provider_for(path)->facts(path)) return held;
  return archive_fact_rows(path);
}

SelectionProperties read_selection_properties(const std::filesystem::path& folder,
                                              const std::vector<std::filesystem::path>& paths) {
  SelectionProperties out;
  out.folder = folder;
  for (const std::filesystem::path& path : paths) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      // Every lstat error counts as missing, not only a name that is gone.
      ++out.missing;
      continue;
    }
    if (S_ISLNK(st.st_mode))
      ++out.links;
    else if (S_ISDIR(st.st_mode))
      ++out.folders;
    else
      ++out.files;
    // An item that cannot be measured is still counted by its kind but adds nothing to the size,
    // so the totals may be too low.
    if (auto measured = measure_folder(path.native(), StopFlag())) {
      out.size += measured->bytes;
      out.file_count += measured->files;
    }
  }
  return out;
}

// The path is the job's own copy, but `preview` is a reference and must outlive the job. A failed
// send is ignored, as nobody is left to tell.
void properties_job(Sender<PropertiesEvent> sender, std::filesystem::path path, const PreviewConfig& preview) {
  (void)sender.send(read_item_properties(path, preview));
}

void selection_properties_job(Sender<PropertiesEvent> sender, std::filesystem::path folder,
                              std::vector<std::filesystem::path> paths) {
  (void)sender.send(read_selection_properties(folder, paths));
}

}  // namespace quendral
