#pragma once
// An unbounded multi-producer, single-consumer channel. Job threads hold
// Senders; the run loop holds the Receiver and never blocks on it. The
// channel is closed for the receiver once every Sender is gone.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quendral {

namespace channel_detail {
template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
  // Called after every value sent and when the last sender goes, so that a
  // receiver that sleeps elsewhere (the run loop in its poll) hears of it.
  void (*wake)() = nullptr;
};
}  // namespace channel_detail

enum class RecvStatus { Value, Empty, Closed };

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) { attach(); }
  Sender(const Sender& o) : s_(o.s_) { attach(); }
  Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
  Sender& operator=(Sender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~Sender() { detach(); }

  // False when the receiver is gone (the value is dropped).
  bool send(T value) const {
    if (!s_) return false;
    void (*wake)() = nullptr;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
      wake = s_->wake;
    }
    s_->ready.notify_one();
    if (wake) wake();
    return true;
  }
  bool receiver_gone() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mutex);
    return !s_->receiver_alive;
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  void attach() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    ++s_->senders;
  }
  void detach() {
    if (!s_) return;
    void (*wake)() = nullptr;
    {
      std::lock_guard lock(s_->mutex);
      if (--s_->senders == 0 && s_->receiver_alive) wake = s_->wake;
    }
    s_->ready.notify_all();
    if (wake) wake();
    s_.reset();
  }
  std::shared_ptr<channel_detail::State<T>> s_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    release();
    s_ = std::move(o.s_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }

  // Never waits. Queued values are handed out before Closed is reported.
  RecvStatus try_recv(T& out) {
    if (!s_) return RecvStatus::Closed;
    std::lock_guard lock(s_->mutex);
    return take(out);
  }
  std::optional<T> try_recv() {
    T out{};
    if (try_recv(out) == RecvStatus::Value) return out;
    return std::nullopt;
  }
  // Waits at most `timeout`; for worker threads, never for the run loop.
  RecvStatus recv_for(T& out, std::chrono::milliseconds timeout) {
    if (!s_) return RecvStatus::Closed;
    std::unique_lock lock(s_->mutex);
    s_->ready.wait_for(lock, timeout, [&] { return !s_->queue.empty() || s_->senders == 0; });
    return take(out);
  }
  // `wake` is called after every value sent from now on, and when the
  // channel closes; it must never wait.
  void set_wake(void (*wake)()) {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->wake = wake;
  }
  bool closed() const {
    if (!s_) return true;
    std::lock_guard lock(s_->mutex);
    return s_->queue.empty() && s_->senders == 0;
  }
  explicit operator bool() const { return s_ != nullptr; }

 private:
  RecvStatus take(T& out) {
    if (!s_->queue.empty()) {
      out = std::move(s_->queue.front());
      s_->queue.pop_front();
      return RecvStatus::Value;
    }
    return s_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty;
  }
  void release() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    s_->receiver_alive = false;
    s_->queue.clear();
  }
  std::shared_ptr<channel_detail::State<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quendral
