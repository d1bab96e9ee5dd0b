#pragma once
// A search helper on 127.0.0.1 for tests of the program's side: it writes
// index.addr into a cache folder and answers request lines by a script.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/helper/request.h"

namespace quendral::testing {

using helper::Request;

// A helper on 127.0.0.1 that writes index.addr into `cache` and answers
// each request line with what `answer` gives (none: close the connection).
class FakeHelper {
 public:
  using Answer = std::function<std::optional<std::string>(const Request&, int connection_number)>;

  FakeHelper(const std::filesystem::path& cache, Answer answer) : answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::ofstream(cache / "index.addr") << port_ << "\ntok\n";
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHelper() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (const int fd = current_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }
  std::uint16_t port() const { return port_; }

 private:
  void serve() {
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      current_ = fd;
      const int number = connections_++;
      std::string pending;
      char buf[4096];
      bool open = true;
      while (open) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t nl;
        while (open && (nl = pending.find('\n')) != std::string::npos) {
          auto request = helper::deserialize_request(pending.substr(0, nl));
          pending.erase(0, nl + 1);
          ++requests_;
          auto line = request ? answer_(*request, number) : std::nullopt;
          if (!line) {
            open = false;
            break;
          }
          *line += '\n';
          (void)::send(fd, line->data(), line->size(), MSG_NOSIGNAL);
        }
      }
      current_ = -1;
      ::close(fd);
    }
  }

  Answer answer_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::atomic<int> current_{-1};
  std::thread thread_;
};

// Answers a hello as a helper of this version and every other request with
// "done", counting the requests to leave (a restart) in `restarts`.
inline FakeHelper::Answer counting_restarts(std::atomic<int>& restarts) {
  return [&restarts](const Request& r, int) -> std::optional<std::string> {
    if (std::holds_alternative<Request::Hello>(r.value)) return std::string(R"({"re":"hello","same":true,"newer":null})");
    if (std::holds_alternative<Request::Restart>(r.value)) ++restarts;
    return std::string(R"({"re":"done"})");
  };
}

}  // namespace quendral::testing
