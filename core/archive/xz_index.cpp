/*
 * Reads the block index at the end of an xz file and decompresses from a chosen block on, so that
 * data deep in the file is reached without decoding what comes before it. parse_xz_index works on
 * a file in memory and read_xz_index on one on disk; both hand the header, footer and index bytes
 * to index_of, which checks them and works out where each block starts. xz_blocks_from takes such
 * an index, moves the file to one block and returns a stream that decodes from there to the last
 * block. A file whose layout does not pass the checks gives no index, while a failed open or read
 * is an error.
 */
#include "core/archive/xz_index.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/archive/input_buffer.h"
#include "core/archive/loaded_codecs.h"
#include "core/base/owned_fd.h"
#include "core/base/little_endian.h"
#include "core/base/try.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The footer stores the index size in units of 4 bytes less one, so this bounds the index at 16
// MiB.
constexpr std::uint64_t kXzBackwardLimit = 4'194'304;
constexpr std::uint64_t kXzRecordLimit = 1'048'576;
constexpr unsigned char kXzMagic[6] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};

// Whether the CRC-32 of `bytes` is `expected`; never when zlib cannot be
// loaded.
bool crc32_is(std::string_view bytes, std::uint32_t expected) {
  return zlib_crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) == expected;
}

// One variable-length integer of at most 9 bytes.
std::optional<std::uint64_t> xz_number(std::string_view b, std::size_t& at) {
  std::uint64_t v = 0;
  // Each byte gives 7 bits, lowest first, and its high bit says that more follow: AC 02 is 44 + (2
  // << 7) = 300. Nine bytes give 63 bits, so the shift cannot overflow.
  for (int i = 0; i < 9; ++i) {
    if (at >= b.size()) return std::nullopt;
    const unsigned char c = static_cast<unsigned char>(b[at++]);
    // A zero byte after the first would only lengthen the number, so such a form is refused.
    if (i > 0 && c == 0) return std::nullopt;
    v |= std::uint64_t(c & 0x7F) << (7 * i);
    if ((c & 0x80) == 0) return v;
  }
  return std::nullopt;
}

// The index from the stream header, the footer and the index bytes.
std::optional<XzIndex> index_of(std::string_view header, std::string_view footer, std::string_view index,
                                std::uint64_t file_size) {
  if (header.size() != 12 || footer.size() != 12) return std::nullopt;
  if (std::memcmp(header.data(), kXzMagic, 6) != 0) return std::nullopt;
  if (footer[10] != 'Y' || footer[11] != 'Z') return std::nullopt;
  // Both ends hold the same two flag bytes. The footer's CRC, checked next, covers its copy and so
  // vouches for the header's as well.
  if (header.substr(6, 2) != footer.substr(8, 2)) return std::nullopt;
  if (!crc32_is(footer.substr(4, 6), le32(footer, 0))) return std::nullopt;
  const std::uint64_t backward = le32(footer, 4);
  if (backward >= kXzBackwardLimit) return std::nullopt;
  const std::uint64_t index_size = (backward + 1) * 4;
  // The 24 bytes are the header and the footer, 12 each. This also keeps the subtraction for
  // index_at from going below zero.
  if (index_size + 24 > file_size || index.size() != index_size) return std::nullopt;
  if (index[0] != 0) return std::nullopt;
  if (!crc32_is(index.substr(0, index.size() - 4), le32(index, index.size() - 4))) return std::nullopt;
  std::size_t at = 1;
  const auto count = xz_number(index, at);
  if (!count || *count > kXzRecordLimit) return std::nullopt;
  const std::uint64_t index_at = file_size - 12 - index_size;
  XzIndex out;
  // The low four bits name the check used in every block; begin_block passes it to the decoder, as
  // a block's own header does not hold it.
  out.check = static_cast<std::uint8_t>(header[7] & 0x0F);
  std::uint64_t start = 12, decompressed = 0;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto unpadded = xz_number(index, at);
    const auto size = xz_number(index, at);
    if (!unpadded || !size || *unpadded == 0) return std::nullopt;
    // Blocks are padded to 4 bytes in the file, but the index records them unpadded: 61 takes 64,
    // so a first block at 12 puts the second at 76.
    const std::uint64_t padded = (*unpadded + 3) / 4 * 4;
    // padded is compared with index_at first, so that index_at - padded cannot wrap.
    if (padded < *unpadded || padded > index_at || start > index_at - padded) return std::nullopt;
    // A sum that wraps past 64 bits comes out smaller than before.
    if (decompressed + *size < decompressed) return std::nullopt;
    out.blocks.push_back(XzBlock{start, decompressed, *size});
    start += padded;
    decompressed += *size;
  }
  // The blocks must fill the room between header and index exactly. Two xz streams joined in one
  // file fail here, since the last index lists only its own blocks.
  if (start != index_at) return std::nullopt;
  // What is left before the CRC is padding of zero bytes.
  if (at > index.size() - 4) return std::nullopt;
  for (std::size_t i = at; i < index.size() - 4; ++i)
    if (index[i] != 0) return std::nullopt;
  return out;
}

// Fills `out` to the size it already has; a file that ends before that is an error, not a short
// result.
Status read_at(int fd, std::uint64_t offset, std::string& out, const fs::path& path) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno, path.string());
    if (n == 0) return Error::io(IoKind::InvalidInput, Message("archive.unexpected_end"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// Block after block with liblzma's block decoder, each block's header read
// and checked by it.
class XzBlocksStream final : public ByteStream {
 public:
  // `input` must already stand at the start of block `first`; begin_block checks this.
  XzBlocksStream(InputBuffer input, const LzmaCodec* codec, const XzIndex& index, std::size_t first)
      : input_(std::move(input)), codec_(codec), index_(index), next_(first) {}
  ~XzBlocksStream() override { end_block(); }

  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return std::size_t{0};
    // Goes round until there is at least one byte to return, because 0 tells the caller that the
    // data has ended. A turn may make nothing, for instance when the decoder only takes in input.
    for (;;) {
      if (!in_block_) {
        if (next_ >= index_.blocks.size()) return std::size_t{0};
        TRY(begin_block());
      }
      const bool more = TRY(input_.ensure());
      auto in = input_.pending();
      lz_.next_in = in.data();
      lz_.avail_in = in.size();
      lz_.next_out = out.data();
      lz_.avail_out = out.size();
      const lzma_ret status = codec_->lzma_code(&lz_, LZMA_RUN);
      // Only what the decoder used is taken; the rest belongs to the next block, whose position is
      // checked against the index.
      input_.take(in.size() - lz_.avail_in);
      const std::size_t made = out.size() - lz_.avail_out;
      // The last call for a block may also make bytes, so they are still returned below, and the
      // next block waits for the next read.
      if (status == LZMA_STREAM_END) {
        end_block();
      } else if (status != LZMA_OK) {
        return invalid_data("archive.xz_damaged");
      } else if (!more && made == 0) {
        return unexpected_end();
      }
      if (made > 0) return made;
    }
  }

 private:
  Status begin_block() {
    const XzBlock& block = index_.blocks[next_++];
    if (input_.taken() != block.start) return invalid_data("archive.xz_damaged");
    const int first = TRY(input_.next_byte());
    // A zero in this place begins the index, not a block.
    if (first <= 0) return invalid_data("archive.xz_damaged");
    std::array<std::uint8_t, 1024> header{};
    header[0] = static_cast<std::uint8_t>(first);
    // The first byte counts units of 4 bytes less one: 2 means a header of 12 bytes, and 255 gives
    // 1,024, the size of the array.
    const std::size_t header_size = (static_cast<std::size_t>(first) + 1) * 4;
    TRY(input_.read_exact(std::span<std::uint8_t>(header.data() + 1, header_size - 1)));
    block_ = lzma_block{};
    block_.version = 1;
    block_.check = static_cast<lzma_check>(index_.check);
    block_.header_size = static_cast<std::uint32_t>(header_size);
    // block_ points into this object, so the stream must not be moved while a block is open.
    block_.filters = filters_;
    for (auto& f : filters_) f = lzma_filter{LZMA_VLI_UNKNOWN, nullptr};
    if (codec_->lzma_block_header_decode(&block_, nullptr, header.data()) != LZMA_OK)
      return invalid_data("archive.xz_damaged");
    // Set before the decoder is started, so that the options liblzma allocated for the filters are
    // freed even if that start fails.
    filters_set_ = true;
    lz_ = LZMA_STREAM_INIT;
    if (codec_->lzma_block_decoder(&lz_, &block_) != LZMA_OK) return invalid_data("archive.xz_damaged");
    in_block_ = true;
    return {};
  }

  // May be called in any state and more than once: the two flags tell what there is to release,
  // and both are cleared.
  void end_block() {
    if (in_block_) codec_->lzma_end(&lz_);
    in_block_ = false;
    if (filters_set_)
      for (auto& f : filters_) {
        // The header was decoded without an allocator of our own, so liblzma took the options from
        // malloc.
        std::free(f.options);
        f.options = nullptr;
      }
    filters_set_ = false;
  }

  InputBuffer input_;
  const LzmaCodec* codec_;
  XzIndex index_;
  std::size_t next_;
  lzma_stream lz_ = LZMA_STREAM_INIT;
  lzma_block block_{};
  lzma_filter filters_[LZMA_FILTERS_MAX + 1]{};
  bool in_block_ = false;
  bool filters_set_ = false;
};

}  // namespace

std::optional<XzIndex> parse_xz_index(std::string_view file) {
  if (file.size() < 24) return std::nullopt;
  const std::string_view footer = file.substr(file.size() - 12);
  if (footer[10] != 'Y' || footer[11] != 'Z') return std::nullopt;
  const std::uint64_t index_size = (std::uint64_t(le32(footer, 4)) + 1) * 4;
  // Keeps the slice below inside the file; index_of makes the remaining checks.
  if (index_size + 24 > file.size()) return std::nullopt;
  const std::string_view index = file.substr(file.size() - 12 - index_size, index_size);
  return index_of(file.substr(0, 12), footer, index, file.size());
}

Result<std::optional<XzIndex>> read_xz_index(const fs::path& path) {
  auto file = open_regular(path.string());
  if (!file) return std::move(file).error();
  const std::uint64_t size = file->size();
  const OwnedFd fd = std::move(*file).into_fd();
  if (size < 24) return std::optional<XzIndex>{};
  std::string header(12, '\0'), footer(12, '\0');
  TRY(read_at(fd.get(), 0, header, path));
  TRY(read_at(fd.get(), size - 12, footer, path));
  if (footer[10] != 'Y' || footer[11] != 'Z') return std::optional<XzIndex>{};
  const std::uint64_t backward = le32(footer, 4);
  // Checked before the string is made, so a damaged footer cannot ask for more than 16 MiB.
  if (backward >= kXzBackwardLimit || (backward + 1) * 4 + 24 > size) return std::optional<XzIndex>{};
  std::string index(static_cast<std::size_t>((backward + 1) * 4), '\0');
  TRY(read_at(fd.get(), size - 12 - index.size(), index, path));
  return index_of(header, footer, index, size);
}

Result<std::unique_ptr<ByteStream>> xz_blocks_from(const fs::path& path, const XzIndex& index, std::size_t first) {
  const LzmaCodec* codec = TRY(lzma_codec());
  if (first >= index.blocks.size()) return invalid_data("archive.xz_damaged");
  StoppableFile file = TRY(open_stoppable_file(path.string()));
  const std::uint64_t start = index.blocks[first].start;
  // The same offset goes to the file and to the InputBuffer, whose taken() is compared with block
  // starts counted from the beginning of the file.
  if (::lseek(file.fd(), static_cast<off_t>(start), SEEK_SET) < 0) return Error::os(errno, path.string());
  return std::unique_ptr<ByteStream>(std::make_unique<XzBlocksStream>(InputBuffer(std::move(file), start), codec, index, first));
}

}  // namespace quendral
