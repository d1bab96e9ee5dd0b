#include "core/platform/http_get.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quendral {
namespace {

// A loopback address nobody listens on: a port just taken and let go.
std::string refused_url() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
}

bool curl_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libcurl") != std::string::npos) return true;
  return false;
}

TEST(HttpGet, RequestsAtOnceShareTheLibraryWhichIsClosedAfterTheLast) {
  const std::string url = refused_url();
  for (int round = 0; round < 2; ++round) {
    std::vector<std::thread> threads;
    std::vector<std::string> keys(4);
    for (std::size_t i = 0; i < keys.size(); ++i)
      threads.emplace_back([&, i] {
        Result<HttpAnswer> answer = http_get(url, "quendral-test", std::chrono::seconds(5));
        keys[i] = answer.ok() ? "answered" : answer.error().msg().key;
      });
    for (std::thread& t : threads) t.join();
    for (const std::string& key : keys) EXPECT_EQ(key, "http.failed") << "round " << round;
    EXPECT_FALSE(curl_mapped()) << "round " << round;
  }
}

}  // namespace
}  // namespace quendral
