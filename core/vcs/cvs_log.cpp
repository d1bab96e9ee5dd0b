/*
 * Runs "cvs log" for a working copy, parses the output and remembers the result in a small list
 * shared by the whole process. cvs_log always asks the server and refreshes that list; cvs_history
 * takes the remembered log when there is one.
 */
#include "core/vcs/cvs_log.h"

#include <algorithm>
#include <mutex>

#include "core/platform/host_command.h"
#include "core/vcs/cvs_server.h"
#include "core/vcs/server_run.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// Guards the list below, which is kept in the order of storing, oldest first.
std::mutex g_cvs_cache_mutex;
std::vector<std::pair<fs::path, std::shared_ptr<const CvsLog>>> g_cvs_cache;

}  // namespace

void remember_cvs_log(const fs::path& working_copy, std::shared_ptr<const CvsLog> log) {
  std::lock_guard lock(g_cvs_cache_mutex);
  // Dropping the old entry first leaves one per working copy and moves a refreshed one to the end,
  // so the front is the one to evict.
  std::erase_if(g_cvs_cache, [&](const auto& entry) { return entry.first == working_copy; });
  if (g_cvs_cache.size() >= kCvsLogCacheSize) g_cvs_cache.erase(g_cvs_cache.begin());
  g_cvs_cache.emplace_back(working_copy, std::move(log));
}

Result<CvsLogRead> cvs_log(const fs::path& working_copy) {
  Result<std::string> root = allowed_cvs_root(working_copy);
  if (!root) return std::move(root).error();
  ProcessCommand command = host_command("cvs");
  command.cwd = working_copy;
  for (const char* a : {"-f", "-Q", "-d"}) command.arg(a);
  command.arg(*root).arg("log").arg("-N");
  Result<ServerOutput> output = run_server_output(std::move(command), kCvsLogCap);
  if (!output) return std::move(output).error();
  auto log = std::make_shared<const CvsLog>(read_cvs_log(output->bytes));
  remember_cvs_log(working_copy, log);
  return CvsLogRead{std::move(log), output->cut};
}

Result<std::shared_ptr<const CvsLog>> cvs_history(const fs::path& working_copy) {
  // Asked before the list is searched, so a remembered log is not handed out once the server is no
  // longer allowed.
  if (Result<std::string> root = allowed_cvs_root(working_copy); !root) return std::move(root).error();
  {
    // Released before cvs_log runs, which locks the same mutex again when it stores its result.
    std::lock_guard lock(g_cvs_cache_mutex);
    for (const auto& [path, log] : g_cvs_cache)
      if (path == working_copy) return log;
  }
  Result<CvsLogRead> read = cvs_log(working_copy);
  if (!read) return std::move(read).error();
  return std::move(read->log);
}

}  // namespace quendral::vcs
