#pragma once
// A games file opened as the board view opens it, handed back once its
// lister has finished (or after ten seconds, with a test failure).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/chess/game_list.h"

namespace quendral::testing {

inline std::shared_ptr<chess::GameFile> finished_game_list(const std::filesystem::path& path,
                                                           chess::GameListLimits limits = {}) {
  auto opened = chess::open_game_list(path.string(), limits);
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().debug_text());
  if (!opened) return nullptr;
  std::shared_ptr<chess::GameFile> file = *opened;
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(file->list->lock);
      if (file->list->done) return file;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the lister of " << path << " did not finish";
  return file;
}

}  // namespace quendral::testing
