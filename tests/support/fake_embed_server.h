#pragma once
// A loopback model server for the tests of search by meaning: it reads each
// POST whole (headers and body), hands the parsed body to the test's answer
// function and sends back its status and JSON text. Keeps every request.
// Answer functions read the members they need with contains/value/at: a
// request may come from a thread of the program the test did not wait for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace quendral::testing {

struct FakeRequest {
  std::string head;  // request line and headers
  nlohmann::json body;
};

class FakeEmbedServer {
 public:
  using Answer = std::function<std::pair<int, std::string>(const FakeRequest&)>;

  explicit FakeEmbedServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeEmbedServer() { stop(); }
  FakeEmbedServer(const FakeEmbedServer&) = delete;
  FakeEmbedServer& operator=(const FakeEmbedServer&) = delete;

  // Stops answering; later requests cannot connect.
  void stop() {
    if (stopped_.exchange(true)) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  // From now on each answer's Content-Length counts `bytes` more than it
  // sends: the connection closes before the answer is whole.
  void end_answers_short_by(std::size_t bytes) { short_by_ = bytes; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }
  std::vector<FakeRequest> requests() const {
    std::lock_guard hold(lock_);
    return requests_;
  }

 private:
  void serve() {
    while (!stopped_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string data;
      char buffer[65536];
      std::size_t head_end = std::string::npos;
      std::size_t length = 0;
      while (true) {
        if (head_end == std::string::npos) {
          head_end = data.find("\r\n\r\n");
          if (head_end != std::string::npos) {
            std::string head = data.substr(0, head_end);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            const auto at = head.find("content-length:");
            if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
          }
        }
        if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
      }
      FakeRequest request;
      request.head = data.substr(0, head_end == std::string::npos ? data.size() : head_end);
      if (head_end != std::string::npos)
        request.body = nlohmann::json::parse(data.substr(head_end + 4), nullptr, false);
      {
        std::lock_guard hold(lock_);
        requests_.push_back(request);
      }
      const auto [status, body] = answer_to(request);
      const std::string response = "HTTP/1.1 " + std::to_string(status) +
                                   " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size() + short_by_) + "\r\nConnection: close\r\n\r\n" +
                                   body;
      std::size_t sent = 0;
      while (sent < response.size()) {
        const ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      ::close(client);
    }
  }
  // The test's answer; a request without the members the answer reads (a
  // JSON error thrown in this thread would end the whole test process) is a
  // bad request, which the test then sees in the program's error.
  std::pair<int, std::string> answer_to(const FakeRequest& request) const {
    try {
      return answer_(request);
    } catch (const nlohmann::json::exception& e) {
      return {400, nlohmann::json{{"error", e.what()}}.dump()};
    }
  }
  Answer answer_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> short_by_{0};
  mutable std::mutex lock_;
  std::vector<FakeRequest> requests_;
  std::thread thread_;
};

// The texts of an embedding request, or none when its body has no "input"
// list (the answer is then a 400).
inline const nlohmann::json* request_inputs(const FakeRequest& request) {
  if (!request.body.is_object()) return nullptr;
  const auto found = request.body.find("input");
  return found != request.body.end() && found->is_array() ? &*found : nullptr;
}
inline std::pair<int, std::string> no_inputs_answer() { return {400, R"({"error":"no input list"})"}; }

// An Ollama answer: one vector per input text, made by `vector_of`.
inline FakeEmbedServer::Answer ollama_answer(std::function<std::vector<float>(const std::string&)> vector_of) {
  return [vector_of = std::move(vector_of)](const FakeRequest& request) -> std::pair<int, std::string> {
    nlohmann::json embeddings = nlohmann::json::array();
    if (const nlohmann::json* inputs = request_inputs(request))
      for (const auto& text : *inputs) embeddings.push_back(vector_of(text.get<std::string>()));
    return {200, nlohmann::json{{"embeddings", embeddings}}.dump()};
  };
}

}  // namespace quendral::testing
