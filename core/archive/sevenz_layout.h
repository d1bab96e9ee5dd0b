#pragma once
// Inside the 7z reader: the blocks and streams of a list of contents (as
// the header walk reads them), and the helpers its two halves (reading the
// list, decoding the blocks) share. Not for use outside core/archive's 7z files.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/archive/sevenz_header_walk.h"
#include "core/base/error.h"
#include "core/base/result.h"

namespace quendral {

class JoinedVolumes;

struct SevenzLayout {
  SevenzStreams streams;
};

namespace sevenz {

Error unsupported_method(const std::vector<std::uint8_t>& id);
bool is_aes(const SevenzCoder& c);
// The in indexes of a block fed by packed streams, in order.
std::vector<std::uint64_t> packed_inputs(const SevenzFolder& f);
// A whole block unpacked in memory (every coder the reader knows).
Result<std::vector<std::uint8_t>> unpack_7z_folder(JoinedVolumes& volumes, const SevenzStreams& s, std::size_t index,
                                                   const std::optional<std::string>& password);

}  // namespace sevenz

}  // namespace quendral
