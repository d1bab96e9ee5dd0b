// Fuzzes the readers of the search helper's lines, requests and replies
// alike: any local process can reach the helper's port, so no bytes may crash
// them. Whatever they accept must be written and read back to an equal
// message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/helper/hit_list_reader.h"
#include "core/helper/reply.h"
#include "core/helper/request.h"

namespace {

using namespace quendral::helper;

void request_round_trip(std::string_view bytes) {
  auto request = deserialize_request(bytes);
  if (!request) return;
  auto text = write_request_json(*request);
  if (!text) __builtin_trap();  // everything read is UTF-8, so it can be written
  auto again = deserialize_request(*text);
  if (!again || !(*again == *request)) __builtin_trap();
}

void reply_round_trip(std::string_view bytes) {
  auto reply = parse_reply(bytes);
  if (!reply) return;
  std::string text;
  if (!write_reply_json(*reply, text)) __builtin_trap();
  auto again = parse_reply(text);
  if (!again || !(*again == *reply)) __builtin_trap();
}

// The quick reader of hit lists may only ever agree with the full reader.
void quick_reader_agrees(std::string_view bytes) {
  auto quick = read_hit_list_reply(bytes);
  if (!quick) return;
  auto tree = parse_json_line(bytes);
  if (!tree) __builtin_trap();
  auto full = deserialize_reply(*tree);
  if (!full || !(*full == *quick)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  request_round_trip(bytes);
  reply_round_trip(bytes);
  quick_reader_agrees(bytes);
  return 0;
}
