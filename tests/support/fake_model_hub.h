/*
 * Runs an accept thread and a further thread per connection, which answers a single request and
 * then closes. Serving copies the body and its hold point out under lock_, so bodies and holds
 * must be set before the request arrives, and sending goes on without the lock. The same lock
 * guards the request counts and the release flag that a held body waits on. The destructor frees
 * held bodies, stops accepting and joins the threads, so clients have to close their ends first.
 */
#pragma once
// A model hub on 127.0.0.1 for download tests: it answers
// "/<repo>/resolve/<revision>/<file>" with the body set for that file name
// (404 for others), a connection a thread, and can hold a body after its
// first bytes until released.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quendral::testing {

class FakeModelHub {
 public:
  FakeModelHub() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_all(); });
  }
  ~FakeModelHub() {
    // Comes first, because a serving thread still waiting on a held body would keep the joins
    // below from returning.
    release();
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The accept thread alone appends to served_, so once it has ended the loop below can walk the
    // vector without lock_.
    acceptor_.join();
    for (auto& t : served_) t.join();
  }
  FakeModelHub(const FakeModelHub&) = delete;
  FakeModelHub& operator=(const FakeModelHub&) = delete;

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  void set(const std::string& file, std::string body) {
    std::lock_guard hold(lock_);
    bodies_[file] = std::move(body);
  }
  // The body of `file` stops after `first` bytes until release().
  void hold_after(const std::string& file, std::size_t first) {
    std::lock_guard hold(lock_);
    // There is one hold at a time: a second call replaces the file and the byte count of the
    // first.
    held_file_ = file;
    held_after_ = first;
    released_ = false;
  }
  void release() {
    std::lock_guard hold(lock_);
    released_ = true;
    wake_.notify_all();
  }
  // Bytes of the held file sent so far.
  bool holding() const { return holding_; }
  int requests(const std::string& file) const {
    std::lock_guard hold(lock_);
    auto it = asked_.find(file);
    // Counts are kept by the last path segment, and requests answered with 404 are in them too.
    return it == asked_.end() ? 0 : it->second;
  }
  int all_requests() const {
    std::lock_guard hold(lock_);
    int n = 0;
    for (const auto& [file, count] : asked_) n += count;
    return n;
  }

 private:
  void accept_all() {
    while (!stopping_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::lock_guard hold(lock_);
      served_.emplace_back([this, client] { serve(client); });
    }
  }
  static bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void serve(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /a/b/resolve/main/m.bin HTTP/1.1" gives the path "/a/b/resolve/main/m.bin" and the file
    // "m.bin". Without any space, npos + 1 wraps to 0 and the whole text counts as the path.
    const std::size_t start = request.find(' ') + 1;
    const std::string path = request.substr(start, request.find(' ', start) - start);
    const std::string file = path.substr(path.rfind('/') + 1);
    std::string body;
    bool found = false;
    std::size_t hold_at = std::string::npos;
    {
      std::lock_guard hold(lock_);
      ++asked_[file];
      if (auto it = bodies_.find(file); it != bodies_.end() && path.find("/resolve/") != std::string::npos) {
        body = it->second;
        found = true;
        // The hold is decided here, so a hold_after() that comes later leaves this answer alone.
        if (file == held_file_ && !released_) hold_at = held_after_;
      }
    }
    if (!found) {
      send_all(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    } else {
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n";
      std::string_view rest(body);
      bool ok = send_all(client, head);
      // With a body of 10 bytes and a hold at 4, 4 bytes go out, then 6 after release(), while the
      // header has already announced 10. A hold at or past the body's end has no effect.
      if (ok && hold_at != std::string::npos && hold_at < rest.size()) {
        ok = send_all(client, rest.substr(0, hold_at));
        rest.remove_prefix(hold_at);
        holding_ = true;
        std::unique_lock hold(lock_);
        // Waiting gives up lock_, so other requests and release() can proceed. A release() that
        // came since the lookup is seen in released_, and the wait ends at once.
        wake_.wait(hold, [&] { return released_; });
      }
      if (ok) send_all(client, rest);
    }
    ::shutdown(client, SHUT_WR);
    // Reads on until the client closes: closing with unread input can make TCP send a reset, which
    // may cost the client the end of the body.
    while (::read(client, buffer, sizeof buffer) > 0) {
    }
    ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  // Set once the first part of a held body was sent, and not cleared by release().
  std::atomic<bool> holding_{false};
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::map<std::string, std::string> bodies_;
  std::map<std::string, int> asked_;
  std::string held_file_;
  std::size_t held_after_ = 0;
  bool released_ = true;
  std::thread acceptor_;
  std::vector<std::thread> served_;
};

}  // namespace quendral::testing
