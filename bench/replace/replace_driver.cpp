// Replaces a text in every file below a folder as the replace dialog does,
// plan then apply of every change, and exits: the program that
// bench/replace_in_files.sh times next to `sed -i`.
//
//   quendral_replace_driver FIND WITH FOLDER
//
// Prints "replaced N in M files"; exit status 0 when every planned file was
// written and the plan held every change, 1 otherwise. The backups go to TMPDIR and are dropped at the end,
// as when the undo entry leaves the list.
#include <cstdio>
#include <vector>

#include "core/fs/undo_list.h"
#include "core/i18n/render.h"
#include "core/replace/replace_apply.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s FIND WITH FOLDER\n", argv[0]);
    return 2;
  }
  const ReplaceQuery query{argv[1], argv[2], false, true, false};
  StopFlag stop;
  ReplaceProgress progress;
  auto plan = plan_replace({argv[3]}, query, stop, progress);
  if (!plan) {
    std::fprintf(stderr, "%s\n", render(plan.error()).c_str());
    return 2;
  }
  std::vector<FileTicks> ticks;
  for (std::size_t i = 0; i < plan->files.size(); ++i) ticks.push_back(FileTicks{{}, i});
  auto done = apply_replace(*plan, ticks, stop, progress);
  if (!done) {
    std::fprintf(stderr, "%s\n", render(done.error()).c_str());
    return 2;
  }
  for (const Message& failure : done->failures) std::fprintf(stderr, "%s\n", render(failure).c_str());
  drop_replace_undo_backups(done->undo);
  std::printf("replaced %llu in %llu files\n", static_cast<unsigned long long>(done->replaced),
              static_cast<unsigned long long>(done->written));
  if (plan->full) std::fprintf(stderr, "the plan stopped at its limit of changes\n");
  return done->written == plan->files.size() && !plan->full ? 0 : 1;
}
