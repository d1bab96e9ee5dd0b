#pragma once
// Inside the 7z reader: the coders, blocks and streams of a list of
// contents, and the helpers its two halves (reading the list, decoding the
// blocks) share. Not for use outside core/archive's 7z files.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/error.h"
#include "core/base/result.h"

namespace quendral {

class JoinedVolumes;

// The coders, folders and streams of a 7z's list of contents.
struct SevenzCoder {
  std::vector<std::uint8_t> id;
  std::vector<std::uint8_t> props;
  std::uint64_t ins = 1, outs = 1;
};

struct SevenzFolder {
  std::vector<SevenzCoder> coders;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> bind;  // (in index, out index)
  std::vector<std::uint64_t> packed;                           // in indexes fed by packed streams
  std::vector<std::uint64_t> unpack_sizes;                     // one per output
  std::uint64_t substreams = 1;
};

struct SevenzStreams {
  std::uint64_t pack_pos = 0;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<SevenzFolder> folders;
  std::vector<std::uint64_t> substream_sizes;  // of every folder, in order
};

struct SevenzLayout {
  SevenzStreams streams;
};

namespace sevenz {

Error broken_7z();
Error unsupported_method(const std::vector<std::uint8_t>& id);
bool is_aes(const SevenzCoder& c);
// The in indexes of a block fed by packed streams, in order.
std::vector<std::uint64_t> packed_inputs(const SevenzFolder& f);
// The output no coder reads: the block's own.
std::uint64_t sevenz_main_output(const SevenzFolder& f);
// The size of a block's own output.
std::uint64_t sevenz_folder_size(const SevenzFolder& f);
// A whole block unpacked in memory (every coder the reader knows).
Result<std::vector<std::uint8_t>> unpack_7z_folder(JoinedVolumes& volumes, const SevenzStreams& s, std::size_t index,
                                                   const std::optional<std::string>& password);

}  // namespace sevenz

}  // namespace quendral
