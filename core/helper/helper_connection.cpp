/*
 * Speaks a line protocol with the helper over a loopback TCP socket. A request goes out as JSON
 * ended by a line feed; the reply line is gathered from buffer_ or, once it outgrows that,
 * received straight into the caller's string, then checked for UTF-8 and parsed. Both ways of
 * reading share taken_ and filled_, so bytes that arrive past one line feed begin the next line.
 * Failures come back as errors and leave the connection to its holder.
 */
#include "core/helper/helper_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/base/utf8.h"

namespace quendral::helper {
namespace {

// The reset to -1 makes a second call do nothing, so close_all may run on an empty or already
// closed connection.
void close_descriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// 1500 ms becomes 1 s and 500000 µs, as tv_usec must stay below a million. Zero gives an all-zero
// timeval, which SO_RCVTIMEO takes as no time-out.
timeval as_timeval(std::chrono::milliseconds t) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(t.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((t.count() % 1000) * 1000);
  return tv;
}

// A non-blocking connect waited for at most `timeout`; the socket is left
// blocking again.
Result<void> connect_within(int fd, std::uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return Error::os(errno, "fcntl");
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return Error::os(errno, "connect");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      // Worked out anew each round, so signals can't stretch the wait. Rounding up turns 0.4 ms
      // left into 1, where rounding down would end the wait early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Error::os(ETIMEDOUT, "connect");
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno, "poll");
      if (n == 0) return Error::os(ETIMEDOUT, "connect");
      break;
    }
    // Writable only means the attempt has ended; a refused connection wakes poll too. SO_ERROR
    // tells which it was.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Error::os(errno, "connect");
    if (err != 0) return Error::os(err, "connect");
  }
  if (::fcntl(fd, F_SETFL, flags) < 0) return Error::os(errno, "fcntl");
  return {};
}

}  // namespace

// The source is left with -1 descriptors and an empty range, so its destructor closes nothing that
// now belongs here.
HelperConnection::HelperConnection(HelperConnection&& other) noexcept
    : writer_(std::exchange(other.writer_, -1)),
      reader_(std::exchange(other.reader_, -1)),
      buffer_(std::move(other.buffer_)),
      taken_(std::exchange(other.taken_, 0)),
      filled_(std::exchange(other.filled_, 0)) {}

HelperConnection& HelperConnection::operator=(HelperConnection&& other) noexcept {
  if (this != &other) {
    // Its own descriptors must go first, or overwriting them would leak them.
    close_all();
    writer_ = std::exchange(other.writer_, -1);
    reader_ = std::exchange(other.reader_, -1);
    buffer_ = std::move(other.buffer_);
    taken_ = std::exchange(other.taken_, 0);
    filled_ = std::exchange(other.filled_, 0);
  }
  return *this;
}

HelperConnection::~HelperConnection() { close_all(); }

void HelperConnection::close_all() {
  close_descriptor(writer_);
  close_descriptor(reader_);
  // Swapping with a temporary gives the memory back; clear() could keep the capacity.
  std::string().swap(buffer_);
  taken_ = 0;
  filled_ = 0;
}

Result<HelperConnection> HelperConnection::open(std::uint16_t port) {
  // Owns the socket from the first step on, so each early return below closes it through the
  // destructor.
  HelperConnection c;
  c.writer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (c.writer_ < 0) return Error::os(errno, "socket");
  if (auto connected = connect_within(c.writer_, port, kHelperConnectTimeout); !connected) return connected.error();
  const int on = 1;
  // Without this a small request could be held back until earlier data is acknowledged.
  if (::setsockopt(c.writer_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return Error::os(errno, "TCP_NODELAY");
  const timeval tv = as_timeval(kHelperReceiveTimeout);
  if (::setsockopt(c.writer_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return Error::os(errno, "SO_RCVTIMEO");
  // The duplicate shares the socket and so its options.
  c.reader_ = ::fcntl(c.writer_, F_DUPFD_CLOEXEC, 0);
  if (c.reader_ < 0) return Error::os(errno, "dup");
  // recv is given buffer_.size() as its length; with an empty buffer it would return 0, which
  // read_line takes for the end of the stream.
  c.buffer_.resize(kHelperReaderBuffer);
  return c;
}

Result<void> HelperConnection::set_receive_timeout(std::chrono::milliseconds timeout) {
  const timeval tv = as_timeval(timeout);
  if (::setsockopt(reader_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return Error::os(errno, "SO_RCVTIMEO");
  return {};
}

Result<void> HelperConnection::send_line(std::string_view line) {
  while (!line.empty()) {
    const ssize_t n = ::send(writer_, line.data(), line.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, "send");
    if (n == 0) return Error::os(EPIPE, "send");
    // A send may take only part: of 100 bytes with 60 taken, the next round offers the last 40.
    line.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Checks the whole addition at once, since a character may be split between two receives. What
// stood before `before` is neither checked nor cut.
Result<std::size_t> HelperConnection::settle_line(std::string& line, std::size_t before) {
  if (!is_valid_utf8(std::string_view(line).substr(before))) {
    line.resize(before);
    return Error::io(IoKind::InvalidInput, "reply not UTF-8");
  }
  return line.size() - before;
}

Result<std::size_t> HelperConnection::read_line(std::string& line) {
  const std::size_t before = line.size();
  auto settle = [&] { return settle_line(line, before); };
  while (true) {
    if (taken_ < filled_) {
      const std::string_view waiting(buffer_.data() + taken_, filled_ - taken_);
      const std::size_t end = waiting.find('\n');
      // With "ab\ncd" waiting, end is 2 and take is 3; "cd" stays for the next call.
      const std::size_t take = end == std::string_view::npos ? waiting.size() : end + 1;
      line.append(waiting.substr(0, take));
      taken_ += take;
      if (end != std::string_view::npos) return settle();
    }
    // Everything buffered has been taken by now. receive_into_line relies on taken_ being 0, as it
    // sets only filled_.
    taken_ = 0;
    filled_ = 0;
    // 8192 bytes without a line feed: from here on the line skips the buffer and its extra copy.
    // An empty answer means its end has not come yet.
    if (line.size() - before >= kHelperReaderBuffer) {
      if (auto whole = receive_into_line(line, before)) return std::move(*whole);
      continue;
    }
    ssize_t n = 0;
    do {
      n = ::recv(reader_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      // Saved first, as the calls below may change errno.
      const int err = errno;
      // What came before the error stays taken when it is UTF-8.
      if (!is_valid_utf8(std::string_view(line).substr(before))) line.resize(before);
      return Error::os(err, "recv");
    }
    filled_ = static_cast<std::size_t>(n);
    // End of stream: a last line without a line feed is still handed over, and nothing new counts
    // as 0.
    if (n == 0) return settle();
  }
}

// Buffered bytes are looked at first because poll sees only the socket. True doesn't promise a
// whole line: read_line may still block for the rest.
Result<bool> HelperConnection::readable_within(std::chrono::milliseconds wait) {
  if (taken_ < filled_) return true;
  pollfd p{reader_, POLLIN, 0};
  int n = 0;
  do {
    n = ::poll(&p, 1, static_cast<int>(wait.count()));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Error::os(errno, "poll");
  return n > 0;
}

std::optional<Result<std::size_t>> HelperConnection::receive_into_line(std::string& line, std::size_t before) {
  const std::size_t have = line.size();
  // With 20000 bytes so far the window is 20000, with 10 MiB it is 4 MiB. Growing with the line
  // keeps the number of receives low.
  const std::size_t window = std::clamp(have - before, kHelperReaderBuffer, kHelperLongLineWindow);
  line.resize(have + window);
  ssize_t n = 0;
  do {
    n = ::recv(reader_, line.data() + have, window, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    const int err = errno;
    line.resize(have);
    if (!is_valid_utf8(std::string_view(line).substr(before))) line.resize(before);
    return Result<std::size_t>(Error::os(err, "recv"));
  }
  line.resize(have + static_cast<std::size_t>(n));
  if (n == 0) return settle_line(line, before);
  // Earlier bytes hold no line feed, or the line would have ended there, so the search starts at
  // the new ones.
  const std::size_t end = line.find('\n', have);
  if (end == std::string::npos) return std::nullopt;
  // What came after the line's end waits in the buffer for the next line.
  const std::size_t after = line.size() - (end + 1);
  // A window can bring more than 8 KiB of following lines, so the buffer may have to grow. The
  // copy must come before `line` is cut.
  if (after > buffer_.size()) buffer_.resize(after);
  std::memcpy(buffer_.data(), line.data() + end + 1, after);
  filled_ = after;
  line.resize(end + 1);
  return settle_line(line, before);
}

namespace {

Result<void> send_request(HelperConnection& connection, const Request& request) {
  auto json = write_request_json(request);
  if (!json) return json.error();
  json->push_back('\n');
  return connection.send_line(*json);
}

Result<Reply> read_reply(HelperConnection& connection) {
  std::string line;
  auto got = connection.read_line(line);
  if (!got) return got.error();
  // Not one byte before the end of the stream: reported as a reset connection instead of being
  // parsed as an empty reply.
  if (*got == 0) return Error::os(ECONNRESET, "end of stream");
  return parse_reply(line);
}

}  // namespace

Result<Reply> round_trip(HelperConnection& connection, const Request& request) {
  if (auto sent = send_request(connection, request); !sent) return sent.error();
  return read_reply(connection);
}

std::optional<Result<Reply>> round_trip_while(HelperConnection& connection, const Request& request,
                                              const std::function<bool()>& wanted, std::chrono::milliseconds tick) {
  // Wrapped as a filled optional, since an empty one means the wait was given up.
  if (auto sent = send_request(connection, request); !sent) return Result<Reply>(sent.error());
  // Bounds only the wait for the reply's first bytes, and stays at kHelperReceiveTimeout whatever
  // set_receive_timeout was given; after that the socket's own time-out applies.
  const auto deadline = std::chrono::steady_clock::now() + kHelperReceiveTimeout;
  for (;;) {
    auto readable = connection.readable_within(tick);
    if (!readable) return Result<Reply>(readable.error());
    if (*readable) return read_reply(connection);
    // Asked only after a tick without data, so a reply that is already there is read even when no
    // longer wanted.
    if (!wanted()) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return Result<Reply>(Error::os(ETIMEDOUT, "recv"));
  }
}

}  // namespace quendral::helper
