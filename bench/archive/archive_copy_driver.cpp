// Copying out of an archive as the user does it, for bench/archive_copy.sh:
// every entry at the archive's top selected and copied with F5, that is the
// file-operation job with those items and a folder as its destination.
//
//   quendral_archive_copy_driver [--each] ARCHIVE DEST
//
// With --each every item is copied by a job of its own, as a copy of one
// selected member at a time does. DEST is made when missing. The archive is listed first, as the panel has
// listed it before the copy. Prints the number of items and the seconds
// the job took; fails when an item failed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/file_operation_job.h"
#include "app/program/program_hooks.h"
#include "core/base/channel.h"
#include "core/i18n/render.h"
#include "core/places/place_registry.h"
#include "core/places/read_folder.h"

int main(int argc, char** argv) {
  using namespace quendral;
  namespace fs = std::filesystem;
  const bool each = argc > 1 && std::string(argv[1]) == "--each";
  if (each) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [--each] ARCHIVE DEST\n", argv[0]);
    return 2;
  }
  install_program_hooks();
  const fs::path archive = fs::absolute(argv[1]);
  const fs::path dest = fs::absolute(argv[2]);
  auto split = split_at_archive(archive / "x");
  if (!split) {
    std::fprintf(stderr, "%s is no archive the program opens\n", archive.c_str());
    return 1;
  }
  auto listing = split->provider->archive_entries(archive);
  if (!listing) {
    std::fprintf(stderr, "%s\n", render(listing.error()).c_str());
    return 1;
  }
  // The names at the top, in order, as the panel shows them.
  std::vector<std::string_view> top;
  top.reserve(listing->size());
  for (const ArchiveEntry& e : *listing) {
    const std::string_view first = std::string_view(e.path).substr(0, e.path.find('/'));
    if (!first.empty()) top.push_back(first);
  }
  std::sort(top.begin(), top.end());
  top.erase(std::unique(top.begin(), top.end()), top.end());
  std::vector<fs::path> items;
  items.reserve(top.size());
  // Each item's path as the panel makes it from its row.
  for (const std::string_view name : top) items.emplace_back(join_entry_path(archive.native(), name));
  fs::create_directories(dest);

  // The program keeps what a copy sends back (its undo record above all)
  // long after the copy: so does the driver, to its end.
  std::vector<FileOpEvent> kept;
  // Runs one job over `job_items`; false when an item failed.
  auto copy = [&](std::vector<fs::path> job_items) {
    auto [sender, receiver] = make_channel<FileOpEvent>();
    file_operation_job(FileOpJob{std::move(sender), std::move(job_items), dest, std::nullopt, StopFlag(), FileOpKind::Copy, {}});
    FileOpEvent event;
    while (receiver.try_recv(event) == RecvStatus::Value) {
      if (auto* done = std::get_if<FileOpDone>(&event); done && !done->failures.empty()) {
        std::fprintf(stderr, "%zu items failed, the first: %s\n", done->failures.size(),
                     render(done->failures.front().error).c_str());
        return false;
      }
      if (std::holds_alternative<FileOpDone>(event)) kept.push_back(std::move(event));
    }
    return true;
  };
  const std::size_t count = items.size();
  const auto start = std::chrono::steady_clock::now();
  if (each) {
    for (const fs::path& item : items)
      if (!copy({item})) return 1;
  } else if (!copy(std::move(items))) {
    return 1;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("items %zu  %.3f s\n", count, took);
  // Leaves as the program's run goes on: without taking apart, item by
  // item, the listing and the records it holds.
  std::fflush(stdout);
  std::_Exit(0);
}
