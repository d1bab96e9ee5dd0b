/*
 * Collects the folders on this machine that belong to cloud storage. Each source turns what it
 * finds into Candidates on one shared list; collect_cloud_places then drops repeats and whatever
 * is no folder, and sorts the rest. find_cloud_places runs that search on a thread of its own,
 * because a stat on a dead network mount can block for long and would otherwise hold up the
 * caller. A missing environment variable or settings file just adds nothing.
 */
#include "core/space/cloud_places.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>

#include "core/base/utf8.h"
#include "core/platform/program_folders.h"
#include "core/platform/kept_file.h"
#include "core/text/collation.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kCloudWait{300};

// A sync client's small settings file, read whole (at most 1 MiB).
std::string read_whole(const fs::path& path, bool& ok) {
  const auto read = read_kept_file(path, 1u << 20, KeptFileLinks::Follow);
  ok = read && *read;
  return ok ? **read : std::string();
}

struct Candidate {
  std::string label;
  fs::path path;
};

void add_mounts(const CloudSources& sources, std::vector<Candidate>& out) {
  for (const history::MountEntry& mount : history::read_mount_table(sources.mount_table)) {
    if (auto label = cloud_mount_label(mount.source, mount.mount_point, mount.fs_type))
      out.push_back({std::move(*label), mount.mount_point});
  }
}

void add_gvfs(std::vector<Candidate>& out) {
  // Without XDG_RUNTIME_DIR there is no runtime folder to read: a relative
  // "gvfs" would be whatever folder of that name the current folder holds.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return;
  const fs::path folder = fs::path(runtime) / "gvfs";
  std::error_code ec;
  // A missing gvfs folder sets ec and ends the loop at once; an error midway keeps what was found
  // before it.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only the label is made from repaired UTF-8; the path keeps the raw bytes, or the folder
    // could not be opened.
    if (auto label = gvfs_mount_label(to_valid_utf8(name))) out.push_back({std::move(*label), folder / name});
  }
}

std::optional<fs::path> config_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // An empty or relative value is passed over in favour of ~/.config.
  if (config != nullptr && fs::path(config).is_absolute()) return fs::path(config);
  if (const auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

void add_sync_clients(std::vector<Candidate>& out) {
  const auto folder = config_folder();
  if (!folder) return;
  static constexpr std::pair<std::string_view, std::string_view> kClients[] = {
      {"Nextcloud/nextcloud.cfg", "Nextcloud"}, {"ownCloud/owncloud.cfg", "ownCloud"}};
  for (const auto& [file, client] : kClients) {
    bool ok = false;
    const std::string text = read_whole(*folder / file, ok);
    // Text that is not valid UTF-8 drops this client alone; the next one is still read.
    if (!ok || first_invalid_utf8(text) != std::string_view::npos) continue;
    for (SyncFolder& found : sync_client_folders(text, client)) out.push_back({std::move(found.label), found.path});
  }
}

void add_dropbox(std::vector<Candidate>& out) {
  const auto home = home_dir();
  if (!home) return;
  bool ok = false;
  const std::string text = read_whole(*home / ".dropbox" / "info.json", ok);
  if (!ok) return;
  for (SyncFolder& found : dropbox_folders(text)) out.push_back({std::move(found.label), found.path});
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<MachinePlace> collect_cloud_places(const CloudSources& sources) {
  std::vector<Candidate> candidates;
  // The order decides which label wins: a folder both mounted and named in a client's settings
  // keeps the mount's label.
  add_mounts(sources, candidates);
  add_gvfs(candidates);
  add_sync_clients(candidates);
  add_dropbox(candidates);
  std::vector<std::pair<std::string, MachinePlace>> keyed;
  for (Candidate& candidate : candidates) {
    // Compared by spelling only: "/mnt/a/../b" equals "/mnt/b", but a link and its target stay two
    // places.
    const fs::path normal = candidate.path.lexically_normal();
    bool seen = false;
    for (const auto& [key, place] : keyed) seen = seen || place.path->lexically_normal() == normal;
    if (seen || !is_folder(candidate.path)) continue;
    // Taken before the label is moved away on the next line.
    const std::string key = collation_key(candidate.label);
    keyed.push_back({key, MachinePlace{std::move(candidate.label), std::nullopt, std::move(candidate.path), "cloud"}});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<MachinePlace> places;
  for (auto& [key, place] : keyed) places.push_back(std::move(place));
  return places;
}

std::optional<std::vector<MachinePlace>> find_cloud_places(CloudSources sources) {
  // Shared with the thread, so that an answer arriving after the caller has left still has
  // somewhere to go.
  auto promise = std::make_shared<std::promise<std::vector<MachinePlace>>>();
  std::future<std::vector<MachinePlace>> answer = promise->get_future();
  // Never joined: a search stuck on a hanging mount stays behind alone.
  std::thread([promise, sources = std::move(sources)] {
    // An exception leaving a thread would end the whole program. Here no value is set and the
    // caller gets none.
    try {
      promise->set_value(collect_cloud_places(sources));
    } catch (...) {
    }
  }).detach();
  // None means no answer; an empty list means the search ended and found nothing.
  if (answer.wait_for(kCloudWait) != std::future_status::ready) return std::nullopt;
  try {
    return answer.get();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace quendral
