#pragma once
// The [git] table.

#include <string>

namespace quendral {

struct GitConfig {
  bool last_commit = true;  // on unless switched off
  // Where `git_tool` goes: a tool's name or a command ("%d" = the repository).
  // Empty: the first installed known tool, else a terminal.
  std::string tool;
  bool prefer_git = false;  // a folder with both .jj and .git shows git

  bool operator==(const GitConfig&) const = default;
};

GitConfig default_git_config();

}  // namespace quendral
