#include "core/index/name_search.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/base/byte_search.h"
#include "core/base/utf8.h"
#include "core/index/fold_name.h"
#include "core/index/name_index_file.h"
#include "core/index/path_components.h"
#include "core/index/path_on_disk.h"
#include "core/index/work_pool.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

using Ids = std::vector<std::uint32_t>;

// Walks up from the entry's parent to its root: false when a deleted folder
// lies on the way, or when `scope` is given and not met.
bool ancestry_allows(const NameIndex& index, std::uint32_t id, std::optional<std::uint32_t> scope) {
  bool met = !scope;
  for (std::uint32_t at = index.entries[id].parent; at != NameEntry::kNoParent; at = index.entries[at].parent) {
    if (index.entries[at].is_deleted()) return false;
    if (scope && at == *scope) met = true;
  }
  return met;
}

// The query's first group that is a single plain substring of the name: its
// pattern is searched for in the names text itself.
const SubstringTerm* anchor_of(const NameQuery& query) {
  for (const auto& group : query.groups) {
    if (group.negated || group.alternatives.size() != 1) continue;
    const auto* s = std::get_if<SubstringTerm>(&group.alternatives.front());
    if (s != nullptr && !s->is_path) return s;
  }
  return nullptr;
}

// The entry whose name holds byte `offset` of the names text.
std::uint32_t entry_at_offset(const NameIndex& index, std::size_t offset) {
  auto it = std::upper_bound(index.entries.begin(), index.entries.end(), offset,
                             [](std::size_t o, const NameEntry& e) { return o < e.name_offset; });
  return static_cast<std::uint32_t>(std::distance(index.entries.begin(), it) - 1);
}

// Cuts the names text into about eight windows per thread, each beginning
// just after a NUL so that no name is split.
std::vector<std::pair<std::size_t, std::size_t>> name_windows(std::string_view names, std::size_t threads) {
  const std::size_t length = names.size();
  const std::size_t chunk = length / (threads * 8);
  std::vector<std::pair<std::size_t, std::size_t>> windows;
  std::size_t begin = 0;
  while (begin < length) {
    const std::size_t from = std::min(begin + chunk + 1, length);
    const std::size_t nul = names.find('\0', from);
    const std::size_t end = nul == std::string_view::npos ? length : nul + 1;
    windows.emplace_back(begin, end);
    begin = end;
  }
  return windows;
}

// The matching entries of one window found through the anchor's pattern.
void scan_name_chunk(const NameIndex& index, std::string_view names, const NameQuery& query,
                     const SubstringTerm& anchor, std::optional<std::uint32_t> scope, std::size_t begin,
                     std::size_t end, Ids& out) {
  const std::string& pattern = anchor.pattern;
  std::size_t at = begin;
  while (at < end) {
    const std::size_t place = find_bytes(names.substr(at, end - at), pattern);
    if (place == std::string_view::npos) break;
    const std::size_t offset = at + place;
    // Bytes before the first name belong to no entry (only a damaged
    // index.bin has them).
    if (index.entries.empty() || offset < index.entries.front().name_offset) {
      at = offset + 1;
      continue;
    }
    const std::uint32_t id = entry_at_offset(index, offset);
    const NameEntry& entry = index.entries[id];
    // Further matches in the same name give the entry only once.
    at = std::max<std::size_t>(offset + 1, std::size_t{entry.name_offset} + entry.name_length + 1);
    if (entry_matches(index, names, id, query, scope)) out.push_back(id);
  }
}

// Names text that one thread reads faster than the pool gets going.
constexpr std::size_t kOneThreadScanBytes = 256 * 1024;

// The windows a scan for the anchor reads: only the blocks that can hold it
// when the block filter of the folded names rules out most of the text.
std::vector<std::pair<std::size_t, std::size_t>> scan_windows(std::string_view names, const NameBlockFilter* filter,
                                                              const SubstringTerm& anchor) {
  if (filter != nullptr) {
    auto ranges = filter->ranges_for(anchor.pattern, names.size());
    std::size_t bytes = 0;
    for (const auto& [begin, end] : ranges) bytes += end - begin;
    if (bytes <= names.size() / 4) return ranges;
  }
  return name_windows(names, work_pool_threads());
}

Ids chunked_scan(const NameIndex& index, std::string_view names, const NameBlockFilter* filter,
                 const NameQuery& query, const SubstringTerm& anchor, std::optional<std::uint32_t> scope) {
  const auto windows = scan_windows(names, filter, anchor);
  std::size_t bytes = 0;
  for (const auto& [begin, end] : windows) bytes += end - begin;
  Ids all;
  if (bytes <= kOneThreadScanBytes) {
    // Waking the pool would cost more than reading this little.
    for (const auto& [begin, end] : windows) scan_name_chunk(index, names, query, anchor, scope, begin, end, all);
    return all;
  }
  std::vector<Ids> found(windows.size());
  run_on_work_pool(windows.size(), [&](std::size_t w) {
    scan_name_chunk(index, names, query, anchor, scope, windows[w].first, windows[w].second, found[w]);
  });
  for (auto& ids : found) all.insert(all.end(), ids.begin(), ids.end());
  return all;
}

Ids full_scan(const NameIndex& index, std::string_view names, const NameQuery& query,
              std::optional<std::uint32_t> scope) {
  const std::size_t count = index.entries.size();
  const std::size_t slices = std::max<std::size_t>(1, std::min(count, work_pool_threads() * 8));
  std::vector<Ids> found(slices);
  run_on_work_pool(slices, [&](std::size_t s) {
    const std::size_t begin = count * s / slices, end = count * (s + 1) / slices;
    for (std::size_t id = begin; id < end; ++id)
      if (entry_matches(index, names, static_cast<std::uint32_t>(id), query, scope))
        found[s].push_back(static_cast<std::uint32_t>(id));
  });
  Ids all;
  for (auto& ids : found) all.insert(all.end(), ids.begin(), ids.end());
  return all;
}

// Whether the home folder is met walking up from the entry's parent; the
// root entry counts too, so a home folder that is itself a name root ranks
// what lies below it.
bool below_home(const NameIndex& index, std::uint32_t id) {
  if (!index.home_entry) return false;
  for (std::uint32_t at = index.entries[id].parent; at != NameEntry::kNoParent; at = index.entries[at].parent)
    if (at == *index.home_entry) return true;
  return false;
}

std::uint64_t micros_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

}  // namespace

bool entry_matches(const NameIndex& index, std::string_view names, std::uint32_t id, const NameQuery& query,
                   std::optional<std::uint32_t> scope) {
  const NameEntry& entry = index.entries[id];
  if (entry.is_root() || entry.is_deleted()) return false;
  const std::string_view name = names.substr(entry.name_offset, entry.name_length);
  std::optional<std::string> path;
  const std::function<std::string_view()> full_path = [&]() -> std::string_view {
    if (!path) {
      auto built = entry_path(index, id);
      path = !built ? std::string() : query.case_sensitive ? std::move(*built) : fold_name(*built);
    }
    return *path;
  };
  for (const auto& group : query.groups)
    if (!group_matches(group, name, entry.is_folder(), full_path)) return false;
  if (scope || index.deleted_count != 0) return ancestry_allows(index, id, scope);
  return true;
}

std::optional<std::string> entry_path(const NameIndex& index, std::uint32_t id) {
  std::array<std::uint32_t, 64> small;
  std::vector<std::uint32_t> chain;
  std::size_t depth = 0;
  std::size_t length = 0;
  for (std::uint32_t at = id; at != NameEntry::kNoParent; at = index.entries[at].parent) {
    if (index.entries[at].is_deleted()) return std::nullopt;
    length += index.name_of(at).size() + 1;
    if (depth < small.size()) {
      small[depth] = at;
    } else {
      if (chain.empty()) chain.assign(small.begin(), small.end());
      chain.push_back(at);
    }
    ++depth;
  }
  const auto step = [&](std::size_t i) { return depth <= small.size() ? small[i] : chain[i]; };
  // The names joined as they are, checked once: a slash never completes a
  // broken sequence, so the path is UTF-8 exactly when every name is.
  const auto join = [&](bool mend) {
    std::string path;
    path.reserve(length);
    for (std::size_t i = depth; i-- > 0;) {
      const std::string_view name = index.name_of(step(i));
      if (i + 1 != depth && (path.empty() || path.back() != '/')) path += '/';
      if (mend && !is_valid_utf8(name))
        path += to_valid_utf8(name);
      else
        path += name;
    }
    return path;
  };
  std::string path = join(false);
  if (!is_valid_utf8(path)) path = join(true);
  return path;
}

namespace {

// `path` with each of its components made UTF-8 as the index stores names.
std::string mended_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    out += is_valid_utf8(part) ? std::string(part) : to_valid_utf8(part);
    if (end == path.size()) break;
    out += '/';
    at = end + 1;
  }
  return out;
}

}  // namespace

std::optional<FoundEntry> find_entry_by_path(const NameIndex& index, std::string_view path) {
  std::optional<std::size_t> root;
  std::size_t root_parts = 0;
  for (std::size_t i = 0; i < index.roots.size() && i < index.tops.size(); ++i) {
    if (!path_lies_in(path, index.roots[i])) continue;
    const std::size_t parts = path_components(index.roots[i]).size();
    if (!root || parts >= root_parts) {
      root = i;
      root_parts = parts;
    }
  }
  if (!root) return std::nullopt;
  std::uint32_t current = index.tops[*root];
  std::uint64_t hash = name_path_hash(std::nullopt, index.name_of(current));
  const auto parts = path_components(path);
  for (std::size_t i = root_parts; i < parts.size(); ++i) {
    const std::string component = to_valid_utf8(parts[i]);
    hash = name_path_hash(hash, component);
    auto it = index.path_hashes.find(hash);
    if (it == index.path_hashes.end()) return std::nullopt;
    current = it->second;
  }
  // Only hashes were compared on the way down; a path as on disk is
  // compared as the index holds it.
  auto found = entry_path(index, current);
  if (!found) return std::nullopt;
  if (is_valid_utf8(path) ? !same_path(*found, path) : !same_path(*found, mended_path(path))) return std::nullopt;
  return FoundEntry{current, hash};
}

NameResults name_search(const NameIndex& index, std::string_view query, std::optional<std::string_view> scope,
                        std::uint64_t max_results) {
  const auto start = std::chrono::steady_clock::now();
  const NameQuery parsed = parse_name_query(query);
  if (parsed.groups.empty()) return {};
  std::optional<std::uint32_t> scope_entry;
  if (scope) {
    auto found = find_entry_by_path(index, *scope);
    if (!found) return {};
    scope_entry = found->id;
  }
  const std::string_view names = parsed.case_sensitive ? index.names : index.lower_names;
  const SubstringTerm* anchor = anchor_of(parsed);
  const NameBlockFilter* filter = parsed.case_sensitive ? nullptr : &index.lower_filter;
  const Ids matched = anchor != nullptr ? chunked_scan(index, names, filter, parsed, *anchor, scope_entry)
                                        : full_scan(index, names, parsed, scope_entry);

  const std::string folded_query = fold_name(trim_white_space(query));
  std::array<Ids, 4> ranks;
  for (std::uint32_t id : matched) {
    const bool exact = index.lower_name_of(id) == folded_query;
    const bool home = below_home(index, id);
    ranks[(exact ? 0 : 2) + (home ? 0 : 1)].push_back(id);
  }

  Ids taken;
  for (const Ids& rank : ranks) {
    for (std::uint32_t id : rank) {
      if (taken.size() >= max_results) break;
      taken.push_back(id);
    }
  }
  // Each path is a walk up the folders: a long list of hits has them built
  // on the work pool, in slices, each into its own place.
  std::vector<std::optional<std::string>> paths(taken.size());
  constexpr std::size_t kPathsPerSlice = 512;
  const std::size_t slices = (taken.size() + kPathsPerSlice - 1) / kPathsPerSlice;
  const auto build_slice = [&](std::size_t s) {
    const std::size_t end = std::min(taken.size(), (s + 1) * kPathsPerSlice);
    for (std::size_t i = s * kPathsPerSlice; i < end; ++i) paths[i] = entry_path(index, taken[i]);
  };
  if (slices > 1)
    run_on_work_pool(slices, build_slice);
  else if (slices == 1)
    build_slice(0);

  NameResults results;
  results.total = matched.size();
  results.hits.reserve(taken.size());
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (!paths[i]) continue;
    results.hits.push_back(
        SearchHit{std::move(*paths[i]), index.entries[taken[i]].is_folder(), std::nullopt, std::nullopt});
  }
  results.micros = micros_since(start);
  return results;
}

NameResults handle_name_search(const SharedNameIndex& shared, std::string_view query,
                               std::optional<std::string_view> scope, std::uint64_t max_results) {
  NameResults results;
  {
    std::shared_lock lock(shared.lock);
    if (!mapped_file_intact(shared.index)) {
      // index.bin was cut or written over from outside: its pages are not
      // read, and nothing is found until the index is built again.
      if (shared.file_changed) shared.file_changed();
      return results;
    }
    results = name_search(shared.index, query, scope, max_results);
  }
  find_hits_on_disk(results.hits);
  return results;
}

std::uint64_t live_entry_count(const SharedNameIndex& shared) {
  std::shared_lock lock(shared.lock);
  const std::uint64_t count = shared.index.entries.size();
  return count >= shared.index.deleted_count ? count - shared.index.deleted_count : 0;
}

}  // namespace quendral
