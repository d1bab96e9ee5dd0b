/*
 * One thread polls the listener and its clients together, gathering what arrives and sending
 * nothing back. The constructor starts that thread; the destructor raises the stop flag, joins it
 * and closes what is left open. The descriptor list belongs to the thread while it runs, so only
 * the gathered text needs the mutex.
 */
#pragma once
// A model server on loopback that takes every connection and reads what
// comes, but never answers: a server that hangs.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_listener.h"

namespace quendral::testing {

class SilentModelServer {
 public:
  SilentModelServer() {
    const testing::LoopbackListener listener = testing::listen_on_loopback(64);
    listener_ = listener.fd;
    port_ = listener.port;
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentModelServer() {
    stopping_ = true;
    // Joining first ends the thread's use of the list, which holds the listener too.
    thread_.join();
    for (const pollfd& p : open_) ::close(p.fd);
  }
  SilentModelServer(const SilentModelServer&) = delete;
  SilentModelServer& operator=(const SilentModelServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Everything every connection sent, one after the other.
  std::string heard() const {
    std::lock_guard hold(lock_);
    return heard_;
  }

 private:
  void serve() {
    open_.push_back(pollfd{listener_, POLLIN, 0});
    while (!stopping_) {
      // The 20 ms timeout lets the loop notice the stop flag when no traffic comes.
      if (::poll(open_.data(), open_.size(), 20) <= 0) continue;
      // Going backwards keeps erasing valid: with three entries, removing index 1 shifts only
      // index 2, already handled. The listener, at index 0, comes last, so a new client waits for
      // the next poll.
      for (std::size_t i = open_.size(); i-- > 0;) {
        if ((open_[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        if (open_[i].fd == listener_) {
          const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
          if (client >= 0) open_.push_back(pollfd{client, POLLIN, 0});
          continue;
        }
        char buffer[4096];
        // Zero means the peer closed; zero and errors both drop the connection.
        const ssize_t n = ::recv(open_[i].fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          std::lock_guard hold(lock_);
          heard_.append(buffer, static_cast<std::size_t>(n));
        } else {
          ::close(open_[i].fd);
          open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<pollfd> open_;
  mutable std::mutex lock_;
  std::string heard_;
  std::thread thread_;
};

}  // namespace quendral::testing
