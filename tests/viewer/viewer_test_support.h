#pragma once
// Opening viewers in tests: the loader runs on the calling thread, so the
// line table is complete when open_viewer returns; or it waits until the
// test runs it.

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
  LoaderStart start() {
    return [this](OwnedFd fd, std::shared_ptr<LineIndex> index) {
      auto cell = std::make_shared<OwnedFd>(std::move(fd));
      waiting.push_back([cell, index] { index_lines(std::move(*cell), index, nullptr); });
    };
  }
  void run_all() {
    while (!waiting.empty()) {
      auto next = std::move(waiting.front());
      waiting.pop_front();
      next();
    }
  }
};

inline Viewer open_now(const std::filesystem::path& path) {
  Result<Viewer> v = open_viewer(path, "F4", "F3", loader_at_once());
  if (!v) throw std::runtime_error(v.error().debug_text());
  return std::move(v).value();
}

}  // namespace quendral::testing
