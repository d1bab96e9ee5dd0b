/*
 * Finds the model stores on this machine, labels their entries and searches those labels. The
 * store folders come from environment variables and fixed places; each one's labels are built by
 * the function that fits its layout and then kept in one cache shared by all threads. Both the
 * search and the single-entry lookup go through that cache, so a burst of questions reads a store
 * once. Two separate tests at the end judge a path by its name, size or device.
 */
#include "core/models/model_stores.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "core/base/ascii_case.h"
#include "core/base/path_prefix.h"
#include "core/base/utf8.h"
#include "core/platform/environment_lock.h"
#include "core/platform/program_folders.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kLabelsKept = std::chrono::seconds(5);
constexpr std::size_t kLabelFolders = 65;

// An unset and an empty variable both give none. The value is copied into a path while the
// environment lock is held, since getenv hands out a pointer that a later change to the
// environment may invalidate.
std::optional<fs::path> variable_path(const char* name) {
  std::lock_guard hold(environment_lock());
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

struct LabelsCache {
  std::mutex lock;
  std::map<fs::path, std::pair<Clock::time_point, std::shared_ptr<const StoreLabels>>> folders;
};

LabelsCache& labels_cache() {
  static LabelsCache cache;
  return cache;
}

bool is_hub_folder(const fs::path& folder) {
  if (folder.filename() == "hub") return true;
  if (auto cache = variable_path("HF_HUB_CACHE"); cache && *cache == folder) return true;
  if (auto home = variable_path("HF_HOME"); home && *home / "hub" == folder) return true;
  return false;
}

bool is_folder(const fs::path& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// The builder of a store folder's labels, or none.
StoreLabels (*labels_builder(const fs::path& folder))(const fs::path&) {
  // The choice rests on the folder's name and its neighbours: "blobs" beside "manifests" takes the
  // Ollama builder, "blobs" beside "snapshots" the one for a single repository, and a hub folder
  // the one for the whole hub. "blobs" with neither neighbour is no store, even if a variable
  // names it as the hub.
  const fs::path name = folder.filename();
  if (!is_valid_utf8(name.native())) return nullptr;
  if (name == "blobs") {
    std::error_code ec;
    if (is_folder(folder.parent_path() / "manifests")) return ollama_store_labels;
    if (fs::exists(fs::symlink_status(folder.parent_path() / "snapshots", ec))) return hf_repo_store_labels;
    return nullptr;
  }
  if (is_hub_folder(folder)) return hf_hub_store_labels;
  return nullptr;
}

}  // namespace

// Two candidates can be the same folder, for example when OLLAMA_MODELS is ~/.ollama/models; both
// stay in the list, and the search drops the double hits.
std::vector<fs::path> model_store_folders() {
  std::vector<fs::path> candidates;
  const std::optional<fs::path> home = home_dir();
  if (auto models = variable_path("OLLAMA_MODELS")) candidates.push_back(*models / "blobs");
  if (home) candidates.push_back(*home / ".ollama/models/blobs");
  candidates.emplace_back("/usr/share/ollama/.ollama/models/blobs");
  if (auto cache = variable_path("HF_HUB_CACHE")) candidates.push_back(*cache);
  if (auto hf_home = variable_path("HF_HOME")) candidates.push_back(*hf_home / "hub");
  if (home) candidates.push_back(*home / ".cache/huggingface/hub");
  std::erase_if(candidates, [](const fs::path& p) { return !is_folder(p); });
  return candidates;
}

std::shared_ptr<const StoreLabels> describe_model_cache_path(const fs::path& folder) {
  const auto build = labels_builder(folder);
  if (build == nullptr) return nullptr;
  LabelsCache& cache = labels_cache();
  {
    std::lock_guard hold(cache.lock);
    if (auto found = cache.folders.find(folder);
        found != cache.folders.end() && Clock::now() - found->second.first < kLabelsKept)
      return found->second.second;
  }
  // Built with the lock released, so a slow disk does not hold up threads asking about other
  // folders. Two threads may then build the same folder at once; the later insert replaces the
  // earlier, and labels already handed out live on through their shared pointers.
  auto labels = std::make_shared<const StoreLabels>(build(folder));
  std::lock_guard hold(cache.lock);
  // A new folder that meets a full cache empties all of it, which keeps the map at 65 folders or
  // fewer; renewing a folder already there clears nothing.
  if (cache.folders.size() >= kLabelFolders && !cache.folders.contains(folder)) cache.folders.clear();
  cache.folders.insert_or_assign(folder, std::pair{Clock::now(), labels});
  return labels;
}

std::optional<std::string> known_model_for_path(const fs::path& folder, const std::string& name) {
  std::shared_ptr<const StoreLabels> labels = describe_model_cache_path(folder);
  if (!labels) return std::nullopt;
  if (auto found = labels->find(name); found != labels->end()) return found->second;
  return std::nullopt;
}

std::vector<SearchHit> search_model_stores(std::string_view query, const std::optional<fs::path>& scope,
                                           std::size_t limit) {
  std::vector<std::string> words;
  for (std::string_view word : split_at_white_space(query)) words.push_back(ascii_lower(word));
  // Without this, a blank query would match every label, because all_of is true for an empty list
  // of words.
  if (words.empty() || limit == 0) return {};
  struct Kept {
    std::string label;
    fs::path path;
    bool part = false;  // a single layer or file (" · " in its label)
  };
  std::vector<Kept> kept;
  for (const fs::path& store : model_store_folders()) {
    std::shared_ptr<const StoreLabels> labels = describe_model_cache_path(store);
    if (!labels) continue;
    for (const auto& [entry, label] : *labels) {
      const std::string lower = ascii_lower(label);
      if (!std::all_of(words.begin(), words.end(), [&](const std::string& w) { return lower.find(w) != std::string::npos; }))
        continue;
      // A label's key is either an absolute path or a name relative to its store.
      fs::path path = fs::path(entry).is_absolute() ? fs::path(entry) : store / entry;
      if (scope && !path_starts_with(path, *scope)) continue;
      kept.push_back({label, std::move(path), label.find(" \u00b7 ") != std::string::npos});
    }
  }
  std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
    if (a.part != b.part) return !a.part;
    if (a.label != b.label) return a.label < b.label;
    return a.path < b.path;
  });
  // unique drops only neighbours, which is enough for a store listed twice: its doubles agree in
  // label and path, so the sort puts them side by side.
  kept.erase(std::unique(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.path == b.path; }),
             kept.end());
  // Cut only after sorting, so single layers and files are lost before whole models.
  if (kept.size() > limit) kept.resize(limit);
  std::vector<SearchHit> hits;
  for (Kept& k : kept) {
    SearchHit hit;
    hit.path = k.path.string();
    hit.is_dir = is_folder(k.path);
    hit.snippet = "\x01" + k.label + "\x02";
    hits.push_back(std::move(hit));
  }
  return hits;
}

bool is_pytorch_weights_file(const fs::path& path, std::string_view name) {
  // The ending is compared without regard to case, but the "pytorch_model" prefix must match
  // exactly.
  if (!ascii_lower(name).ends_with(".bin")) return false;
  return name.starts_with("pytorch_model") || has_component(path, "snapshots");
}

bool is_big_or_mount_point(const fs::path& path, bool size_known, std::uint64_t size) {
  for (const char* system : {"/proc", "/sys", "/dev", "/run", "/tmp", "/boot", "/var/tmp", "/efi"})
    if (path_starts_with(path, system)) return false;
  if (size_known && size >= (1ull << 30)) return true;
  if (!path.has_parent_path() || path.parent_path() == path) return true;
  // Remembers the answer for the last path asked about, so asking again costs no lstat. Path and
  // answer change together under the lock, which is free during the lstat calls, where a slow
  // mount could block.
  static std::mutex lock;
  static fs::path last;
  static bool last_answer = false;
  {
    std::lock_guard hold(lock);
    if (!last.empty() && last == path) return last_answer;
  }
  struct stat own {}, parent {};
  // A failed lstat on the path or its parent answers false, and so does a link to a folder, since
  // lstat describes the link itself.
  const bool answer = ::lstat(path.c_str(), &own) == 0 && S_ISDIR(own.st_mode) &&
                      ::lstat(path.parent_path().c_str(), &parent) == 0 && own.st_dev != parent.st_dev;
  std::lock_guard hold(lock);
  last = path;
  last_answer = answer;
  return answer;
}

}  // namespace quendral
