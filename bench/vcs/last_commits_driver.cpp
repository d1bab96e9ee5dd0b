// The last commit of every entry of a folder, as a command of its own, for
// bench/last_commits.sh:
//   last_commits_driver REPO [FOLDER]   prints how many entries got a commit
//   last_commits_driver start REPO      nothing: the cost of starting this program

#include <cstdio>
#include <cstring>
#include <string>

#include "core/vcs/detect_vcs.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: last_commits_driver REPO [FOLDER] | start REPO\n");
    return 2;
  }
  if (std::strcmp(argv[1], "start") == 0) {
    std::printf("%d\n", argc);
    return 0;
  }
  const std::filesystem::path repo = argv[1];
  const vcs::Vcs& backend = vcs::detect_vcs(repo);
  std::optional<std::string> head = backend.resolve_rev(repo, "HEAD");
  if (!head) return 1;
  Result<vcs::PathHistory> history = backend.path_history(repo, *head, argc == 3 ? argv[2] : "");
  if (!history) {
    std::fprintf(stderr, "%s\n", history.error().debug_text().c_str());
    return 1;
  }
  std::size_t found = 0;
  for (const auto& [name, commit] : history->last_commits) found += commit.has_value();
  std::printf("%zu of %zu%s\n", found, history->last_commits.size(), history->complete ? "" : " (cut)");
  return 0;
}
