/*
 * Decides from a path's components and from what exists on disk whether the path names a virtual
 * place, and builds such paths in turn. The path is first split into normalised components;
 * parse_history_location then finds the first reserved word, checks the part before it on disk and
 * reads scope, commit and inner path after it. The snapshot and package lookups accept their word
 * only as the last component. Nothing is kept between calls, so an answer holds only while the
 * disk stays as it was.
 */
#include "core/history/history_paths.h"

#include <sys/stat.h>

#include <string_view>
#include <vector>

#include "core/base/hex_digit.h"
#include "core/base/utf8.h"
#include "core/vcs/detect_vcs.h"
#include "core/platform/path_status.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

enum class Part { Root, Current, Parent, Name };

struct Component {
  Part part;
  std::string text;
};

// The components as the platform splits a path: repeated and trailing
// separators and every "." but a leading one dropped.
std::vector<Component> components_of(const fs::path& path) {
  std::vector<Component> out;
  for (const fs::path& piece : path) {
    const std::string& text = piece.native();
    if (text.empty()) continue;
    if (text == "/")
      out.push_back({Part::Root, text});
    else if (text == ".") {
      // Kept only in front: "./a/./b/" becomes ".", "a", "b", and "./@history" still has a base
      // before the word.
      if (out.empty()) out.push_back({Part::Current, text});
    } else if (text == "..")
      out.push_back({Part::Parent, text});
    else
      out.push_back({Part::Name, text});
  }
  return out;
}

// A count of 0 gives an empty path, which parse_history_location and package_place_of test for.
fs::path join(const std::vector<Component>& parts, std::size_t count) {
  fs::path out;
  for (std::size_t i = 0; i < count; ++i) out /= parts[i].text;
  return out;
}

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Hex ids of 4 to 40 digits pass without a look at the repository. Anything else must be ASCII
// letters and digits in a Subversion or CVS working copy, so "12" can be a revision there but not
// in git, and "HEAD~1" is refused everywhere.
bool accepted_commit(std::string_view text, const fs::path& repo_dir) {
  if (text.empty() || text.size() > 40) return false;
  if (text.size() >= 4 && all_hex_digits(text)) return true;
  for (char c : text)
    if (!is_alnum(c)) return false;
  const vcs::VcsSystem system = vcs::detect_vcs_system(repo_dir);
  return system == vcs::VcsSystem::Svn || system == vcs::VcsSystem::Cvs;
}

// The plain last component of `path`, and the path without it.
std::optional<std::pair<std::string, fs::path>> last_name(const fs::path& path) {
  std::vector<Component> parts = components_of(path);
  if (parts.empty() || parts.back().part != Part::Name) return std::nullopt;
  std::string name = parts.back().text;
  return std::make_pair(std::move(name), join(parts, parts.size() - 1));
}

}  // namespace

// With a folder "/r", "/r/@history/@all/abcd1234/src/a.c" gives base "/r", scope All, commit
// "abcd1234" and inner "src/a.c".
std::optional<HistoryLocation> parse_history_location(const fs::path& path) {
  const std::vector<Component> parts = components_of(path);
  std::size_t at = 0;
  HistoryLocation location;
  for (; at < parts.size(); ++at) {
    if (parts[at].part != Part::Name) continue;
    const std::string& t = parts[at].text;
    if (t == "@history") location.place = HistoryPlace::History;
    else if (t == "@branches") location.place = HistoryPlace::Branches;
    else if (t == "@worktrees") location.place = HistoryPlace::Worktrees;
    else continue;
    break;
  }
  if (at == parts.size() || at == 0) return std::nullopt;

  location.base = join(parts, at);
  const std::optional<struct stat> base = path_status(location.base, true);
  if (!base) return std::nullopt;
  if (path_status(location.base / parts[at].text, false)) return std::nullopt;  // a real entry of that name
  const bool folder = S_ISDIR(base->st_mode);
  if (!folder && location.place != HistoryPlace::History) return std::nullopt;
  if (folder) {
    location.repo_dir = location.base;
  } else {
    // For a file the repository directory is the folder that holds it. A relative "a.txt/@history"
    // names no such folder, so this comes out empty and the path is refused.
    location.repo_dir = join(parts, at - 1);
    if (location.repo_dir.empty()) return std::nullopt;
  }

  std::vector<std::string> texts;
  for (std::size_t i = at + 1; i < parts.size(); ++i) {
    // Refuses ".." behind the reserved word as well, so what follows the word can only go deeper.
    if (parts[i].part != Part::Name || !is_valid_utf8(parts[i].text)) return std::nullopt;
    texts.push_back(parts[i].text);
  }
  std::size_t first = 0;
  if (location.place == HistoryPlace::History && !texts.empty()) {
    if (texts[0] == "@all") location.scope = HistoryScope::All;
    else if (texts[0] == "@upstream") location.scope = HistoryScope::Upstream;
    if (location.scope != HistoryScope::Branch) first = 1;
  }
  if (location.place == HistoryPlace::Worktrees && !texts.empty()) return std::nullopt;
  if (first < texts.size()) {
    // A name that cannot be a commit makes the whole path no place, rather than a place without a
    // commit.
    if (!accepted_commit(texts[first], location.repo_dir)) return std::nullopt;
    location.commit = texts[first];
    for (std::size_t i = first + 1; i < texts.size(); ++i) {
      if (!location.inner.empty()) location.inner += '/';
      location.inner += texts[i];
    }
  }
  return location;
}

// The Branch scope adds no word, just as parse_history_location expects none for it. Ids shorter
// than 12 characters go in whole.
fs::path history_entry_path(const fs::path& base, HistoryScope scope, const std::optional<std::string>& commit) {
  fs::path out = base / "@history";
  if (scope == HistoryScope::All) out /= "@all";
  if (scope == HistoryScope::Upstream) out /= "@upstream";
  if (commit) out /= commit->substr(0, 12);
  return out;
}

std::string history_commit_path(const fs::path& repo, const std::string& commit) {
  return "git:" + (repo / "@history" / commit.substr(0, 12)).string();
}

std::optional<fs::path> snapshots_place_of(const fs::path& path) {
  std::optional<std::pair<std::string, fs::path>> last = last_name(path);
  if (!last || last->first != "@snapshots" || path_status(path, false)) return std::nullopt;
  const std::optional<struct stat> parent = path_status(last->second, true);
  if (!parent || !S_ISDIR(parent->st_mode)) return std::nullopt;
  return last->second;
}

// Unlike the snapshot lookup, this asks only that something exists in front of the word, whatever
// its type. A bare "@package" is refused.
std::optional<fs::path> package_place_of(const fs::path& path) {
  std::optional<std::pair<std::string, fs::path>> last = last_name(path);
  if (!last || last->first != "@package" || path_status(path, false)) return std::nullopt;
  if (last->second.empty() || !path_status(last->second, false)) return std::nullopt;
  return last->second;
}

}  // namespace quendral::history
