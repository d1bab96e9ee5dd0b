#include "core/vcs/cvs_status.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base/utf8.h"
#include "core/platform/kept_file.h"
#include "core/text/white_space.h"
#include "core/vcs/held_folder.h"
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
std::string cvs_text(Result<std::optional<std::string>> read) {
  if (!read || !*read || !is_valid_utf8(**read)) return {};
  return std::move(**read);
}

std::string read_cvs_text(const fs::path& path) {
  return cvs_text(read_kept_file(path, kCvsFileCap, KeptFileLinks::Follow));
}

std::string read_cvs_text(const HeldFolder& folder, const char* name) {
  return cvs_text(folder.read(name, kCvsFileCap));
}

fs::path home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return {};
}

void append_ignore_words(std::vector<std::string>& list, std::string_view text) {
  for (std::string_view word : split_at_white_space(text)) {
    if (word == "!") list.clear();
    else if (!word.empty()) list.emplace_back(word);
  }
}

std::optional<std::int64_t> file_seconds(const struct stat& info) {
  if (info.st_mtim.tv_sec < 0 || info.st_mtim.tv_nsec < 0 || info.st_mtim.tv_nsec >= 1000000000) return std::nullopt;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec);
}

// The seconds of the last timestamp read again: the files of one checkout
// mostly share a few timestamps, and entries follow in their order.
class EntryTimes {
 public:
  std::optional<std::int64_t> of(std::string_view timestamp) {
    if (!known_ || timestamp != text_) {
      text_.assign(timestamp);
      seconds_ = entries_time_seconds(timestamp);
      known_ = true;
    }
    return seconds_;
  }

 private:
  std::string text_;
  std::optional<std::int64_t> seconds_;
  bool known_ = false;
};

// `name` is the entry's name as a C string, asked of its open folder.
std::optional<PathStateKind> file_entry_state(const HeldFolder& folder, const std::string& name,
                                              const CvsEntryLine& entry, EntryTimes& times) {
  if (entry.revision == "0") return PathStateKind::Added;
  if (!entry.revision.empty() && entry.revision.front() == '-') return PathStateKind::Deleted;
  if (entry.timestamp.find('+') != std::string_view::npos) return PathStateKind::Conflict;
  struct stat info {};
  if (!folder.stat(name.c_str(), info, true)) return PathStateKind::Deleted;
  if (entry.timestamp.rfind("Result of merge", 0) == 0) return PathStateKind::Modified;
  if (times.of(entry.timestamp) == file_seconds(info)) return std::nullopt;
  return PathStateKind::Modified;
}

// A folder to read, with its canonical path: a folder is entered only when
// it is a real folder, never through a link, so a subfolder's canonical
// path is its name below its parent's.
struct CvsFolder {
  fs::path path;
  std::string canonical;
  std::size_t depth = 0;
};

}  // namespace

WorkTreeStatus cvs_status(const fs::path& root) {
  WorkTreeStatus status;
  status.root = root;
  std::string user_ignores;
  if (const fs::path home = home_folder(); !home.empty()) user_ignores = read_cvs_text(home / ".cvsignore");

  std::error_code ec;
  fs::path root_canonical = fs::canonical(root, ec);
  if (ec) root_canonical = root;
  std::vector<CvsFolder> work{{root, root_canonical.native(), 0}};
  std::unordered_set<std::string> visited;
  std::size_t budget = CVS_ENTRY_BUDGET;
  std::string name;
  EntryTimes times;
  while (!work.empty()) {
    CvsFolder item = std::move(work.back());
    work.pop_back();
    if (!visited.insert(item.canonical).second) continue;
    const fs::path& folder = item.path;
    const HeldFolder held(folder);

    const std::string entries = read_cvs_text(held, "CVS/Entries");
    const std::string log = read_cvs_text(held, "CVS/Entries.Log");
    std::vector<CvsEntryLine> taken = cvs_entry_lines(entries, log);
    if (taken.size() > budget) taken.resize(budget);
    budget -= taken.size();

    // The names are views into the two texts, which are valid UTF-8.
    std::vector<std::string_view> versioned{"CVS"};
    versioned.reserve(taken.size() + 1);
    for (const CvsEntryLine& entry : taken) versioned.push_back(entry.name);
    std::sort(versioned.begin(), versioned.end());
    for (const CvsEntryLine& entry : taken) {
      name.assign(entry.name);
      if (entry.folder) {
        struct stat info {};
        if (!held.stat(name.c_str(), info, false)) continue;
        struct stat entries_info {};
        if (item.depth < CVS_MAX_DEPTH && S_ISDIR(info.st_mode) &&
            held.stat((name + "/CVS/Entries").c_str(), entries_info, true) && S_ISREG(entries_info.st_mode)) {
          std::string canonical = item.canonical;
          if (canonical.empty() || canonical.back() != '/') canonical += '/';
          canonical += name;
          work.push_back(CvsFolder{folder / name, std::move(canonical), item.depth + 1});
        }
        continue;
      }
      if (std::optional<PathStateKind> state = file_entry_state(held, name, entry, times))
        record_path_state(status, folder / name, *state);
    }

    std::vector<std::string> patterns = cvs_default_ignores();
    append_ignore_words(patterns, user_ignores);
    append_ignore_words(patterns, read_cvs_text(held, ".cvsignore"));
    record_unversioned_entries(status, held, patterns, versioned);
  }

  status.vcs = "cvs";
  status.head = "HEAD";
  const std::string tag = read_cvs_text(root / "CVS" / "Tag");
  std::string_view first = std::string_view(tag).substr(0, tag.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  const std::size_t kind = first.empty() ? 0 : std::max<std::size_t>(decode_utf8_at(first, 0).length, 1);
  if (first.size() >= 2 && kind < first.size()) status.head = std::string(first.substr(kind));
  return status;
}

}  // namespace quendral::vcs
