/*
 * Keeps the registered place providers in one sorted list and answers questions about a path by
 * walking it. Adding or removing a provider builds a new list under the mutex and swaps it in,
 * while a question walks the list it picked up at its start. Plain folders stay outside that list
 * as the fallback that `place_provider_for` returns when no provider contains the path. Questions
 * such as `classify_place` and `examine_place` ask the listed providers directly instead of
 * choosing one first.
 */
#include "core/places/place_registry.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>

#include "core/places/plain_folder_places.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The providers by order, plain folders not among them. A change makes a
// new list, so that a question takes the list it started with and never
// waits on a change, nor copies it.
using ProviderList = std::vector<std::shared_ptr<const PlaceProvider>>;

struct Registry {
  std::mutex mutex;
  std::shared_ptr<const ProviderList> providers = std::make_shared<ProviderList>();
  // Set when the registry is built and not changed afterwards, so it is read without the mutex.
  std::shared_ptr<const PlaceProvider> plain = plain_folder_places();

  // `edit` runs with the mutex held, so it must not call back into the registry. It works on a
  // copy, and if it throws, the old list stays in place.
  void change(const std::function<void(ProviderList&)>& edit) {
    std::lock_guard lock(mutex);
    auto next = std::make_shared<ProviderList>(*providers);
    edit(*next);
    providers = std::move(next);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

std::shared_ptr<const ProviderList> registered_list() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.providers;
}

// Keeps the list alive while a range-for walks it.
struct Registered {
  std::shared_ptr<const ProviderList> list = registered_list();
  auto begin() const { return list->begin(); }
  auto end() const { return list->end(); }
};

Registered registered() { return Registered{}; }

}  // namespace

void add_place_provider(std::shared_ptr<const PlaceProvider> provider) {
  registry().change([&](ProviderList& list) {
    // The upper bound puts a newcomer behind those of equal order: 20 added to 10, 20, 30 lands
    // between 20 and 30.
    auto at = std::upper_bound(list.begin(), list.end(), provider->order(),
                               [](int order, const auto& p) { return order < p->order(); });
    list.insert(at, std::move(provider));
  });
}

void remove_place_provider(const std::shared_ptr<const PlaceProvider>& provider) {
  registry().change([&](ProviderList& list) { std::erase(list, provider); });
}

std::vector<std::shared_ptr<const PlaceProvider>> place_providers() {
  std::vector<std::shared_ptr<const PlaceProvider>> all = *registered_list();
  all.push_back(registry().plain);
  return all;
}

std::shared_ptr<const PlaceProvider> place_provider_for(const fs::path& path) {
  for (auto& provider : registered())
    if (provider->contains(path)) return provider;
  return registry().plain;
}

std::shared_ptr<const PlaceProvider> archive_provider_for(ArchiveKind kind) {
  for (auto& provider : registered())
    if (provider->reads(kind)) return provider;
  return nullptr;
}

std::optional<ArchiveSplit> split_at_archive(const fs::path& path) {
  for (auto& provider : registered()) {
    if (!provider->holds_archives()) continue;
    if (auto split = provider->split_archive_path(path)) return ArchiveSplit{provider, std::move(*split)};
  }
  return std::nullopt;
}

std::optional<ArchiveFile> archive_file(const fs::path& path) {
  for (auto& provider : registered()) {
    if (!provider->holds_archives()) continue;
    if (auto kind = provider->archive_kind_of(path)) return ArchiveFile{provider, *kind};
  }
  return std::nullopt;
}

ArchiveOpening archive_opening_by_name(const fs::path& path) {
  for (const auto& provider : registered()) {
    if (!provider->holds_archives()) continue;
    if (const ArchiveOpening opening = provider->opening_by_name(path); opening != ArchiveOpening::No) return opening;
  }
  return ArchiveOpening::No;
}

std::optional<HistoryLocation> history_location_of(const fs::path& path) {
  return place_provider_for(path)->parse_history_location(path);
}

bool in_history_place(const fs::path& path) {
  const PlaceClass in = place_provider_for(path)->classify(path);
  return in == PlaceClass::History || in == PlaceClass::Branches;
}

PlaceClass classify_place(const fs::path& path) {
  PlaceClass best = PlaceClass::Plain;
  for (const auto& provider : registered()) {
    if (!provider->contains(path)) continue;
    const PlaceClass found = provider->classify(path);
    // The enum's values are the ranking, lower winning: a path in a history (3) and a snapshot (5)
    // counts as History. Plain is 0 and would win every comparison, so it is tested apart.
    if (found != PlaceClass::Plain && (best == PlaceClass::Plain || found < best)) best = found;
  }
  return best;
}

bool is_on_disk(const fs::path& folder) { return !folder.empty() && classify_place(folder) == PlaceClass::Plain; }

std::optional<fs::path> nearest_folder_on_disk(const fs::path& path) {
  for (fs::path at = path; !at.empty(); at = at.parent_path()) {
    std::error_code ec;
    // For "/home/a/x.zip/docs" the walk passes the member and the archive, which is a regular file
    // and no directory, and stops at "/home/a".
    if (is_on_disk(at) && fs::is_directory(at, ec)) return at;
    // The root is its own parent, so without this break the walk would never end there.
    if (at == at.parent_path()) break;
  }
  return std::nullopt;
}

bool is_virtual_place(const fs::path& path) {
  const Registered all;
  return std::any_of(all.begin(), all.end(), [&](const auto& p) { return p->listed_by_programs(path); });
}

Result<std::vector<FolderEntry>> list_place(const fs::path& folder, bool show_hidden, NamesRead names_read) {
  auto provider = place_provider_for(folder);
  // `PlaceProvider::list` has no parameter for `names_read`, so the plain folder case calls
  // `read_folder` itself.
  if (names_read && provider == registry().plain) return read_folder(folder, show_hidden, names_read);
  return provider->list(folder, show_hidden);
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
