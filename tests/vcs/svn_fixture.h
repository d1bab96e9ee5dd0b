#pragma once
// Subversion repositories and working copies made by the tests with the real
// svnadmin and svn, on a file:// URL (no server, no network).

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::testing {

// A repository "repo" with trunk/ holding the given files at r1, and a
// working copy "wc" of trunk.
struct SvnCheckout {
  ScratchDir dir;
  std::filesystem::path repo = dir / "repo";
  std::filesystem::path wc = dir / "wc";
  std::string url;

  explicit SvnCheckout(std::initializer_list<std::pair<std::string, std::string>> files) {
    tool_in(dir.path(), "svnadmin", {"create", repo.string()}, "");
    url = "file://" + repo.string();
    const std::filesystem::path import = dir / "import";
    std::filesystem::create_directories(import / "trunk");
    for (const auto& [name, bytes] : files) {
      std::filesystem::create_directories((import / "trunk" / name).parent_path());
      write_file(import / "trunk" / name, bytes);
    }
    svn({"import", "-q", "-m", "first\n\n  second line", import.string(), url});
    svn({"checkout", "-q", url + "/trunk", wc.string()});
  }

  std::string svn(std::vector<std::string> args) {
    args.insert(args.begin(), {"--non-interactive", "--config-dir", (dir / "svn-config").string()});
    return tool_in(dir.path(), "svn", std::move(args), "");
  }
};

}  // namespace quendral::testing
