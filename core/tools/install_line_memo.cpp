/*
 * Remembers each tool's install line in a small list searched under one lock, with a single memo
 * shared by the whole process.
 */
#include "core/tools/install_line_memo.h"

#include "core/platform/tool_packages.h"

namespace quendral {

std::optional<std::string> InstallLineMemo::get(std::string_view tool) {
  std::lock_guard hold(lock_);
  for (const auto& [name, line] : answers_)
    if (name == tool) return line;
  // Runs with lock_ held, so the lookup must not call get() on this memo.
  answers_.emplace_back(std::string(tool), lookup_(tool));
  return answers_.back().second;
}

std::optional<std::string> cached_preview_tool_lookup(std::string_view tool) {
  static InstallLineMemo memo(&tool_package_names);
  return memo.get(tool);
}

}  // namespace quendral
