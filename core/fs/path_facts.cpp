/*
 * Answers small questions about paths: three ask the system and take a failed lookup as "no",
 * while last_name works on the text alone.
 */
#include "core/fs/path_facts.h"

#include <sys/stat.h>

#include <vector>

namespace quendral {

// A link whose target is gone still stands, as lstat does not follow it.
bool stands(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Two hard links to one file are the same; a symbolic link and its target are not.
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat sa {};
  struct stat sb {};
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// "a/b/" splits into "a", "b" and an empty part, which is dropped, giving "b".
std::optional<std::string> last_name(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path) parts.push_back(part.native());
  while (!parts.empty() && (parts.back().empty() || parts.back() == ".")) parts.pop_back();
  if (parts.empty()) return std::nullopt;
  const std::string& last = parts.back();
  if (last == ".." || last == "/") return std::nullopt;
  return last;
}

}  // namespace quendral
