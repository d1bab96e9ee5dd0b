#include "core/places/place_registry.h"

#include <algorithm>
#include <mutex>

#include "core/places/built_in_places.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<const PlaceProvider>> providers;  // by order, plain folders not among them
  std::shared_ptr<const PlaceProvider> plain = plain_folder_places();

  Registry() {
    for (auto& provider : {snapshot_places(), package_places(), history_places()}) insert(provider);
  }
  void insert(std::shared_ptr<const PlaceProvider> provider) {
    auto at = std::upper_bound(providers.begin(), providers.end(), provider->order(),
                               [](int order, const auto& p) { return order < p->order(); });
    providers.insert(at, std::move(provider));
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

std::vector<std::shared_ptr<const PlaceProvider>> registered() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.providers;
}

}  // namespace

void add_place_provider(std::shared_ptr<const PlaceProvider> provider) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.insert(std::move(provider));
}

void remove_place_provider(const std::shared_ptr<const PlaceProvider>& provider) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::erase(r.providers, provider);
}

std::vector<std::shared_ptr<const PlaceProvider>> place_providers() {
  std::vector<std::shared_ptr<const PlaceProvider>> all = registered();
  all.push_back(registry().plain);
  return all;
}

std::shared_ptr<const PlaceProvider> place_provider_for(const fs::path& path) {
  for (auto& provider : registered())
    if (provider->contains(path)) return provider;
  return registry().plain;
}

std::shared_ptr<const PlaceProvider> archive_place_provider_for(const fs::path& path) {
  for (auto& provider : registered())
    if (provider->holds_archives() && provider->contains(path)) return provider;
  return nullptr;
}

std::shared_ptr<const PlaceProvider> archive_provider_for(ArchiveKind kind) {
  for (auto& provider : registered())
    if (provider->reads(kind)) return provider;
  return nullptr;
}

PlaceClass classify_place(const fs::path& path) {
  PlaceClass best = PlaceClass::Plain;
  for (const auto& provider : registered()) {
    if (!provider->contains(path)) continue;
    const PlaceClass found = provider->classify(path);
    if (found != PlaceClass::Plain && (best == PlaceClass::Plain || found < best)) best = found;
  }
  return best;
}

bool is_virtual_place(const fs::path& path) {
  const auto all = registered();
  return std::any_of(all.begin(), all.end(), [&](const auto& p) { return p->listed_by_programs(path); });
}

Result<std::vector<FolderEntry>> list_place(const fs::path& folder, bool show_hidden) {
  return place_provider_for(folder)->list(folder, show_hidden);
}

PlaceSummary examine_place(const fs::path& folder) {
  for (const auto& provider : registered()) {
    if (auto summary = provider->examine(folder)) {
      summary->path = folder.string();
      return std::move(*summary);
    }
  }
  PlaceSummary summary;
  summary.path = folder.string();
  return summary;
}

}  // namespace quendral
