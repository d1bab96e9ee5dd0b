#include "core/archive/sevenzip_printed_names.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "core/archive/listing_cache.h"
#include "core/archive/sevenzip_driver.h"
#include "core/archive/sevenzip_listing_text.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr char kPrintedBreak = '_';
constexpr std::size_t kMostTried = 8;
constexpr std::size_t kMostKept = 10'000;

// The names found behind printed ones, of the last archive asked about (by
// its key, which changes with the archive): F5 names the files it makes,
// then asks 7-Zip for each, and each answer is read of 7-Zip once.
struct FoundNames {
  std::string key;
  std::map<std::string, std::string> behind;
};
std::mutex g_found_mutex;
FoundNames g_found;

// The members 7-Zip lists when asked for exactly `names` (each a member or
// a folder with what lies below it), by their printed names.
Result<std::set<std::string>> listed_of(const fs::path& archive, const std::vector<std::string>& names) {
  ProcessCommand command = TRY(sevenzip_command('l'));
  command.arg("-slt").arg("-ba").arg("--").arg(archive.string());
  for (const std::string& name : names) command.arg(name);
  auto run = TRY(spawn_with_pipes(command, 300, kSevenzipListingCap));
  if (!run.success()) return sevenzip_error(run.err, run.out);
  std::set<std::string> listed;
  for (ArchiveEntry& e : parse_sevenzip_listing(run.out, run.out.size() >= kSevenzipListingCap, 0))
    listed.insert(std::move(e.path));
  return listed;
}

bool below(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// `printed` with line breaks where 7-Zip lists them, or none.
Result<std::optional<std::string>> with_line_breaks(const fs::path& archive, const std::string& printed) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < printed.size(); ++i)
    if (printed[i] == kPrintedBreak) at.push_back(i);
  if (at.empty() || at.size() > kMostTried) return std::optional<std::string>();
  std::string found = printed;
  for (std::size_t k = 0; k < at.size(); ++k) {
    // Those before it as found, this one a line break, every choice of
    // those after it.
    const std::size_t after = at.size() - k - 1;
    std::vector<std::string> names;
    for (std::size_t choice = 0; choice < (std::size_t{1} << after); ++choice) {
      std::string name = found;
      name[at[k]] = '\n';
      for (std::size_t j = 0; j < after; ++j)
        if ((choice >> j) & 1) name[at[k + 1 + j]] = '\n';
      names.push_back(std::move(name));
    }
    if (!TRY(listed_of(archive, names)).empty()) found[at[k]] = '\n';
  }
  if (found == printed || TRY(listed_of(archive, {found})).empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(found));
}

}  // namespace

Result<std::vector<std::string>> sevenzip_names_behind(const fs::path& archive,
                                                       const std::vector<std::string>& printed) {
  std::vector<std::string> names = printed;
  const std::optional<std::string> key = archive_key(archive);
  // The printed names holding "_" whose names behind are not known yet.
  std::vector<std::size_t> open;
  {
    std::lock_guard lock(g_found_mutex);
    if (key && g_found.key != *key) g_found = FoundNames{*key, {}};
    for (std::size_t i = 0; i < printed.size(); ++i) {
      if (printed[i].find(kPrintedBreak) == std::string::npos) continue;
      const auto known = key ? g_found.behind.find(printed[i]) : g_found.behind.end();
      if (known != g_found.behind.end())
        names[i] = known->second;
      else
        open.push_back(i);
    }
  }
  if (open.empty()) return names;
  std::vector<std::string> asked;
  for (std::size_t i : open) asked.push_back(printed[i]);
  const std::set<std::string> listed = TRY(listed_of(archive, asked));
  // Listed as printed, and not only as what lies below another one asked
  // for (a folder lists its members too).
  auto stands = [&](const std::string& name) {
    if (!listed.contains(name)) return false;
    return std::none_of(asked.begin(), asked.end(),
                        [&](const std::string& other) { return below(name, other) && listed.contains(other); });
  };
  for (std::size_t i : open) {
    if (stands(names[i])) continue;
    if (auto found = TRY(with_line_breaks(archive, names[i]))) names[i] = std::move(*found);
  }
  if (key) {
    std::lock_guard lock(g_found_mutex);
    if (g_found.key == *key) {
      if (g_found.behind.size() + open.size() > kMostKept) g_found.behind.clear();
      for (std::size_t i : open) g_found.behind.insert_or_assign(printed[i], names[i]);
    }
  }
  return names;
}

}  // namespace quendral
