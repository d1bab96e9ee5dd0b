#include "core/history/commit_lists.h"

#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

#include "core/base/siphash13.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

struct CacheKey {
  std::string repo;  // the repository folder, its components joined again
  std::string version;
  std::string scope;  // the scope's name, a space and the path asked for
  bool operator<(const CacheKey& other) const {
    return std::tie(repo, version, scope) < std::tie(other.repo, other.version, other.scope);
  }
};

std::mutex g_cache_mutex;
std::map<CacheKey, SharedCommits> g_cache;

// The path component by component, so that "/r" and "/r/" are one key.
std::string path_key(const fs::path& path) {
  fs::path out;
  for (const fs::path& part : path)
    if (!part.empty()) out /= part;
  return out.string();
}

}  // namespace

std::optional<std::string> history_version(const HistoryLocation& location) {
  if (location.scope == HistoryScope::Branch)
    return vcs::detect_vcs(location.repo_dir).resolve_rev(location.repo_dir, "HEAD");
  ProcessCommand command = vcs::git_query_command(location.repo_dir);
  command.arg("rev-parse").arg("HEAD");
  if (location.scope == HistoryScope::All)
    command.arg("--branches").arg("--remotes");
  else
    command.arg("@{upstream}");
  Result<std::string> out = vcs::checked_output(command);
  if (!out) return std::nullopt;
  SipHash13 hash;
  hash.write_u64(out->size());
  hash.write(*out);
  char text[17];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(hash.finish()));
  return std::string(text);
}

Result<SharedCommits> history_commits(const HistoryLocation& location, const vcs::RowsAhead* ahead) {
  const vcs::Vcs& backend = vcs::detect_vcs(location.repo_dir);
  const std::string spec = vcs::history_pathspec(location);
  const std::string scope_key = std::string(vcs::history_scope_name(location.scope)) + " " + spec;
  const bool git = backend.name() == "git";
  const std::string repo_key = path_key(location.repo_dir);

  // A history listed before is most likely unchanged: its version decides
  // before any log is read. A history seen for the first time reads its log
  // at once, and its version beside the rest of the log: a panel waiting for
  // the first rows then waits for one git only, and no second git competes
  // with it for the processor until they are shown.
  bool listed_before = false;
  if (git) {
    std::lock_guard lock(g_cache_mutex);
    for (const auto& [key, list] : g_cache)
      if (key.repo == repo_key && key.scope == scope_key) listed_before = true;
  }
  std::optional<std::string> version;
  std::future<std::optional<std::string>> later_version;
  auto ask_version = [&] {
    if (!later_version.valid())
      later_version = std::async(std::launch::async, [location] { return history_version(location); });
  };
  vcs::RowsAhead first_then_version;
  const vcs::RowsAhead* read_ahead = ahead;
  if (listed_before || !git) {
    version = history_version(location);
  } else if (ahead && ahead->send && ahead->count > 0) {
    first_then_version.count = ahead->count;
    first_then_version.send = [&](const std::vector<vcs::CommitRow>& rows) {
      ahead->send(rows);
      ask_version();
    };
    read_ahead = &first_then_version;
  } else {
    ask_version();
  }

  if (version && git) {
    std::lock_guard lock(g_cache_mutex);
    if (auto hit = g_cache.find(CacheKey{repo_key, *version, scope_key}); hit != g_cache.end()) return hit->second;
  }

  // The log reads commits and trees only, never file contents, so the
  // repository's filters have nothing to run and need not be asked for.
  Result<vcs::CommitList> read =
      git ? vcs::read_commit_graph(vcs::git_query_command(location.repo_dir), location, kHistoryRows, read_ahead)
          : backend.commits(location.repo_dir, spec, kHistoryRows);
  // A log shorter than the first screen sent nothing ahead.
  if (git && !listed_before) ask_version();
  if (later_version.valid()) version = later_version.get();
  if (!read) return std::move(read).error();
  const bool cut_short = read->truncated && read->rows.size() < kHistoryRows;
  SharedCommits list = std::make_shared<const std::vector<vcs::CommitRow>>(std::move(read->rows));

  if (version && git && !cut_short) {
    std::lock_guard lock(g_cache_mutex);
    if (g_cache.size() >= kCachedLists) g_cache.clear();
    g_cache[CacheKey{repo_key, *version, scope_key}] = list;
  }
  return list;
}

std::size_t cached_history_lists() {
  std::lock_guard lock(g_cache_mutex);
  return g_cache.size();
}

}  // namespace quendral::history
