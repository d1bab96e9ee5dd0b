#pragma once
// One layer of a container image as its unpacked tar stream: gzip (members
// one after another read through), Zstandard (a window above 128 MiB is
// refused at once) or stored plain, told by the first bytes. The reader lets
// through at most `unpack_cap` bytes and fails when more would follow, so a
// small hostile layer cannot make the program unpack without end.

#include <cstdint>
#include <memory>

#include "core/archive/byte_stream.h"
#include "core/archive/container_image.h"

namespace quendral {

// 200 times the stored size, within 1 GiB and 64 GiB.
std::uint64_t unpack_cap(std::uint64_t stored_size);

class BoundedLayerReader final : public ByteStream {
 public:
  BoundedLayerReader(std::unique_ptr<ByteStream> inner, std::uint64_t cap) : inner_(std::move(inner)), left_(cap) {}
  // Fails with "container_image.unpacks_too_much" when the stream goes on
  // past the cap; a stream that ends exactly there ends as usual.
  Result<std::size_t> read(std::span<std::uint8_t> out) override;

 private:
  std::unique_ptr<ByteStream> inner_;
  std::uint64_t left_;
};

Result<std::unique_ptr<BoundedLayerReader>> open_layer_reader(const ContainerImage& image, const ImageLayer& layer);
// The same over a stored stream already open (the fuzz target's road).
Result<std::unique_ptr<BoundedLayerReader>> layer_reader_over(std::unique_ptr<ByteStream> stored, std::uint64_t cap);

}  // namespace quendral
