#include "core/store/log_checkpointer.h"

#include <utility>

namespace quendral {

std::unique_ptr<LogCheckpointer> LogCheckpointer::start(const std::filesystem::path& file,
                                                        StoreConnection& writer) {
  auto own = StoreConnection::open(file);
  if (!own) return nullptr;
  // A connection that has read nothing has not opened the log yet, and its
  // checkpoints would copy nothing.
  if (!own->exec("SELECT 1 FROM sqlite_master LIMIT 1")) return nullptr;
  std::unique_ptr<LogCheckpointer> checkpointer(new LogCheckpointer(writer, std::move(*own)));
  writer.set_commit_hook(&LogCheckpointer::committed, checkpointer.get());
  return checkpointer;
}

LogCheckpointer::LogCheckpointer(StoreConnection& writer, StoreConnection own)
    : writer_(writer), own_(std::move(own)), thread_([this] { run(); }) {}

LogCheckpointer::~LogCheckpointer() {
  writer_.set_commit_hook(nullptr, nullptr);
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  wanted_changed_.notify_all();
  thread_.join();
}

int LogCheckpointer::copies() const {
  std::lock_guard lock(mutex_);
  return copies_;
}

bool LogCheckpointer::committed(void* self, int log_pages) {
  auto* checkpointer = static_cast<LogCheckpointer*>(self);
  if (log_pages >= LOG_WRITER_COPIES_PAGES) return true;
  if (log_pages >= LOG_WAKE_PAGES) {
    {
      std::lock_guard lock(checkpointer->mutex_);
      checkpointer->wanted_ = true;
    }
    checkpointer->wanted_changed_.notify_one();
  }
  return false;
}

void LogCheckpointer::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wanted_changed_.wait(lock, [&] { return wanted_ || quit_; });
    if (quit_) return;
    wanted_ = false;
    lock.unlock();
    // A copy that fails (another checkpoint under way, the file gone) is
    // left to the next commit's wake or to the writer.
    const bool copied = static_cast<bool>(own_.checkpoint());
    lock.lock();
    if (copied) ++copies_;
  }
}

}  // namespace quendral
