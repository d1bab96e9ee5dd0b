// Moving many files to the bin and taking the move back, as the program's
// jobs do it: the file-operation job bins them, the undo job gives them
// back. Prints both times and their ratio; the undo is to take at most
// twice as long as the binning.
//
//   quendral_bin_undo_driver DIR [FILES]
//
// DIR must be empty or missing; the bin goes to DIR/data/Trash.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/file_operation_job.h"
#include "app/shell/undo_job.h"
#include "core/base/channel.h"
#include "core/i18n/render.h"

namespace fs = std::filesystem;
using namespace quendral;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [FILES]\n", argv[0]);
    return 2;
  }
  const fs::path dir = fs::absolute(argv[1]);
  const long files = argc > 2 ? std::atol(argv[2]) : 10'000;
  fs::create_directories(dir / "work");
  fs::create_directories(dir / "data");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

  std::vector<fs::path> items;
  for (long i = 0; i < files; ++i) {
    items.push_back(dir / "work" / ("file-" + std::to_string(i) + ".txt"));
    std::ofstream(items.back()) << "contents " << i << '\n';
  }

  auto [sender, receiver] = make_channel<FileOpEvent>();
  auto start = std::chrono::steady_clock::now();
  file_operation_job(FileOpJob{std::move(sender), items, {}, std::nullopt, StopFlag(), FileOpKind::Trash, {}});
  const double binned = seconds_since(start);
  UndoEntry entry;
  FileOpEvent event;
  while (receiver.try_recv(event) == RecvStatus::Value)
    if (auto* done = std::get_if<FileOpDone>(&event)) {
      if (!done->failures.empty()) {
        std::fprintf(stderr, "binning failed for %zu items\n", done->failures.size());
        return 1;
      }
      entry = std::move(done->entry);
    }

  auto [undo_sender, undo_receiver] = make_channel<FileOpEvent>();
  start = std::chrono::steady_clock::now();
  undo_job(std::move(entry), std::move(undo_sender));
  const double undone = seconds_since(start);
  while (undo_receiver.try_recv(event) == RecvStatus::Value)
    if (auto* done = std::get_if<UndoDone>(&event); done && !done->left.empty()) {
      std::fprintf(stderr, "undo left %zu items: %s\n", done->left.size(), render(done->left.front()).c_str());
      return 1;
    }
  long back = 0;
  for (const fs::path& item : items) back += fs::exists(item) ? 1 : 0;
  std::printf("files %ld  bin %.3f s  undo %.3f s  undo/bin %.2f  back %ld\n", files, binned, undone,
              undone / binned, back);
  return back == files && undone <= 2 * binned ? 0 : 1;
}
