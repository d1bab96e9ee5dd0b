/*
 * Runs the reader function on one background thread, which moves work from a queue of waiting
 * files to a queue of finished texts. One mutex guards both queues, the held byte count and the
 * quit flag, and one condition variable announces their changes to both sides.
 */
#include "core/indexer/text_read_ahead.h"

#include <utility>

#include "core/platform/child_process.h"

namespace quendral {

// The thread starts here and uses the other members at once, so `thread_` has to stay the last
// member declared.
TextReadAhead::TextReadAhead(Reader read, std::size_t held_cap, std::optional<StopFlag> stop)
    : read_(std::move(read)), held_cap_(held_cap), stop_(std::move(stop)), thread_([this] { run(); }) {}

TextReadAhead::~TextReadAhead() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void TextReadAhead::add(std::vector<TextRead> reads) {
  {
    std::lock_guard lock(mutex_);
    for (TextRead& read : reads) waiting_.push_back(std::move(read));
  }
  changed_.notify_all();
}

ReadText TextReadAhead::take() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !read_texts_.empty(); });
  ReadText next = std::move(read_texts_.front());
  read_texts_.pop_front();
  held_ -= next.text ? next.text->size() : 0;
  lock.unlock();
  changed_.notify_all();
  return next;
}

bool TextReadAhead::ready() {
  std::lock_guard lock(mutex_);
  return !read_texts_.empty();
}

void TextReadAhead::run() {
  StopFlagScope scope(stop_);
  std::unique_lock lock(mutex_);
  for (;;) {
    // The cap is tested before a read, so one text may pass it: with a cap of 100 and 99 bytes
    // held, a text of 50 is still read and makes 149.
    changed_.wait(lock, [&] { return quit_ || (!waiting_.empty() && held_ < held_cap_); });
    if (quit_) return;
    TextRead next = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    ReadText done;
    // Cleared for each file, so that a deadline passed on an earlier one is not charged to this
    // one.
    clear_child_deadline_passed();
    try {
      done.text = read_(next);
    } catch (...) {
      // A reader that throws gives no text, like one that fails.
    }
    done.deadline_passed = !done.text && child_deadline_passed();
    lock.lock();
    held_ += done.text ? done.text->size() : 0;
    read_texts_.push_back(std::move(done));
    changed_.notify_all();
  }
}

}  // namespace quendral
