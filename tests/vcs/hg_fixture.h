#pragma once
// Mercurial repositories made by the tests with the real hg, with a fixed
// user and dates and no configuration of the user's.

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"
#include "tests/vcs/git_fixture.h"

namespace quendral::testing {

// A scratch folder with a Mercurial repository "r" in it.
class HgRepo {
 public:
  HgRepo() {
    env_.set("HGRCPATH", (scratch_ / "hgrc").string()).set("HGUSER", "Ada <ada@example.org>");
    write_file(scratch_ / "hgrc", "[ui]\nusername = Ada <ada@example.org>\n");
    std::filesystem::create_directories(root());
    hg({"init"});
  }
  const std::filesystem::path& dir() const { return scratch_.path(); }
  std::filesystem::path root() const { return scratch_.path() / "r"; }
  std::filesystem::path operator/(const std::string& name) const { return root() / name; }

  std::string hg(std::vector<std::string> args) { return tool_in(root(), "hg", std::move(args), "unused"); }
  std::string line(std::vector<std::string> args) {
    std::string out = hg(std::move(args));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((root() / name).parent_path());
    write_file(root() / name, bytes);
  }
  // Commits everything at the time given (Unix seconds) and gives the node id.
  std::string commit(const std::string& subject, long seconds = 1614834367) {
    hg({"commit", "-A", "-q", "-m", subject, "-d", std::to_string(seconds) + " 0"});
    return line({"log", "-r", ".", "-T", "{node}"});
  }

 private:
  ScratchDir scratch_;
  ScopedEnv env_;
};

}  // namespace quendral::testing
