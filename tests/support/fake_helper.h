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
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/helper/request.h"

namespace quendral::testing {

using helper::Request;

// A helper on 127.0.0.1 that writes index.addr into `cache` and answers
// each request line with what `answer` gives (none: close the connection).
// It serves one connection after the other, or, as the real helper does,
// each on a thread of its own (`Serving::SideBySide`).
class FakeHelper {
 public:
  using Answer = std::function<std::optional<std::string>(const Request&, int connection_number)>;
  enum class Serving { OneAfterTheOther, SideBySide };

  FakeHelper(const std::filesystem::path& cache, Answer answer, Serving serving = Serving::OneAfterTheOther)
      : answer_(std::move(answer)), serving_(serving) {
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
    thread_ = std::thread([this] { accept_all(); });
  }
  ~FakeHelper() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    end_open();
    thread_.join();
    // A connection accepted meanwhile is ended too.
    end_open();
    for (std::thread& t : served_) t.join();
    ::close(listener_);
  }
  int connections() const { return connections_.load(); }
  int requests() const { return requests_.load(); }
  std::uint16_t port() const { return port_; }

 private:
  void end_open() {
    std::lock_guard hold(lock_);
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }

  void accept_all() {
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      {
        std::lock_guard hold(lock_);
        open_.insert(fd);
      }
      const int number = connections_++;
      if (serving_ == Serving::SideBySide) served_.emplace_back([this, fd, number] { serve(fd, number); });
      else serve(fd, number);
    }
  }

  void serve(int fd, int number) {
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
    {
      std::lock_guard hold(lock_);
      open_.erase(fd);
    }
    ::close(fd);
  }

  Answer answer_;
  Serving serving_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> requests_{0};
  std::mutex lock_;
  std::set<int> open_;
  std::vector<std::thread> served_;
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
