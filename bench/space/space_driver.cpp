// Measures a folder as the Space view's job does and exits: the program
// that bench/space.sh times next to gdu.
//
//   quendral_space_driver FOLDER            the measurement alone
//   quendral_space_driver --frame FOLDER    then the first frame after the
//                                           result at 200×50, and one more,
//                                           each timed (printed in ms)
//
// Prints the files and bytes measured. Exit status 0, or 1 when the
// measurement stopped.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/shell/app.h"
#include "app/space/space_view.h"
#include "app/term/buffer.h"
#include "core/space/space_scan.h"

int main(int argc, char** argv) {
  const bool frame = argc == 3 && std::strcmp(argv[1], "--frame") == 0;
  if (argc != 2 && !frame) {
    std::fprintf(stderr, "usage: %s [--frame] FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[argc - 1];
  auto run = std::make_shared<quendral::SpaceRun>();
  std::optional<quendral::SpaceTree> tree = quendral::measure_space(folder, run->progress);
  if (!tree) return 1;
  std::printf("%u files, %llu bytes, %zu nodes\n", tree->nodes[0].files,
              static_cast<unsigned long long>(tree->nodes[0].size), tree->nodes.size());
  if (!frame) return 0;

  quendral::App app;
  quendral::modal::SpaceView view;
  view.folder = folder;
  // As the job hands them over: the tree and its root's lists.
  run->root_lists = quendral::SpaceRootLists{quendral::type_rows(*tree, 0), quendral::largest_files(*tree, 0)};
  run->result = std::move(tree);
  view.run = run;
  for (const char* which : {"first frame", "next frame"}) {
    quendral::term::Buffer buffer(quendral::term::Rect{0, 0, 200, 50});
    const auto start = std::chrono::steady_clock::now();
    view.draw(buffer, buffer.area(), app);
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("%s: %.3f ms\n", which, took.count());
  }
  return 0;
}
