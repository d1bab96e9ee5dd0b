#pragma once
// One open connection of a program to its search helper: the loopback
// socket the requests are written to (TCP_NODELAY, 10 s receive time-out,
// sends that never raise SIGPIPE) and an 8 KiB buffered reader over a
// duplicate of it, from which the reply lines are read. Used by one thread
// at a time, in strict turn: a request line, then its reply lines.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/helper/reply.h"
#include "core/helper/request.h"

namespace quendral::helper {

inline constexpr std::chrono::milliseconds kHelperConnectTimeout{300};
inline constexpr std::chrono::seconds kHelperReceiveTimeout{10};
inline constexpr std::size_t kHelperReaderBuffer = 8192;
// A line longer than the buffer (a long list of hits) is received straight
// into its own end, in windows as long as what it has so far, up to this.
inline constexpr std::size_t kHelperLongLineWindow = std::size_t{4} << 20;

class HelperConnection {
 public:
  HelperConnection() = default;
  HelperConnection(HelperConnection&& other) noexcept;
  HelperConnection& operator=(HelperConnection&& other) noexcept;
  HelperConnection(const HelperConnection&) = delete;
  HelperConnection& operator=(const HelperConnection&) = delete;
  // Closes both descriptors; bytes buffered and not read are lost.
  ~HelperConnection();

  // Connects to 127.0.0.1:`port` within the connect time-out and sets the
  // socket up; any failure closes what was opened.
  static Result<HelperConnection> open(std::uint16_t port);

  bool is_open() const { return writer_ >= 0; }
  // Another receive time-out for this connection (a slow streamed answer).
  Result<void> set_receive_timeout(std::chrono::milliseconds timeout);

  // One whole line, sent in as many sends as the socket takes.
  Result<void> send_line(std::string_view line);
  // Appends the next line, its line feed included, to `line`; 0 at the end
  // of the stream. No limit on the length. Bytes that are not UTF-8 leave
  // `line` as it was and are an error.
  Result<std::size_t> read_line(std::string& line);
  // Whether read_line has bytes to take within `wait` (or the end of the
  // stream): those already buffered, else the socket's.
  Result<bool> readable_within(std::chrono::milliseconds wait);

 private:
  void close_all();
  // The line's new bytes from `before` on, checked for UTF-8.
  static Result<std::size_t> settle_line(std::string& line, std::size_t before);
  // One receive of a long line straight into it: the line when its end came
  // (or the stream's), none when more is to come.
  std::optional<Result<std::size_t>> receive_into_line(std::string& line, std::size_t before);
  int writer_ = -1;
  int reader_ = -1;
  std::string buffer_;  // sized once; read and not yet taken: [taken_, filled_)
  std::size_t taken_ = 0;
  std::size_t filled_ = 0;
};

// One request out, one reply back. Never closes or repairs the connection:
// after an error its holder drops it.
Result<Reply> round_trip(HelperConnection& connection, const Request& request);

// round_trip for a reply that may be long in coming: while it is awaited,
// `wanted` is asked every `tick`, and once it answers false the wait is
// given up (none; the reply may still come, so the holder drops the
// connection). A reply not begun within kHelperReceiveTimeout is an error.
std::optional<Result<Reply>> round_trip_while(HelperConnection& connection, const Request& request,
                                              const std::function<bool()>& wanted, std::chrono::milliseconds tick);

// HelperConnection::read_line under the protocol's name.
inline Result<std::size_t> read_reply_line(HelperConnection& connection, std::string& line) {
  return connection.read_line(line);
}

}  // namespace quendral::helper
