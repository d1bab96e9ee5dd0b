// Makes one folder like another as the sync dialog does, plan then run, and
// exits: the program that bench/sync_folders.sh times next to `rsync -a`.
//
//   quendral_sync_driver FROM TO
//
// Prints "copied N, replaced N, deleted N"; exit status 0 when the plan held
// every step and nothing was left out, 1 otherwise, 2 when there was no plan
// or no run.
#include <cstdio>

#include "core/compare/sync_plan.h"
#include "core/compare/sync_run.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  using namespace quendral;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FROM TO\n", argv[0]);
    return 2;
  }
  StopFlag stop;
  const SyncCounter progress = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto plan = make_sync_plan({argv[1], argv[2], false, true, 256, 1}, stop, progress);
  if (!plan) {
    std::fprintf(stderr, "%s\n", render(plan.error()).c_str());
    return 2;
  }
  auto done = run_sync(*plan, stop, progress);
  if (!done) {
    std::fprintf(stderr, "%s\n", render(done.error()).c_str());
    return 2;
  }
  for (const Message& line : done->lines) std::fprintf(stderr, "%s\n", render(line).c_str());
  std::printf("copied %llu, replaced %llu, deleted %llu\n", static_cast<unsigned long long>(done->copied),
              static_cast<unsigned long long>(done->replaced), static_cast<unsigned long long>(done->deleted));
  if (plan->full) std::fprintf(stderr, "the plan stopped at its limit of steps\n");
  return plan->full || !plan->left_out_lines.empty() || !done->lines.empty() ? 1 : 0;
}
