/*
 * Frees disk space for entries of the disk-use report. clear_one_disk_entry picks the way by the
 * entry's kind first and its key second, since some places need more than deletion: the helper may
 * be using them, or a container runtime owns them. Except for images, it then measures the paths
 * again to learn what was freed. clear_rebuildable_entries runs it over a whole list, while
 * match_disk_clear_target and disk_entry_name translate between entries and the names a user
 * types.
 */
#include "core/space/disk_clearing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <system_error>

#include "core/base/ascii_case.h"
#include "core/base/error.h"
#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/config/config.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_lock.h"
#include "core/helper/helper_requests.h"
#include "core/index/measure_folder.h"
#include "core/models/model_rows.h"
#include "core/platform/atomic_write.h"
#include "core/platform/kept_file.h"
#include "core/platform/program_folders.h"
#include "core/store/forget_everything.h"
#include "core/store/open_store.h"
#include "core/text/text_lines.h"
#include "core/tools/container_images.h"
#include "core/tools/tool_kinds.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The age from which a folder may go while the helper runs. A day has 86400 seconds, so one
// exactly a day old still stays.
constexpr long long kInsideKeptSeconds = 86401;

// A path that yields no measurement counts as 0 bytes.
std::uint64_t measured_now(const std::vector<fs::path>& paths) {
  std::uint64_t total = 0;
  for (const auto& path : paths)
    if (const auto size = measure_folder(path.string(), StopFlag{})) total += size->bytes;
  return total;
}

// Truncating keeps the same file, so a process that has the log open goes on writing to it.
// Deleting it would leave that process writing to an unlinked file whose space is not given back
// until it closes.
Status empty_files(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    // Without O_CREAT a missing log is not made; a file that cannot be opened is passed over.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    const OwnedFd held(fd);
    int rc;
    // A signal may interrupt the call before it has done anything, so it is simply tried again.
    while ((rc = ::ftruncate(fd, 0)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return Error::os(errno, path.string());
  }
  return {};
}

// The store emptied in place: by the helper that owns it, or, with none, by
// opening it here. Either way the transcripts, settings and indexed folders
// stay.
Status forget_store(const DiskEntry& entry, helper::HelperClient& client, bool running) {
  if (running) {
    helper::send_forget(client);
    return {};
  }
  if (entry.paths.empty()) return {};
  // The first path is the database itself; own entries list their main part first and the "-wal"
  // and "-shm" files after it.
  const fs::path& db = entry.paths.front();
  struct stat st {};
  // With no database there is nothing to forget, and none is opened.
  if (::stat(db.c_str(), &st) != 0) return {};
  auto store = open_store(db);
  if (!store) return std::move(store).error();
  return forget_everything(**store);
}

// With no helper running every folder goes. Otherwise only old ones do, as the helper may still be
// using the recent ones.
Status clear_inside(const DiskEntry& entry, bool running) {
  if (!running) return remove_paths(entry.paths);
  const long long now = static_cast<long long>(std::time(nullptr));
  std::vector<fs::path> old;
  for (const auto& path : entry.paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    const long long age = now - static_cast<long long>(st.st_mtime);
    // With now at 1000000, a folder changed at 913599 has age 86401 and goes, while one changed at
    // 913600 stays. A time in the future also keeps the folder.
    if (st.st_mtime <= now && age >= kInsideKeptSeconds) old.push_back(path);
  }
  return remove_paths(old);
}

// Compares spelling alone and never asks the disk, so it still works once the folder has been
// deleted, which is when drop_outside_lines needs it.
bool same_path(const fs::path& a, const fs::path& b) {
  return a.lexically_normal() == b.lexically_normal();
}

// Drops the lines naming the cleared folders. A file that cannot be read
// now is left alone rather than replaced by a shorter list.
void drop_outside_lines(const std::vector<fs::path>& cleared) {
  const auto file = made_outside_file();
  if (!file) return;
  const auto read = read_kept_file(*file, kMadeOutsideCap, KeptFileLinks::Refuse);
  if (!read || !*read) return;
  const std::string& text = **read;
  std::string kept;
  bool first = true;
  for (const std::string_view line : text_lines(text)) {
    bool dropped = false;
    // Empty lines name no folder, so they are kept and not compared.
    for (const auto& path : cleared) dropped = dropped || (!line.empty() && same_path(fs::path(line), path));
    if (dropped) continue;
    // The newline goes before each kept line but the first, and one more closes the text: "/x" and
    // "/y" give "/x\n/y\n". With every line dropped a lone newline remains, which the report skips
    // as an empty line.
    if (!first) kept += '\n';
    kept += line;
    first = false;
  }
  kept += '\n';
  (void)write_file_atomically(*file, kept, true);
}

Result<std::uint64_t> clear_image(const DiskEntry& entry, const Config& config) {
  std::string_view reference = entry.key;
  while (reference.starts_with("image:")) reference.remove_prefix(6);
  const auto runtime = find_container_runtime(config.preview.container);
  if (!runtime) return Error::message(no_runtime_message());
  // Images can share layers, so removing one may free less than its own size. The runtime's total
  // before and after tells the difference: 900 then 600 gives 300. If either figure is missing,
  // the size from the report stands in.
  const auto before = container_images_disk_use(runtime->path);
  if (Status removed = remove_container_image(runtime->path, std::string(reference)); !removed)
    return std::move(removed).error();
  const auto after = container_images_disk_use(runtime->path);
  if (before && after) return *before > *after ? *before - *after : 0;
  return entry.size;
}

}  // namespace

bool helper_is_running() {
  const auto cache = app_cache_dir();
  return cache && helper::helper_lock_held(*cache / "index.lock");
}

Status remove_paths(const std::vector<fs::path>& paths) {
  for (const auto& path : paths) {
    std::error_code ec;
    const auto own = fs::symlink_status(path, ec);
    if (ec || own.type() == fs::file_type::not_found) continue;
    if (own.type() == fs::file_type::directory) {
      fs::remove_all(path, ec);
    } else {
      fs::remove(path, ec);
    }
    // Something else may delete the path between the check and the removal; it is gone either way,
    // so that is no failure.
    if (ec && ec != std::errc::no_such_file_or_directory) return Error::os(ec.value(), path.string());
  }
  return {};
}

Result<std::uint64_t> clear_one_disk_entry(const DiskEntry& entry, const Config& config,
                                           helper::HelperClient& client) {
  Status done;
  if (entry.kind == DiskEntryKind::model) {
    // Asked again now: a model that came into use since the list was made
    // is not deleted.
    const auto rows = downloaded_model_rows(config.search, LoadedModels{});
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const ModelRow& r) { return r.name == entry.key; });
    // The model may have been deleted since the list was made.
    if (row == rows.end()) return Error::message("models.no_such", {{"name", entry.key}});
    if (row->in_use) return Error::message("disk.model_in_use", {{"model", row->display_name}});
    done = delete_model_folder(*row, [&client] { helper::unload_chat_everywhere(client); });
  } else if (entry.kind == DiskEntryKind::outside) {
    // Images have no paths to measure, so clear_image works out the freed bytes itself and returns
    // them directly.
    if (entry.key != "tectonic") return clear_image(entry, config);
    done = remove_paths(entry.paths);
    // Lines go only after the removal succeeded, so a folder that could not be deleted stays on
    // the list and can be tried again.
    if (done) drop_outside_lines(entry.paths);
  } else if (entry.key == "log") {
    done = empty_files(entry.paths);
  } else if (entry.key == "store") {
    done = forget_store(entry, client, helper_is_running());
  } else if (entry.key == "index") {
    done = remove_paths(entry.paths);
    // Restarted after the files are gone, so that the new helper does not start from the old
    // index.
    if (done && helper_is_running()) helper::restart_helper(client);
  } else if (entry.key == "inside") {
    done = clear_inside(entry, helper_is_running());
  } else {
    done = remove_paths(entry.paths);
  }
  if (!done) return std::move(done).error();
  const std::uint64_t left = measured_now(entry.paths);
  // 500 bytes in the report and 120 left give 380. If the place has grown since, the answer is 0,
  // as the unsigned subtraction would wrap round.
  return entry.size > left ? entry.size - left : 0;
}

ClearedAll clear_rebuildable_entries(const std::vector<DiskEntry>& entries, bool with_models, bool with_outside,
                                     const Config& config, helper::HelperClient& client) {
  ClearedAll all;
  for (const DiskEntry& entry : entries) {
    // The log is an own entry but not rebuildable, so it is never cleared here, only by name.
    const bool chosen = (entry.kind == DiskEntryKind::own && entry.rebuildable) ||
                        (entry.kind == DiskEntryKind::model && with_models && !entry.in_use) ||
                        (entry.kind == DiskEntryKind::outside && with_outside);
    if (!chosen) continue;
    auto freed = clear_one_disk_entry(entry, config, client);
    if (freed) {
      all.freed += *freed;
    } else {
      all.failures.push_back(Message("disk.failed_line", {{"label", entry.label},
                                                          error_arg("error", std::move(freed).error())}));
    }
  }
  return all;
}

std::vector<const DiskEntry*> match_disk_clear_target(const std::vector<DiskEntry>& entries, std::string_view name) {
  std::vector<const DiskEntry*> chosen;
  if (name == "images") {
    for (const DiskEntry& entry : entries)
      if (entry.key.starts_with("image:")) chosen.push_back(&entry);
    return chosen;
  }
  // All keys are tried before any label, so an exact key further down beats a model's label
  // further up. The pointers lead into the caller's vector and hold only while it is unchanged.
  for (const DiskEntry& entry : entries)
    if (entry.key == name || (entry.key.starts_with("image:") && std::string_view(entry.key).substr(6) == name))
      return {&entry};
  for (const DiskEntry& entry : entries)
    if (entry.kind == DiskEntryKind::model && ascii_equal_any_case(entry.label, name)) return {&entry};
  return chosen;
}

Message cleared_text(std::string_view name, std::uint64_t freed) {
  // An image pinned as "repo/tool@sha256:..." is shown as "repo/tool"; a name without "@" stays
  // whole.
  return Message("disk.cleared", {{"name", std::string(name.substr(0, name.find('@')))},
                                  message_arg("size", size_message(freed))});
}

std::string disk_entry_name(const DiskEntry& entry) {
  // The key "image:docker.io/a/b:1" gives "docker.io/a/b:1", which match_disk_clear_target finds
  // again.
  std::string_view name = entry.key;
  while (name.starts_with("image:")) name.remove_prefix(6);
  return std::string(name);
}

}  // namespace quendral
