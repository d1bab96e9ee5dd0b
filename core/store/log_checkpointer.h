#pragma once
// Copies the store's write-ahead log back into the store file on a thread
// and connection of its own. Left to itself, SQLite does it inside the
// commit that finds 1,000 pages in the log, while the writer holds the store
// lock, so that every finder waited for it and the reading pass paid for
// each copy. Here a commit that leaves 1,000 pages or more only wakes the
// thread; past 16,000 pages (a thread that cannot keep up) the writer copies
// them itself, so that the log stays bounded.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "core/store/store_connection.h"

namespace quendral {

inline constexpr int LOG_WAKE_PAGES = 1000;
inline constexpr int LOG_WRITER_COPIES_PAGES = 16000;

class LogCheckpointer {
 public:
  // Takes the checkpoints of `writer`, a connection to `file`, over; none
  // when a connection of its own does not open (the writer then goes on
  // with SQLite's own). `writer` must outlive the checkpointer.
  static std::unique_ptr<LogCheckpointer> start(const std::filesystem::path& file, StoreConnection& writer);
  // Gives the checkpoints back to the writer and waits for the thread.
  ~LogCheckpointer();
  LogCheckpointer(const LogCheckpointer&) = delete;
  LogCheckpointer& operator=(const LogCheckpointer&) = delete;

  // Checkpoints the thread made so far.
  int copies() const;

 private:
  LogCheckpointer(StoreConnection& writer, StoreConnection own);
  static bool committed(void* self, int log_pages);
  void run();

  StoreConnection& writer_;
  StoreConnection own_;
  mutable std::mutex mutex_;
  std::condition_variable wanted_changed_;
  bool wanted_ = false;
  bool quit_ = false;
  int copies_ = 0;
  std::thread thread_;
};

}  // namespace quendral
