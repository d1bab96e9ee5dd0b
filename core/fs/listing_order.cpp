#include "core/fs/listing_order.h"

#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>

#include "core/i18n/language.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

std::unique_ptr<icu::Collator> make_collator() {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(std::string(current_language()), status);
  if (U_SUCCESS(status)) {
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
    if (U_SUCCESS(status) && c) return c;
  }
  status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> root(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  return U_SUCCESS(status) ? std::move(root) : nullptr;
}

// One collator for the process, cloned once per thread that sorts.
const icu::Collator* thread_collator() {
  static const std::unique_ptr<icu::Collator> shared = make_collator();
  thread_local const std::unique_ptr<icu::Collator> local(shared ? shared->clone() : nullptr);
  return local.get();
}

std::string_view last_component(const fs::path& folder) {
  const std::string& s = folder.native();
  std::size_t end = s.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t start = s.find_last_of('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return std::string_view(s).substr(start, end + 1 - start);
}

// History places list their entries in the order they were produced.
bool is_history_place(const fs::path& folder) {
  std::string_view last = last_component(folder);
  if (last == "@history" || last == "@branches" || last == "@worktrees") return true;
  if (last == "@upstream" || last == "@all") {
    fs::path parent = fs::path(folder.native().substr(0, folder.native().find_last_not_of('/') + 1)).parent_path();
    return last_component(parent) == "@history";
  }
  return false;
}

// A folder path that runs through a file (an archive's inside) rather than
// through folders only.
bool runs_through_archive(const fs::path& folder) {
  fs::path p = folder;
  while (p.has_relative_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  return false;
}

// Runs `work` for 0..n-1; large folders are shared out over a few threads,
// each working on its own slice.
template <class Work>
void for_each_in_parallel(std::size_t n, Work work) {
  constexpr std::size_t kSlice = 4096;
  const std::size_t threads =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), (n + kSlice - 1) / kSlice);
  if (threads <= 1) {
    for (std::size_t i = 0; i < n; ++i) work(i);
    return;
  }
  std::vector<std::thread> pool;
  const std::size_t per = (n + threads - 1) / threads;
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (std::size_t i = t * per; i < std::min(n, (t + 1) * per); ++i) work(i);
    });
  }
  for (auto& th : pool) th.join();
}

int compare(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <class T>
int compare_numbers(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

}  // namespace

std::string collation_key(std::string_view text) {
  const icu::Collator* collator = thread_collator();
  if (collator == nullptr) return std::string(text);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string key(64, '\0');
  int32_t n = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  if (n > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<std::size_t>(n));
    n = collator->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
  }
  // The key ends in a zero byte, which adds nothing to the order.
  key.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return key;
}

std::string_view name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::vector<std::size_t> folder_listing_order(const fs::path& folder, std::span<const ListingEntry> entries,
                                              SortKey key, bool reverse, const FolderSizes& sizes) {
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  auto dotdot_first = [&](std::size_t a, std::size_t b) { return entries[a].name == ".." && entries[b].name != ".."; };

  if (is_history_place(folder)) {
    std::stable_sort(order.begin(), order.end(), dotdot_first);
    return order;
  }
  if (last_component(folder) == "@snapshots") {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool da = entries[a].name == "..", db = entries[b].name == "..";
      if (da != db) return da;
      return reverse ? entries[a].mtime < entries[b].mtime : entries[a].mtime > entries[b].mtime;
    });
    return order;
  }

  std::vector<std::string> name_keys(entries.size());
  std::vector<std::string> ext_keys(key == SortKey::Extension ? entries.size() : 0);
  for_each_in_parallel(entries.size(), [&](std::size_t i) {
    name_keys[i] = collation_key(entries[i].name);
    if (key == SortKey::Extension && !entries[i].is_dir) ext_keys[i] = collation_key(name_extension(entries[i].name));
  });
  std::vector<std::optional<std::uint64_t>> size_of(key == SortKey::Size ? entries.size() : 0);
  if (key == SortKey::Size) {
    const bool own_sizes = runs_through_archive(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].is_dir || own_sizes) {
        size_of[i] = entries[i].size;
      } else if (auto it = sizes.find(entries[i].path); it != sizes.end()) {
        size_of[i] = it->second;
      }
    }
  }

  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const ListingEntry& x = entries[a];
    const ListingEntry& y = entries[b];
    const bool dx = x.name == "..", dy = y.name == "..";
    if (dx != dy) return dx;
    if (x.is_dir != y.is_dir) return x.is_dir;
    int c = 0;
    switch (key) {
      case SortKey::Name:
        c = compare(name_keys[a], name_keys[b]);
        break;
      case SortKey::Extension:
        c = compare(ext_keys[a], ext_keys[b]);
        if (c == 0) c = compare(name_keys[a], name_keys[b]);
        break;
      case SortKey::Time:
        c = compare_numbers(y.mtime, x.mtime);  // newest first
        if (c == 0) c = compare(name_keys[a], name_keys[b]);
        break;
      case SortKey::Size:
        // Entries without a known size come last either way, by name.
        if (size_of[a].has_value() != size_of[b].has_value()) return size_of[a].has_value();
        if (!size_of[a]) return compare(name_keys[a], name_keys[b]) < 0;
        c = compare_numbers(*size_of[b], *size_of[a]);  // largest first
        if (c == 0) c = compare(name_keys[a], name_keys[b]);
        break;
    }
    return reverse ? c > 0 : c < 0;
  });
  return order;
}

void order_folder_listing(const fs::path& folder, std::vector<ListingEntry>& entries, SortKey key, bool reverse,
                          const FolderSizes& sizes) {
  order_folder_listing(folder, entries, key, reverse, sizes, [](const ListingEntry& e) { return e; });
}

}  // namespace quendral
