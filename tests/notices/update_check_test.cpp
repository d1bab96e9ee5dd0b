#include "core/notices/update_check.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/platform/http_get.h"
#include "core/platform/state_file.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// A loopback HTTP server that answers every request with one fixed
// response, until it is destroyed.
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
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/releases/latest"; }
  int requests() const { return requests_; }

 private:
  void serve() {
    while (!done_) {
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      std::string request;
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      ++requests_;
      (void)!::write(client, response_.data(), response_.size());
      ::close(client);
    }
  }
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

std::string http_response(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

struct CheckFixture {
  testing::ScratchDir dir;
  std::int64_t now = 1'800'000'000;
  UpdateCheck check;

  explicit CheckFixture(const std::string& url) {
    check.endpoint = url;
    check.state_path = dir / "state.json";
    check.fetch = [](const std::string& u) { return http_get(u, "quendral/2.34.0", std::chrono::seconds(5)); };
    check.now_seconds = [this] { return now; };
  }
  AppState state() const { return load_app_state(*check.state_path); }
};

TEST(UpdateCheck, StoresTheTagAndAnnouncesANewerVersionOnce) {
  OneAnswerServer server(http_response(200, R"({"tag_name": "v2.35.0", "name": "x"})"));
  CheckFixture f(server.url());
  EXPECT_EQ(run_update_check_cycle(f.check), std::optional<std::string>("2.35.0"));
  EXPECT_EQ(f.state().latest_version, "2.35.0");
  EXPECT_EQ(f.state().update_checked, 1'800'000'000u);
  f.now += 3600;
  EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt) << "announced once";
  EXPECT_EQ(server.requests(), 1) << "the next ask comes a day after a success";
  f.now += 86'400;
  (void)run_update_check_cycle(f.check);
  EXPECT_EQ(server.requests(), 2);
}

TEST(UpdateCheck, TheRunningVersionIsStoredNotAnnounced) {
  OneAnswerServer server(http_response(200, R"({"tag_name": "2.34.0"})"));
  CheckFixture f(server.url());
  EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt);
  EXPECT_EQ(f.state().latest_version, "2.34.0");
}

TEST(UpdateCheck, ABadAnswerChangesNothingAndIsAskedAgainAnHourLater) {
  for (const std::string& response : {http_response(200, R"({"tag_name": 235})"), http_response(500, "{}"),
                                      http_response(200, "not json"), std::string()}) {
    OneAnswerServer server(response);
    CheckFixture f(server.url());
    AppState before = default_app_state();
    before.latest_version = "2.33.0";
    ASSERT_TRUE(save_app_state(before, *f.check.state_path));
    EXPECT_EQ(run_update_check_cycle(f.check), std::nullopt);
    EXPECT_EQ(f.state(), before) << response;
    f.now += 3600;
    (void)run_update_check_cycle(f.check);
    EXPECT_EQ(server.requests(), 2) << "a failure is asked again at the next cycle";
  }
}

TEST(UpdateCheck, AVersionLearntEarlierIsAnnouncedWithoutTheNetwork) {
  CheckFixture f("http://127.0.0.1:9/releases/latest");
  f.check.fetch = [](const std::string&) -> Result<HttpAnswer> { return Error::message("http.failed"); };
  AppState before = default_app_state();
  before.latest_version = "9.0.0";
  ASSERT_TRUE(save_app_state(before, *f.check.state_path));
  EXPECT_EQ(run_update_check_cycle(f.check), std::optional<std::string>("9.0.0"));
}

}  // namespace
}  // namespace quendral
