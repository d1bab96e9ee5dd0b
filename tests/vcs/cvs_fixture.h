#pragma once
// CVS repositories and working copies made by the tests with the real cvs,
// on a :local: root (no server, no network).

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::testing {

// A :local: repository with a module "m" imported from `files`, checked out
// as "wc".
struct CvsCheckout {
  ScratchDir dir;
  std::string root = ":local:" + (dir / "repo").string();
  std::filesystem::path wc = dir / "wc";

  explicit CvsCheckout(const std::vector<std::string>& files) {
    cvs(dir.path(), {"init"});
    const std::filesystem::path import = dir / "import";
    for (const std::string& f : files) {
      std::filesystem::create_directories((import / f).parent_path());
      write_file(import / f, f + "\n");
    }
    cvs(import, {"import", "-m", "imported", "m", "vendor", "start"});
    cvs(dir.path(), {"checkout", "-d", "wc", "m"});
  }
  std::string cvs(const std::filesystem::path& where, std::vector<std::string> args) {
    args.insert(args.begin(), {"-f", "-Q", "-d", root});
    return tool_in(where, "cvs", std::move(args), "");
  }
};

}  // namespace quendral::testing
