// Fuzzes the terminal input decoder: the events depend only on the bytes,
// never on how the reads cut them. The same input fed whole, cut where the
// first bytes say, and byte by byte gives the same events, and after the
// flush nothing is held back. Keeping the terminal's answers (while a query
// waits for them) changes no event, and keeps the same answers however the
// reads cut them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/term/input_decoder.h"

namespace {

using quendral::term::Event;
using quendral::term::InputDecoder;

struct Fed {
  std::vector<Event> events;
  std::string answers;
  bool operator==(const Fed&) const = default;
};

Fed fed_in_pieces(std::string_view bytes, const std::vector<std::size_t>& cuts, bool keep_answers) {
  InputDecoder decoder;
  decoder.keep_answers(keep_answers);
  std::vector<Event> events;
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    if (cut <= at || cut >= bytes.size()) continue;
    auto some = decoder.feed(bytes.substr(at, cut - at));
    events.insert(events.end(), some.begin(), some.end());
    at = cut;
  }
  auto some = decoder.feed(bytes.substr(at));
  events.insert(events.end(), some.begin(), some.end());
  auto rest = decoder.flush();
  events.insert(events.end(), rest.begin(), rest.end());
  if (decoder.pending()) std::abort();
  return Fed{std::move(events), decoder.take_answers()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte sets the rhythm of the cuts; the rest is the input.
  const unsigned step = 1 + data[0] % 13;
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  const bool keep = data[0] & 0x80;
  const Fed whole = fed_in_pieces(bytes, {}, keep);
  if (keep && fed_in_pieces(bytes, {}, false).events != whole.events) std::abort();
  std::vector<std::size_t> cuts, every;
  std::uint32_t state = data[0] * 2654435761u + 1;
  for (std::size_t at = 0; at < bytes.size();) {
    state = state * 1103515245u + 12345u;
    at += 1 + (state >> 16) % (step * 3);
    cuts.push_back(at);
  }
  for (std::size_t at = 1; at < bytes.size(); ++at) every.push_back(at);
  if (fed_in_pieces(bytes, cuts, keep) != whole) std::abort();
  if (fed_in_pieces(bytes, every, keep) != whole) std::abort();
  return 0;
}
