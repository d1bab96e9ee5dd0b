// The git store of a Jujutsu repository.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/text/white_space.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/git_command.h"
#include "core/platform/regular_file.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

// The small text file at `path`, trimmed; none when it is not a readable
// regular file. Jujutsu's pointer files hold one path.
std::optional<std::string> read_pointer_file(const fs::path& path) {
  const OwnedFd fd = open_regular_fd(path.string());
  if (!fd.is_open()) return std::nullopt;
  std::optional<std::string> text;
  std::string bytes;
  char buf[4096];
  ssize_t n = 0;
  while (bytes.size() < 65536 && (n = ::read(fd.get(), buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
  if (n >= 0) text = std::string(trim_white_space(bytes));
  return text;
}

bool entry_exists(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::pair<fs::path, fs::path>> git_dir_of(const fs::path& folder) {
  std::optional<fs::path> root = find_jj_root(folder);
  if (!root || entry_exists(*root / ".git")) return std::nullopt;
  fs::path repo = *root / ".jj" / "repo";
  // A secondary workspace names the repository folder in a file.
  if (std::optional<std::string> pointer = read_pointer_file(repo)) repo = *root / ".jj" / *pointer;
  const fs::path store = repo / "store";
  std::optional<std::string> target = read_pointer_file(store / "git_target");
  if (!target) return std::nullopt;
  return std::make_pair(store / *target, *root);
}

}  // namespace quendral::vcs
