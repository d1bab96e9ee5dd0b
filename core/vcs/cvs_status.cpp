/*
 * Walks the working copy folder by folder with a stack of its own, starting at the root. In each
 * folder the entry list is read first and each listed file is judged by its entry and its time on
 * disk; then the names not in that list are passed on as unversioned or ignored. The entry budget
 * and the set of visited folders are shared by the whole walk, while the ignore patterns are built
 * anew for each folder.
 */
#include "core/vcs/cvs_status.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/utf8.h"
#include "core/platform/kept_file.h"
#include "core/text/white_space.h"
#include "core/vcs/record_path_state.h"
#include "core/vcs/unversioned_entries.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kCvsFileCap = 64ull << 20;

const std::vector<std::string>& cvs_default_ignores() {
  static const std::vector<std::string> patterns = {
      "RCS",  "SCCS", "CVS",   "CVS.adm", "RCSLOG", "cvslog.*", "tags",  "TAGS",  ".make.state", ".nse_depinfo",
      "*~",   "#*",   ".#*",   ",*",      "_$*",    "*$",       "*.old", "*.bak", "*.BAK",       "*.orig",
      "*.rej", ".del-*", "*.a", "*.olb",  "*.o",    "*.obj",    "*.so",  "*.exe", "*.Z",         "*.elc",
      "*.ln", "core"};
  return patterns;
}

// A CVS file as text: empty when missing, unreadable or not UTF-8.
std::string read_cvs_text(const fs::path& path) {
  Result<std::optional<std::string>> read = read_kept_file(path, kCvsFileCap, KeptFileLinks::Follow);
  if (!read || !*read || !is_valid_utf8(**read)) return {};
  return std::move(**read);
}

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

// A "!" drops all patterns gathered so far, the defaults included: "*.tmp ! *.log" leaves only
// "*.log".
void append_ignore_words(std::vector<std::string>& list, std::string_view text) {
  for (std::string_view word : split_at_white_space(text)) {
    if (word == "!") list.clear();
    else if (!word.empty()) list.emplace_back(word);
  }
}

// The fraction of a second is dropped, because an entry line records whole seconds only.
std::optional<std::int64_t> file_seconds(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0 || info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec >= 1000000000) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// The order matters: an added or removed file is known from its revision alone, before the disk is
// looked at. A "+" in the timestamp is tested before the merge text, so "Result of merge+" with a
// time after it is a conflict and not just a modification.
std::optional<PathStateKind> file_entry_state(const fs::path& path, const CvsEntryLine& entry) {
  if (entry.revision == "0") return PathStateKind::Added;
  if (!entry.revision.empty() && entry.revision.front() == '-') return PathStateKind::Deleted;
  if (entry.timestamp.find('+') != std::string_view::npos) return PathStateKind::Conflict;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathStateKind::Deleted;
  if (entry.timestamp.rfind("Result of merge", 0) == 0) return PathStateKind::Modified;
  // A timestamp that does not read never equals a time that does, so such a file counts as
  // modified.
  if (entries_time_seconds(entry.timestamp) == file_seconds(info)) return std::nullopt;
  return PathStateKind::Modified;
}

}  // namespace

WorkTreeStatus cvs_status(const fs::path& root) {
  WorkTreeStatus status;
  status.root = root;
  std::string user_ignores;
  if (const fs::path home = home_folder(); !home.empty()) user_ignores = read_cvs_text(home / ".cvsignore");

  std::vector<std::pair<fs::path, std::size_t>> work{{root, 0}};
  std::set<fs::path> visited;
  std::size_t budget = CVS_ENTRY_BUDGET;
  while (!work.empty()) {
    auto [folder, depth] = std::move(work.back());
    work.pop_back();
    std::error_code ec;
    fs::path canonical = fs::canonical(folder, ec);
    if (ec) canonical = folder;
    // Folders are compared by their canonical path, so one reached by two names is handled once
    // and the walk cannot go round in circles.
    if (!visited.insert(canonical).second) continue;

    const std::string entries = read_cvs_text(folder / "CVS" / "Entries");
    const std::string log = read_cvs_text(folder / "CVS" / "Entries.Log");
    // The entries hold views into the two texts above, which must stay alive for the rest of this
    // round.
    std::vector<CvsEntryLine> taken = cvs_entry_lines(entries, log);
    // The first lines are kept when the budget runs short: with 10 left, a folder of 20 entries
    // gives its first 10 and leaves 0.
    if (taken.size() > budget) taken.resize(budget);
    budget -= taken.size();

    std::unordered_set<std::string> seen{"CVS"};
    for (const CvsEntryLine& entry : taken) seen.insert(to_valid_utf8(entry.name));
    for (const CvsEntryLine& entry : taken) {
      const fs::path path = folder / fs::path(std::string(entry.name));
      if (entry.folder) {
        struct stat info {};
        // lstat does not follow links, so a link standing where a folder is listed is not entered.
        // A listed folder that is gone is passed over without a record.
        if (::lstat(path.c_str(), &info) != 0) continue;
        struct stat entries_info {};
        if (depth < CVS_MAX_DEPTH && S_ISDIR(info.st_mode) &&
            ::stat((path / "CVS" / "Entries").c_str(), &entries_info) == 0 && S_ISREG(entries_info.st_mode))
          work.emplace_back(path, depth + 1);
        continue;
      }
      if (std::optional<PathStateKind> state = file_entry_state(path, entry)) record_path_state(status, path, *state);
    }

    std::vector<std::string> patterns = cvs_default_ignores();
    append_ignore_words(patterns, user_ignores);
    // The folder's own file comes last, so a "!" in it also clears the defaults and the patterns
    // from the home folder.
    append_ignore_words(patterns, read_cvs_text(folder / ".cvsignore"));
    record_unversioned_entries(status, folder, patterns,
                               [&](const std::string& name) { return seen.count(name) != 0; });
  }

  status.vcs = "cvs";
  status.head = "HEAD";
  const std::string tag = read_cvs_text(root / "CVS" / "Tag");
  std::string_view first = std::string_view(tag).substr(0, tag.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  // The first character tells the kind of tag and is not part of the name: "Tstable" gives
  // "stable". A line with nothing after that character leaves "HEAD" in place.
  const std::size_t kind = first.empty() ? 0 : std::max<std::size_t>(decode_utf8_at(first, 0).length, 1);
  if (first.size() >= 2 && kind < first.size()) status.head = std::string(first.substr(kind));
  return status;
}

}  // namespace quendral::vcs
