/*
 * Sorts folders by two separate sets of rules: those whose text is not read, and those where
 * builds and tools keep their files. Both go by the folder's last component and by whole paths,
 * and the first also looks inside the folder for marker files. The answers are not cached, so a
 * marker added later counts at the next call. Only the program's own cache folder is worked out
 * once and kept.
 */
#include "core/index/folder_rules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <array>
#include <cstring>

#include "core/base/utf8.h"
#include "core/index/folder_listing.h"
#include "core/index/path_components.h"
#include "core/platform/regular_file.h"
#include "core/platform/program_folders.h"
#include "core/platform/user_data_folders.h"

namespace quendral {
namespace {

constexpr std::string_view kCacheDirSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// The last component; empty for a root, "." or "..".
std::string_view plain_name(std::string_view folder) {
  const auto parts = path_components(folder);
  if (parts.empty()) return {};
  const std::string_view last = parts.back();
  if (last == "/" || last == "..") return {};
  return last;
}

// Matches greedily and remembers only the last "*". On a mismatch that star takes one more
// character and matching resumes behind it. "*.bak" against "a.b.bak" first tries ".b" at index 1,
// fails at index 3, then widens the star to "a.b" and matches ".bak". Without a star to fall back
// on, a mismatch is final.
bool scalar_wildcard(std::u32string_view pattern, std::u32string_view name) {
  std::size_t p = 0, n = 0;
  std::optional<std::size_t> star;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || (pattern[p] != U'*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_name = n;
    } else if (star) {
      p = *star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool has_entry(const std::string& folder, std::string_view name) {
  // stat follows links, so an entry of whatever type counts, but a link to nothing does not.
  struct stat st {};
  return ::stat(join_folder_path(folder, name).c_str(), &st) == 0;
}

bool has_cache_dir_tag(const std::string& folder) {
  const auto file = open_regular_file(join_folder_path(folder, "CACHEDIR.TAG"));
  if (!file) return false;
  std::array<char, kCacheDirSignature.size()> head{};
  const std::size_t got = read_file_at(*file, 0, head.data(), head.size());
  // A file shorter than the signature fails on `got`; whatever follows the signature is ignored.
  return got == head.size() && std::string_view(head.data(), head.size()) == kCacheDirSignature;
}

}  // namespace

const std::optional<std::filesystem::path>& program_cache_folder() {
  // The reference handed out stays valid until the process ends, and a cache folder that moves
  // meanwhile is not noticed.
  static const std::optional<std::filesystem::path> folder = app_cache_dir();
  return folder;
}

bool text_exclude_matches(std::string_view pattern, std::string_view name) {
  return scalar_wildcard(to_code_points(to_valid_utf8(pattern)), to_code_points(to_valid_utf8(name)));
}

bool is_skipped_folder(std::string_view folder, const SearchConfig& config) {
  if (const auto& cache = program_cache_folder(); cache && same_path(folder, cache->native())) return true;
  const auto parts = path_components(folder);
  // The root "/" has no name of its own and is tested as an empty string: not hidden, yet a
  // pattern of "*" alone still matches it.
  const std::string name = parts.empty() || parts.back() == "/" ? std::string() : to_valid_utf8(parts.back());
  if (name.starts_with('.')) return true;
  for (const auto& pattern : config.text_exclude)
    if (text_exclude_matches(pattern, name)) return true;
  for (const auto& only : config.names_only)
    if (same_path(folder, only)) return true;
  const std::string path(folder);
  // These two go to the disk, so they come after the tests that a name or a configured path can
  // settle.
  return has_entry(path, ".nosearch") || has_cache_dir_tag(path);
}

bool is_build_or_cache_folder(std::string_view folder) {
  static constexpr std::array<std::string_view, 9> kNames{".m2",     ".npm",   ".cache",      ".cargo",      "target",
                                                         ".gradle", ".rustup", ".pnpm-store", "node_modules"};
  const std::string_view name = plain_name(folder);
  // The whole name has to match, case included: "target" does, "Target" and "target-old" do not.
  // It counts wherever the folder lies.
  if (!name.empty() && std::find(kNames.begin(), kNames.end(), name) != kNames.end()) return true;
  const auto& folders = user_data_and_cache_folders();
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::filesystem::path& f) { return same_path(folder, f.native()); });
}

}  // namespace quendral
