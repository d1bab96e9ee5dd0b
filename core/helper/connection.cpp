#include "core/helper/connection.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cerrno>
#include <string>
#include <thread>
#include <variant>

#include "core/base/utf8.h"
#include "core/helper/dispatch.h"
#include "core/helper/hello.h"
#include "core/helper/helper_token.h"
#include "core/helper/request.h"
#include "core/index/work_pool.h"

namespace quendral::helper {
namespace {

bool set_time_limit(int fd, int option, std::chrono::microseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(limit.count() % 1000000);
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool set_receive_time_limit(int fd, std::chrono::microseconds limit) { return set_time_limit(fd, SO_RCVTIMEO, limit); }

// Reads request lines through one receive buffer; bytes after a newline
// wait in it for the next line.
class RequestLines {
 public:
  explicit RequestLines(int fd) : fd_(fd) {}

  // The next line with its newline, or none when the connection must end.
  // `deadline`, when given, bounds every receive (before the hello).
  bool next(std::string& line, std::size_t limit,
            const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    line.clear();
    for (;;) {
      if (start_ == end_ && !refill(deadline)) return false;
      if (start_ == end_) return false;  // the peer closed
      const std::size_t room = limit - line.size();
      std::size_t take = std::min(end_ - start_, room);
      const void* nl = std::memchr(buffer_.data() + start_, '\n', take);
      if (nl) take = static_cast<std::size_t>(static_cast<const char*>(nl) - (buffer_.data() + start_)) + 1;
      line.append(buffer_.data() + start_, take);
      start_ += take;
      if (nl) return true;
      if (line.size() >= limit) return false;
    }
  }

 private:
  bool refill(const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    start_ = end_ = 0;
    for (;;) {
      if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            *deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !set_receive_time_limit(fd_, left)) return false;
      }
      const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      end_ = static_cast<std::size_t>(n);
      return true;
    }
  }

  int fd_;
  std::array<char, 8192> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

void end_connection(HelperState& state) {
  {
    std::lock_guard guard(state.last_close->lock);
    state.last_close->last_close = std::chrono::steady_clock::now();
  }
  std::lock_guard slot(state.slots->lock);
  state.open_connections->fetch_sub(1);
  state.slots->freed.notify_one();
}

void serve_lines(HelperState& state, int socket, int write_fd) {
  const auto accepted = std::chrono::steady_clock::now();
  RequestLines lines(socket);
  std::string line;
  line.reserve(1024);
  bool admitted = false;    // a good hello has come: no time limit any more
  bool hello_done = false;  // a reply has been written
  for (;;) {
    const std::size_t limit = admitted ? kRequestLineLimit : kHelloLineLimit;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (!admitted) deadline = accepted + state.limits.hello;
    if (!lines.next(line, limit, deadline)) return;
    if (!is_valid_utf8(line)) return;
    auto request = deserialize_request(std::string_view(line).substr(0, line.size() - 1));
    if (!request) return;
    std::optional<Reply> reply;
    if (auto* hello = std::get_if<Request::Hello>(&request->value)) {
      if (!tokens_match(hello->token, state.token)) return;
      // From now on each receive, and each send the peer does not take,
      // may wait as long as the silence limit.
      if (!set_time_limit(write_fd, SO_RCVTIMEO, state.limits.silence) ||
          !set_time_limit(write_fd, SO_SNDTIMEO, state.limits.silence))
        return;
      admitted = true;
      reply = Reply{answer_hello(state, hello->version, hello->protocol)};
    } else if (const auto* search = std::get_if<Request::Search>(&request->value)) {
      if (!hello_done || !answer_name_search(state, *search, write_fd)) return;
      continue;
    } else {
      if (!hello_done) return;
      reply = dispatch_request(state, std::move(*request), write_fd);
      if (!reply) return;
    }
    if (!write_reply_line(write_fd, *reply)) return;
    // A hello is followed by a request at once: the pool gets ready for a
    // search while the request is on its way.
    if (!hello_done) ready_work_pool();
    hello_done = true;
  }
}

}  // namespace

Result<void> write_reply_line(int fd, const Reply& reply) {
  std::string buffer;
  buffer.reserve(128);
  if (auto written = write_reply_json(reply, buffer); !written) return written;
  buffer.push_back('\n');
  return send_reply_text(fd, buffer);
}

Result<void> send_reply_text(int fd, std::string_view line) {
  std::string_view left = line;
  while (!left.empty()) {
    const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    if (n == 0) return Error::os(EPIPE);
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void serve_connection(HelperState state, int socket) {
  OwnedFd read_fd(socket);
  const int one = 1;
  if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 ||
      !set_receive_time_limit(socket, state.limits.hello) || !set_time_limit(socket, SO_SNDTIMEO, state.limits.hello)) {
    read_fd.close();
    end_connection(state);
    return;
  }
  OwnedFd write_fd(::fcntl(socket, F_DUPFD_CLOEXEC, 3));
  if (write_fd.is_open()) serve_lines(state, socket, write_fd.get());
  read_fd.close();
  write_fd.close();
  end_connection(state);
}

void accept_connections(HelperState state) {
  for (;;) {
    {
      // Over the limit, the next connection waits in the listener's queue.
      std::unique_lock slot(state.slots->lock);
      state.slots->freed.wait(slot, [&] { return state.open_connections->load() < state.limits.most; });
    }
    const int socket = ::accept4(state.listener->get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) {
      if (errno == EINVAL || errno == EBADF) return;  // the listener was shut down
      // A lasting failure (no free descriptors) must not spin the processor.
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    HelperState copy = state;
    copy.token = std::string(state.token);
    state.open_connections->fetch_add(1);
    try {
      std::thread(serve_connection, std::move(copy), socket).detach();
    } catch (...) {
      ::close(socket);
      end_connection(state);
    }
  }
}

}  // namespace quendral::helper
