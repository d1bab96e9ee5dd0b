#pragma once
// Which reply answers each request: the helper's dispatch answers by it and
// the client checks the reply it gets against it. An `ask` is answered by
// any number of `piece` replies and then one `answered`; every other request
// by exactly one reply.

#include <array>

#include "core/helper/reply.h"
#include "core/helper/request.h"

namespace quendral::helper {

struct Exchange {
  ReplyTag answer;             // the reply that ends the exchange
  bool pieces_before = false;  // `piece` replies may come before it
};

// In the order of Request::Value.
inline constexpr std::array<Exchange, 16> kExchanges = {{
    {ReplyTag::hello},         // hello
    {ReplyTag::results},       // search
    {ReplyTag::found},         // find
    {ReplyTag::status},        // status
    {ReplyTag::passages},      // passages
    {ReplyTag::size},          // size
    {ReplyTag::done},          // index_now
    {ReplyTag::done},          // forget
    {ReplyTag::done},          // restart
    {ReplyTag::answered, true},  // ask
    {ReplyTag::done},          // unload
    {ReplyTag::transcribing},  // transcribe
    {ReplyTag::done},          // transcribe_pause
    {ReplyTag::transcript},    // transcript
    {ReplyTag::games},         // positions
    {ReplyTag::long_files},    // long_files
}};
static_assert(kExchanges.size() == std::variant_size_v<Request::Value>);

inline const Exchange& exchange_of(const Request& request) { return kExchanges[request.value.index()]; }

// Whether `reply` may come back for `request`: its final reply, or a piece
// of an answer that streams.
inline bool answers(const Request& request, const Reply& reply) {
  const Exchange& e = exchange_of(request);
  return reply.tag() == e.answer || (e.pieces_before && reply.tag() == ReplyTag::piece);
}

}  // namespace quendral::helper
