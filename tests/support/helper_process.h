#pragma once
// A search helper started as `quendral --index-helper` with its own HOME and
// XDG folders, its standard error in helper.log as the program's starter
// does it, and line-by-line talk with it over loopback.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/helper/reply.h"
#include "core/index/name_index_state.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral::testing {

// The folders of one user.
struct HelperHome {
  ScratchDir dir;
  std::vector<std::string> more_environment;  // "NAME=value" for the helper besides its folders, or in their place
  std::filesystem::path cache() const { return dir / "cache/quendral"; }
  std::filesystem::path addr() const { return cache() / "index.addr"; }
  std::filesystem::path log() const { return cache() / "helper.log"; }
  void write_config(const std::string& text) const {
    std::filesystem::create_directories(dir / "config/quendral");
    write_file(dir / "config/quendral/config.toml", text);
  }
  std::vector<std::string> environment() const {
    std::vector<std::string> all = {"HOME=" + dir.path().string(), "XDG_CACHE_HOME=" + (dir / "cache").string(),
                                    "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                    "XDG_DATA_HOME=" + (dir / "data").string(), "PATH=/usr/bin:/bin",
                                    "ASAN_OPTIONS=detect_leaks=0"};
    for (const std::string& more : more_environment) {
      const std::string name = more.substr(0, more.find('=') + 1);
      std::erase_if(all, [&](const std::string& set) { return set.compare(0, name.size(), name) == 0; });
      all.push_back(more);
    }
    return all;
  }
};

class HelperProcess {
 public:
  HelperProcess(const HelperHome& home, std::vector<std::string> extra = {}) {
    std::filesystem::create_directories(home.cache());
    std::vector<std::string> args = {QUENDRAL_BINARY, "--index-helper"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    env_ = home.environment();
    std::vector<char*> envp;
    for (auto& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, home.log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (posix_spawn(&pid_, QUENDRAL_BINARY, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~HelperProcess() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status once the process ended within `limit`; none otherwise.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!exit_status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return exit_status_;
  }
  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  std::vector<std::string> env_;
};

// Waits for index.addr and reads its port and token.
struct HelperAddress {
  int port = 0;
  std::string token;
};
inline std::optional<HelperAddress> wait_for_address(const HelperHome& home,
                                                     std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (std::filesystem::exists(home.addr())) {
      const std::string text = read_file(home.addr());
      const auto nl = text.find('\n');
      if (nl != std::string::npos && text.size() == nl + 34)
        return HelperAddress{std::stoi(text.substr(0, nl)), text.substr(nl + 1, 32)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

// One loopback connection, written and read by whole lines.
class HelperLine {
 public:
  HelperLine() = default;
  explicit HelperLine(int port) { connect(port); }
  HelperLine(const HelperLine&) = delete;
  HelperLine& operator=(const HelperLine&) = delete;
  // Connects to the helper on loopback `port`; whether it worked.
  bool connect(int port) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    timeval tv{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd_ >= 0;
  }
  ~HelperLine() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The next line without its end; none when the helper closed first.
  std::optional<std::string> read_line() {
    for (;;) {
      const auto nl = pending_.find('\n');
      if (nl != std::string::npos) {
        std::string line = pending_.substr(0, nl);
        pending_.erase(0, nl + 1);
        return line;
      }
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return std::nullopt;
      pending_.append(buf, static_cast<std::size_t>(n));
    }
  }
  std::optional<std::string> ask(const std::string& line) {
    if (!send(line + "\n")) return std::nullopt;
    return read_line();
  }
  // Whether the helper closed the connection (reads until end of stream).
  bool closed_by_helper() {
    char buf[256];
    for (;;) {
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0) return errno == ECONNRESET;
    }
  }

 private:
  int fd_ = -1;
  std::string pending_;
};

inline std::string hello_line(const std::string& token, const std::string& version, std::optional<int> protocol = 2) {
  std::string line = R"({"op":"hello","token":")" + token + R"(","version":")" + version + "\"";
  if (protocol) line += ",\"protocol\":" + std::to_string(*protocol);
  return line + "}";
}

// The start every test of a running helper makes: `process` started, its
// address read within `limit`, `line` connected and hello said. A failure
// says which step failed, with the helper's log.
inline ::testing::AssertionResult greet_helper(const HelperHome& home, const HelperProcess& process,
                                               HelperLine& line,
                                               std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  if (!process.started()) return ::testing::AssertionFailure() << "the helper did not start";
  const std::optional<HelperAddress> address = wait_for_address(home, limit);
  if (!address) return ::testing::AssertionFailure() << "no index.addr; the log:\n" << read_file(home.log());
  if (!line.connect(address->port)) return ::testing::AssertionFailure() << "no connection to port " << address->port;
  if (!line.ask(hello_line(address->token, "2.34.0")))
    return ::testing::AssertionFailure() << "no answer to hello; the log:\n" << read_file(home.log());
  return ::testing::AssertionSuccess();
}

// Whether the helper on `line` has read `n` texts with its index of names
// ready, asked every 100 ms for a minute at most.
inline bool texts_read(HelperLine& line, std::uint64_t n) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (auto text = line.ask(R"({"op":"status"})"))
      if (auto reply = helper::parse_reply(*text); reply && std::holds_alternative<helper::Status>(reply->value)) {
        const auto& status = std::get<helper::Status>(reply->value);
        if (status.texts >= n && status.state == NameIndexState::ready) return true;
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The paths of the hits inside files for `word`; none when the helper gave
// no "found" reply.
inline std::optional<std::vector<std::string>> files_holding(HelperLine& line, const std::string& word) {
  auto text = line.ask(R"({"op":"find","query":")" + word + R"(","scope":null,"kind":"all","rows":20})");
  if (!text) return std::nullopt;
  auto reply = helper::parse_reply(*text);
  if (!reply || !std::holds_alternative<helper::Found>(reply->value)) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& hit : std::get<helper::Found>(reply->value).in_files.hits) paths.push_back(hit.path.string());
  return paths;
}

// Whether a find for `word` has a hit inside the file at `path`.
inline bool found_inside(HelperLine& line, const std::string& word, const std::string& path) {
  const auto paths = files_holding(line, word);
  return paths && std::find(paths->begin(), paths->end(), path) != paths->end();
}

}  // namespace quendral::testing
