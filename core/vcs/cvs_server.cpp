/*
 * Finds the CVS/Root file that belongs to a path, reads its first line and lets a command have the
 * root only when every test passes. The tests run from the working copy to the server to the tool,
 * so the first one that fails decides the error.
 */
#include "core/vcs/cvs_server.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/vcs/server_gate.h"
#include "core/vcs/server_names.h"
#include "core/platform/regular_file.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

namespace {

bool holds_root_file(const fs::path& folder) {
  struct stat st {};
  return ::stat((folder / "CVS" / "Root").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<fs::path> cvs_folder_of(const fs::path& path) {
  if (path.empty() || !path.has_relative_path()) return std::nullopt;
  if (holds_root_file(path)) return path;
  const fs::path parent = path.parent_path();
  // Only one step up is tried, enough for a file inside a working copy folder.
  if (!parent.empty() && parent != path && holds_root_file(parent)) return parent;
  return std::nullopt;
}

std::optional<CvsServer> cvs_server(const fs::path& folder) {
  OwnedFd fd = open_regular_fd((folder / "CVS" / "Root").string());
  if (!fd.is_open()) return std::nullopt;
  std::string line;
  char buffer[4096];
  // A read may return less than asked for, so reading goes on until a newline, the end of the file
  // or 4096 bytes in all.
  while (line.size() < sizeof buffer) {
    const ssize_t n = read_retrying(fd.get(), buffer, sizeof buffer - line.size());
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
    if (line.find('\n') != std::string::npos) break;
  }
  if (const std::size_t newline = line.find('\n'); newline != std::string::npos) line.resize(newline + 1);
  return parse_cvs_root(line);
}

Result<std::string> allowed_cvs_root(const fs::path& working_copy) {
  const std::optional<fs::path> folder = cvs_folder_of(working_copy);
  if (!folder) return on_server_error(ServerSystem::Cvs);
  std::optional<CvsServer> server = cvs_server(*folder);
  if (!server) return on_server_error(ServerSystem::Cvs);
  // The question is about the displayed name, so remote roots with the same method, host and port
  // share one answer, whatever their user or path.
  if (!server_is_allowed(server->display)) return server_not_asked_error(server->display);
  if (Status tool = require_server_tool(ServerSystem::Cvs); !tool) return std::move(tool).error();
  return std::move(server->root);
}

}  // namespace quendral::vcs
