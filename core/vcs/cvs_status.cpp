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
#include "core/vcs/civil_time.h"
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

// Lines ended by "\n", a "\r" before it removed; no empty line after a final "\n".
std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  return lines;
}

std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = text.find('/', start);
    fields.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return fields;
    start = slash + 1;
  }
}

struct CvsEntryLine {
  bool folder = false;
  std::string_view name;
  std::string_view revision;
  std::string_view timestamp;
};

bool usable_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos &&
         name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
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

std::optional<PathStateKind> file_entry_state(const fs::path& path, const CvsEntryLine& entry) {
  if (entry.revision == "0") return PathStateKind::Added;
  if (!entry.revision.empty() && entry.revision.front() == '-') return PathStateKind::Deleted;
  if (entry.timestamp.find('+') != std::string_view::npos) return PathStateKind::Conflict;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return PathStateKind::Deleted;
  if (entry.timestamp.rfind("Result of merge", 0) == 0) return PathStateKind::Modified;
  if (entries_time_seconds(entry.timestamp) == file_seconds(info)) return std::nullopt;
  return PathStateKind::Modified;
}

bool parse_signed(std::string_view text, std::int64_t& out) {
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
    if (text.empty()) return false;
  }
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    if (value > (INT64_MAX - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

std::optional<std::int64_t> entries_time_seconds(std::string_view timestamp) {
  const std::vector<std::string_view> words = split_at_white_space(timestamp);
  if (words.size() != 5) return std::nullopt;
  static constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::int64_t month = 0;
  for (std::size_t i = 0; i < kMonths.size(); ++i)
    if (words[1] == kMonths[i]) month = static_cast<std::int64_t>(i) + 1;
  if (month == 0) return std::nullopt;
  std::int64_t day = 0, year = 0;
  if (!parse_signed(words[2], day) || !parse_signed(words[4], year)) return std::nullopt;
  std::vector<std::int64_t> clock;
  std::string_view time = words[3];
  while (true) {
    const std::size_t colon = time.find(':');
    std::int64_t value = 0;
    if (parse_signed(time.substr(0, colon), value)) clock.push_back(value);
    if (colon == std::string_view::npos) break;
    time.remove_prefix(colon + 1);
  }
  if (clock.size() != 3) return std::nullopt;
  return civil_seconds(year, month, day, clock[0], clock[1], clock[2]);
}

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
    if (!visited.insert(canonical).second) continue;

    const std::string entries = read_cvs_text(folder / "CVS" / "Entries");
    const std::string log = read_cvs_text(folder / "CVS" / "Entries.Log");
    std::vector<std::string_view> lines = text_lines(entries);
    std::vector<std::string_view> removed;
    for (std::string_view line : text_lines(log)) {
      if (line.size() < 2) continue;
      if (line.rfind("A ", 0) == 0) lines.push_back(line.substr(2));
      else if (line.rfind("R ", 0) == 0) removed.push_back(line.substr(2));
    }
    std::vector<CvsEntryLine> taken;
    for (std::string_view line : lines) {
      if (std::find(removed.begin(), removed.end(), line) != removed.end()) continue;
      CvsEntryLine entry;
      if (line.rfind("D/", 0) == 0) {
        const std::vector<std::string_view> fields = split_fields(line.substr(2));
        if (fields.front().empty()) continue;
        entry.folder = true;
        entry.name = fields.front();
      } else if (!line.empty() && line.front() == '/') {
        const std::vector<std::string_view> fields = split_fields(line.substr(1));
        if (fields.size() < 3) continue;
        entry.name = fields[0];
        entry.revision = fields[1];
        entry.timestamp = fields[2];
      } else {
        continue;
      }
      if (!usable_name(entry.name)) continue;
      if (budget == 0) break;
      --budget;
      taken.push_back(entry);
    }

    std::unordered_set<std::string> seen{"CVS"};
    for (const CvsEntryLine& entry : taken) seen.insert(to_valid_utf8(entry.name));
    for (const CvsEntryLine& entry : taken) {
      const fs::path path = folder / fs::path(std::string(entry.name));
      if (entry.folder) {
        struct stat info {};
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
    append_ignore_words(patterns, read_cvs_text(folder / ".cvsignore"));
    record_unversioned_entries(status, folder, patterns,
                               [&](const std::string& name) { return seen.count(name) != 0; });
  }

  status.vcs = "cvs";
  status.head = "HEAD";
  const std::string tag = read_cvs_text(root / "CVS" / "Tag");
  const std::vector<std::string_view> tag_lines = text_lines(tag);
  if (!tag_lines.empty() && tag_lines.front().size() >= 2) status.head = std::string(tag_lines.front().substr(1));
  return status;
}

}  // namespace quendral::vcs
