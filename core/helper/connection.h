#pragma once
// The helper's side of a loopback connection: one thread accepts, one
// thread serves each connection line by line, at most 64 connections at
// once (the state's limits); the next one is accepted when one of them
// ends. Nothing but a hello with the right token is answered before that
// hello; a connection that has not shown it within 5 seconds of being
// accepted ends, and until then a line may hold at most 64 KiB. After the
// hello a connection that sends nothing for ten minutes, or takes no reply
// for as long, ends too. Whatever goes wrong on one connection ends that
// connection alone, silently.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "core/base/result.h"
#include "core/helper/helper_state.h"
#include "core/helper/reply.h"

namespace quendral::helper {

inline constexpr std::size_t kRequestLineLimit = 1048576;     // newline included
inline constexpr std::size_t kHelloLineLimit = 65536;         // before the hello is accepted
inline constexpr std::chrono::seconds kHelloTimeLimit{5};     // from the accept

// The accept thread's body: returns only once the listener is shut down.
void accept_connections(HelperState state);

// One connection's thread, for a connection counted in already: returns
// once the connection has ended and has been counted out (its end time
// stored before the count drops).
void serve_connection(HelperState state, int socket);

// One reply as one line, sent whole; a peer that has gone away is an error,
// not a signal.
Result<void> write_reply_line(int fd, const Reply& reply);
// A reply line already written, its newline included, sent whole.
Result<void> send_reply_text(int fd, std::string_view line);

}  // namespace quendral::helper
