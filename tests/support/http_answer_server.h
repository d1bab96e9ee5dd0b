/*
 * One thread accepts, reads, records and answers connections in turn, so a slow client delays
 * those after it. The response is sent byte for byte as given, and http_response() builds one with
 * matching headers. The last request is guarded by lock_, and the destructor wakes the accept call
 * by shutting the socket down, then joins.
 */
#pragma once
// A loopback HTTP server that answers every request with one fixed
// response, until it is destroyed, and keeps the last request it read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace quendral::testing {

class OneAnswerServer {
 public:
  explicit OneAnswerServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 8);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~OneAnswerServer() {
    done_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  OneAnswerServer(const OneAnswerServer&) = delete;
  OneAnswerServer& operator=(const OneAnswerServer&) = delete;

  // The server does not look at the path, so other paths get the same answer.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/releases/latest"; }
  int requests() const { return requests_; }
  std::string last_request() const {
    std::lock_guard hold(lock_);
    return last_request_;
  }

 private:
  void serve() {
    while (!done_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(client, buffer, sizeof buffer);
        // A client that closes before the blank line still has its partial request stored, counted
        // and answered.
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      {
        std::lock_guard hold(lock_);
        last_request_ = request;
      }
      // Raised after the request is stored, so a test that sees the new count finds that request,
      // or a later one, in last_request().
      ++requests_;
      // A client that stops reading (a body past its cap) must not end the
      // tests with SIGPIPE.
      std::size_t sent = 0;
      while (sent < response_.size()) {
        ssize_t n = ::send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> requests_{0};
  mutable std::mutex lock_;
  std::string last_request_;
  std::thread thread_;
};

// The length is taken from body, and "Connection: close" fits a server that closes after one
// answer. To test a wrong length or a broken head, pass hand-written text to the server instead.
inline std::string http_response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace quendral::testing
