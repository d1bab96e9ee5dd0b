#pragma once
// Opening viewers in tests: the loader runs on the calling thread, so the
// line table is complete when open_viewer returns; or it waits until the
// test runs it.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include "app/viewer/viewer.h"

namespace quendral::testing {

inline LoaderStart loader_at_once() {
  return [](OwnedFd fd, std::shared_ptr<LineIndex> index) { index_lines(std::move(fd), index, nullptr); };
}

// Loaders that run when the test says so.
struct HeldLoaders {
  std::deque<std::function<void()>> waiting;
  // What the loaders that wait read: End's question is answered from there.
  std::deque<std::pair<std::shared_ptr<OwnedFd>, std::shared_ptr<LineIndex>>> files;
  // The loaders stop after this many lines, as they do at the line cap.
  std::size_t line_cap = kLineCap;
  LoaderStart start() {
    return [this](OwnedFd fd, std::shared_ptr<LineIndex> index) {
      auto cell = std::make_shared<OwnedFd>(std::move(fd));
      files.emplace_back(cell, index);
      waiting.push_back([cell, index, cap = line_cap] { index_lines(std::move(*cell), index, nullptr, cap); });
    };
  }
  // The loaders that wait answer End's question as they do before a piece,
  // and have counted nothing yet.
  void answer_end() {
    for (const auto& [fd, index] : files)
      if (fd->is_open()) index->end_look.answer(fd->get());
  }
  void run_all() {
    while (!waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
  }
};

// End pressed before the lines are counted, and its answer: the held
// loader reads the last lines back, and the view takes them as it does
// when a loader reports.
inline void answer_end(HeldLoaders& held, Viewer& viewer) {
  held.answer_end();
  settle_viewer_end(viewer);
}

inline Viewer open_now(const std::filesystem::path& path) {
  Result<Viewer> v = open_viewer(path, "F4", "F3", loader_at_once());
  if (!v) throw std::runtime_error(v.error().debug_text());
  return std::move(v).value();
}

}  // namespace quendral::testing
