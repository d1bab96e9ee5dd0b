/*
 * Climbs from the resolved folder through its parents until one holds a ".git", and answers with
 * that repository's places from file facts and one read of its configuration. A check that fails
 * answers none at once, with no second try further up. The environment and sandbox tests come
 * before the climb; the configuration text is judged last, after owner and layout.
 */
#include "core/vcs/plain_repository.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/base/ascii_case.h"
#include "core/platform/kept_file.h"
#include "core/platform/platform_facts.h"
#include "core/vcs/git_command.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// The variables that move git's search for its repository or add to its
// configuration.
constexpr const char* kLocationVariables[] = {"GIT_DIR",        "GIT_WORK_TREE",         "GIT_COMMON_DIR",
                                               "GIT_CONFIG",     "GIT_CONFIG_PARAMETERS", "GIT_CEILING_DIRECTORIES",
                                               "GIT_DISCOVERY_ACROSS_FILESYSTEM"};

constexpr std::uint64_t kConfigCap = 1 << 20;

bool entry_there(const fs::path& path) {
  // lstat does not follow links, so a link whose target is gone still counts as there.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool plain_repository_config(std::string_view text) {
  const std::string low = ascii_lower(text);
  // The words are looked for anywhere in the text, so even a comment or a remote's name that holds
  // one makes the answer false.
  for (const char* word : {"filter", "include", "worktree"})
    if (low.find(word) != std::string::npos) return false;
  std::string_view rest = low;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.find("bare") == std::string_view::npos) continue;
    std::string packed;
    for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r') packed += c;
    // "bare = False" packs to "bare=false" and passes. "bare" alone, which git reads as true, does
    // not, and neither does a value with a comment behind it.
    if (packed != "bare=false") return false;
  }
  return true;
}

std::optional<PlainRepository> find_plain_repository(const fs::path& folder) {
  // A variable set to an empty value counts as set too.
  for (const char* name : kLocationVariables)
    if (std::getenv(name) != nullptr) return std::nullopt;
  if (flatpak_app_id()) return std::nullopt;
  std::error_code ec;
  // parent_path works on the text alone, so links are resolved first to make the climb follow the
  // real parents.
  const fs::path start = fs::canonical(folder, ec);
  if (ec || git_dir_of(start)) return std::nullopt;

  struct stat first {};
  if (::stat(start.c_str(), &first) != 0) return std::nullopt;
  for (fs::path at = start;; at = at.parent_path()) {
    struct stat here {};
    // A different device number means a mount point was crossed, and the climb ends there.
    if (::stat(at.c_str(), &here) != 0 || here.st_dev != first.st_dev) return std::nullopt;
    const fs::path dot_git = at / ".git";
    struct stat git {};
    // The first ".git" met decides: this block returns in every case and never goes on to the
    // parent.
    if (::lstat(dot_git.c_str(), &git) == 0) {
      if (!S_ISDIR(git.st_mode)) return std::nullopt;
      const uid_t me = ::geteuid();
      // Git passes over a ".git" that is no repository; a linked work
      // tree's folder names its common one.
      if (here.st_uid != me || git.st_uid != me || !entry_there(dot_git / "HEAD") || !entry_there(dot_git / "objects") ||
          entry_there(dot_git / "commondir"))
        return std::nullopt;
      Result<std::optional<std::string>> config = read_kept_file(dot_git / "config", kConfigCap, KeptFileLinks::Refuse);
      if (!config || !*config || !plain_repository_config(**config)) return std::nullopt;
      // From /w/a/b with the top at /w the relative git folder is "../../.git"; from /w itself it
      // is ".git".
      return PlainRepository{at, dot_git, dot_git.lexically_relative(start)};
    }
    // A folder that is a git folder itself (or lies in one) is git's to judge.
    if (entry_there(at / "objects") && entry_there(at / "HEAD")) return std::nullopt;
    // The root folder is its own parent, so without this test the loop would never end.
    if (at == at.parent_path()) return std::nullopt;
  }
}

}  // namespace quendral::vcs
