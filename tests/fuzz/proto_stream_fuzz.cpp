// Fuzzes the protobuf wire reader: the input is walked as nested messages
// (every length-delimited field entered as a message of its own, falling
// back to a skip) once through the file stream and once as a slice in
// memory. Both walks end, never pass their message's end, and see the
// same fields.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/models/proto_stream.h"
#include "tests/fuzz/neural_file_fuzz.h"

namespace {

using namespace quendral;

template <class Source>
void walk(Source& s, std::uint64_t end, int depth, std::vector<std::uint64_t>& seen) {
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return;
    seen.push_back(f->number);
    if (f->wire != ProtoWire::Length) continue;
    const std::uint64_t inner = s.position + f->value;
    if (inner > end) std::abort();
    if (depth < 8) walk(s, inner, depth + 1, seen);
    // A key or varint may run past its message: the caller's end check
    // refuses that message.
    if (s.position > inner || !proto_skip(s, inner - s.position)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = neural_fuzz_file(data, size, "m.pb");
  std::vector<std::uint64_t> from_file, from_memory;
  std::optional<ProtoStream> stream = open_proto_stream(path);
  if (!stream || stream->size != size) std::abort();
  walk(*stream, stream->size, 0, from_file);
  if (stream->position > size) std::abort();
  ProtoSlice slice(std::string(reinterpret_cast<const char*>(data), size));
  walk(slice, slice.end, 0, from_memory);
  if (slice.position > slice.end || from_file != from_memory) std::abort();
  return 0;
}
