// Packing as the user does it (the items selected, Alt+F5: the
// file-operation job with the archive as its destination), for
// bench/pack_memory.sh:
//
//   quendral_archive_pack_driver ARCHIVE ITEM...
//
// Prints the seconds the job took and the process's peak resident memory;
// fails when the pack failed.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "app/shell/file_operation_job.h"
#include "app/program/program_hooks.h"
#include "core/base/channel.h"
#include "core/i18n/render.h"

int main(int argc, char** argv) {
  using namespace quendral;
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s ARCHIVE ITEM...\n", argv[0]);
    return 2;
  }
  install_program_hooks();
  const fs::path archive = fs::absolute(argv[1]);
  std::vector<fs::path> items;
  for (int i = 2; i < argc; ++i) items.push_back(fs::absolute(argv[i]));

  auto [sender, receiver] = make_channel<FileOpEvent>();
  const auto start = std::chrono::steady_clock::now();
  file_operation_job(FileOpJob{std::move(sender), items, archive, std::nullopt, StopFlag(), FileOpKind::Pack, {}});
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  FileOpEvent event;
  while (receiver.try_recv(event) == RecvStatus::Value)
    if (auto* done = std::get_if<FileOpDone>(&event); done && !done->failures.empty()) {
      std::fprintf(stderr, "%s\n", render(done->failures.front().error).c_str());
      return 1;
    }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%.3f s  peak %ld KiB\n", took, usage.ru_maxrss);
  return 0;
}
