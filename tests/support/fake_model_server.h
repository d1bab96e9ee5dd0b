/*
 * An accept thread hands each connection to a detached thread, which reads one request, records
 * it, calls the route, waits out the delay and sends the answer before closing. The path counts
 * and the list of requests share lock_, while the numbers of running requests and open connections
 * are atomics. As detached threads cannot be joined, the destructor ends the accept thread first
 * and then polls until no connection is open.
 */
#pragma once
// A loopback model server for the probes' tests: every connection is
// served on a thread of its own, each request (method, path, head, body)
// goes to the test's route function, and the server counts the requests
// of each path and the most that were in progress at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quendral::testing {

struct ModelServerRequest {
  std::string method;
  std::string path;
  std::string head;  // request line and headers
  std::string body;
};

struct ModelServerAnswer {
  // A status of 0 or less closes the connection without sending a response.
  int status = 200;
  std::string body;
  // The request still counts as in progress during this delay, so a delay makes requests overlap
  // for most_at_once().
  std::chrono::milliseconds delay{0};  // before the answer is sent
};

class FakeModelServer {
 public:
  using Route = std::function<ModelServerAnswer(const ModelServerRequest&)>;

  // On a free port of 127.0.0.1, or on `port` when it is given.
  explicit FakeModelServer(Route route, std::uint16_t port = 0) : route_(std::move(route)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Lets a test bind a given port again while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname() below reads back the choice.
    addr.sin_port = htons(port);
    // A given port may be taken already, so a test that passes one should check bound().
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::listen(fd_, 256);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeModelServer() {
    stopped_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
    while (open_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  bool bound() const { return bound_; }
  std::uint16_t port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int count(const std::string& path) const {
    std::lock_guard hold(lock_);
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
  }
  int most_at_once() const { return most_; }
  std::vector<ModelServerRequest> requests() const {
    std::lock_guard hold(lock_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopped_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      // Raised before the thread starts, so that the destructor, having joined the accept thread,
      // sees this connection in open_ even if its thread has not run yet.
      ++open_;
      std::thread([this, client] {
        answer(client);
        // Must stay the thread's last use of the server, since the destructor may return as soon
        // as open_ is 0.
        --open_;
      }).detach();
    }
  }

  void answer(int client) {
    std::string data;
    char buffer[65536];
    std::size_t head_end = std::string::npos;
    std::size_t length = 0;
    while (true) {
      // The headers are searched once, when the blank line has arrived. Lowercasing the copy finds
      // the header in whatever case the client wrote it, and request.head keeps the original.
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        std::string head = data.substr(0, head_end);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        const auto at = head.find("content-length:");
        if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
      }
      // The 4 is the blank line's "\r\n\r\n": with head_end at 100 and a Content-Length of 12,
      // reading stops at 116 bytes. Without that header length stays 0 and the request ends with
      // its head.
      if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
    }
    ModelServerRequest request;
    request.head = data.substr(0, head_end == std::string::npos ? data.size() : head_end);
    if (head_end != std::string::npos) request.body = data.substr(head_end + 4);
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    request.method = line.substr(0, line.find(' '));
    const std::size_t path_at = line.find(' ') + 1;
    // "POST /v1/x?a=1 HTTP/1.1" gives "/v1/x?a=1": a query stays part of the path, and so of the
    // key for count().
    request.path = line.substr(path_at, line.find(' ', path_at) - path_at);
    const int now = ++running_;
    // Raises most_ to now unless it is already as high. A failed exchange reloads seen, so with
    // now at 3 and another thread storing 4, the loop ends and 4 stays.
    for (int seen = most_; now > seen && !most_.compare_exchange_weak(seen, now);) {
    }
    {
      std::lock_guard hold(lock_);
      ++counts_[request.path];
      requests_.push_back(request);
    }
    // Called without lock_, so the route may use count() or requests(), which already include this
    // request. Connections call it concurrently, so state it shares needs its own guard.
    const ModelServerAnswer reply = route_(request);
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    // Lowered before the answer goes out; otherwise a client sending its next request right after
    // the reply could be counted as overlapping with itself.
    --running_;
    if (reply.status > 0) {
      const std::string response = "HTTP/1.1 " + std::to_string(reply.status) +
                                   " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
      std::size_t sent = 0;
      while (sent < response.size()) {
        const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
    }
    ::close(client);
  }

  Route route_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  bool bound_ = false;
  std::atomic<bool> stopped_{false};
  std::atomic<int> running_{0};
  std::atomic<int> most_{0};
  mutable std::mutex lock_;
  std::map<std::string, int> counts_;
  std::vector<ModelServerRequest> requests_;
  std::atomic<int> open_{0};
  std::thread thread_;
};

// A port of 127.0.0.1 on which nothing listens (taken and let go again).
inline std::uint16_t unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is not reserved after the close, so it stays unused only until something else binds
  // it.
  return ntohs(addr.sin_port);
}

}  // namespace quendral::testing
