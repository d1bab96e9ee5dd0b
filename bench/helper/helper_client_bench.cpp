// The program's side of the helper, beside a bare loopback exchange of the
// same bytes in the same run, measured with this one command line:
//
//   build/bench/bench/quendral_bench --benchmark_filter='HelperClient|LoopbackPingPong'
//     --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//
// Goals: a cached status is answered in at most 1 µs; a find round trip
// through the client costs at most 1.5 times the raw ping-pong.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"

namespace quendral::helper {
namespace {

// Answers every line at once: a hello with same true, anything else with
// one fixed reply line.
class LineServer {
 public:
  explicit LineServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LineServer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::uint16_t port = 0;

 private:
  void serve() {
    while (true) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      std::thread([this, fd] {
        std::string pending;
        char buf[8192];
        while (true) {
          const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          pending.append(buf, static_cast<std::size_t>(n));
          std::size_t nl;
          while ((nl = pending.find('\n')) != std::string::npos) {
            const bool hello = pending.compare(0, 13, R"({"op":"hello")") == 0;
            pending.erase(0, nl + 1);
            const std::string& line = hello ? hello_ : reply_;
            (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
          }
        }
        ::close(fd);
      }).detach();
    }
  }
  std::string reply_;
  std::string hello_ = "{\"re\":\"hello\",\"same\":true,\"newer\":null}\n";
  int listener_ = -1;
  std::thread thread_;
};

Request find_request() {
  return Request{Request::Find{"report 2026", std::filesystem::path("/home/someone/documents"), FindKind::all, 20}};
}

std::string found_line() {
  std::string line;
  (void)write_reply_json(Reply{Found{}}, line);
  return line + "\n";
}

void BM_HelperClientCachedStatus(benchmark::State& state) {
  auto client = make_helper_client(default_search_config(), std::nullopt, nullptr, nullptr);
  client->status_cache = CachedStatus{Status{}, std::chrono::steady_clock::now() + std::chrono::hours(1)};
  for (auto _ : state) benchmark::DoNotOptimize(helper_status(client));
}
BENCHMARK(BM_HelperClientCachedStatus);

void BM_HelperClientFindRoundTrip(benchmark::State& state) {
  LineServer server(found_line());
  const auto cache = std::filesystem::temp_directory_path() / ("quendral-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(cache);
  std::ofstream(cache / "index.addr") << server.port << "\ntoken\n";
  auto client = make_helper_client(default_search_config(), cache, nullptr, [] { return false; });
  const Request request = find_request();
  for (auto _ : state) benchmark::DoNotOptimize(with_helper_connection(*client, request));
  client.reset();
  std::filesystem::remove_all(cache);
}
BENCHMARK(BM_HelperClientFindRoundTrip);

// The same request line out and the same reply line back on a bare socket.
void BM_LoopbackPingPong(benchmark::State& state) {
  const std::string reply = found_line();
  LineServer server(reply);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  std::string line = *write_request_json(find_request()) + "\n";
  std::string got(reply.size(), '\0');
  for (auto _ : state) {
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::size_t have = 0;
    while (have < got.size()) {
      const ssize_t n = ::recv(fd, got.data() + have, got.size() - have, 0);
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}
BENCHMARK(BM_LoopbackPingPong);

}  // namespace
}  // namespace quendral::helper
