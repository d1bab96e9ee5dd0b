/*
 * Asks pkg who owns a file and turns each unusable answer into none.
 */
#include "core/history/package_files.h"

#include "core/base/utf8.h"
#include "core/history/system_tool.h"
#include "core/text/white_space.h"

namespace quendral::history {

std::optional<std::string> pkg_which(const std::filesystem::path& path) {
  // A path that is not valid UTF-8 is turned down before the tool is run.
  if (!is_valid_utf8(path.native())) return std::nullopt;
  std::optional<std::string> out = run_system_tool("pkg", {"which", "-q", path.string()});
  if (!out) return std::nullopt;
  const std::string_view name = trim_white_space(*out);
  // More than one word is not taken as a name.
  if (name.empty() || split_at_white_space(name).size() != 1) return std::nullopt;
  return std::string(name);
}

}  // namespace quendral::history
