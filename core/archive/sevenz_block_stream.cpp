// The solid blocks of a 7z decoded as they are read: the coders of a block
// chained from its packed stream outwards, and the members of every block
// handed over one after another.

#include <algorithm>
#include <array>
#include <cstring>

#include "core/archive/loaded_codecs.h"
#include "core/archive/sevenz_layout.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/try.h"
#include "core/places/password_needed.h"
#include "core/platform/loaded_crypto.h"

namespace quendral {

namespace {

// The packed stream of a block, read from the joined volumes at its own
// position (the volumes' position is shared).
class SevenzPackedStream final : public ByteStream {
 public:
  SevenzPackedStream(JoinedVolumes& volumes, std::uint64_t at, std::uint64_t size)
      : volumes_(volumes), at_(at), left_(size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    if (want == 0) return std::size_t{0};
    volumes_.seek(at_);
    const std::size_t n = TRY(volumes_.read(out.first(want)));
    // Nothing read while left_ is above zero means the volumes end before the stated packed size,
    // which is an error and not a normal end.
    if (n == 0) return unexpected_end();
    at_ += n;
    left_ -= n;
    return n;
  }

 private:
  JoinedVolumes& volumes_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// A coder's output, at most its stated size.
class SevenzCoderStream : public ByteStream {
 public:
  // `size` limits what this coder puts out, not what it reads from its input.
  SevenzCoderStream(std::unique_ptr<ByteStream> input, std::uint64_t size) : input_(std::move(input)), left_(size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    // Zero is returned for an empty span or once the stated size has been delivered. decode is
    // therefore never called with an empty span, nor after the coder's last byte.
    if (want == 0) return std::size_t{0};
    const std::size_t n = TRY(decode(out.first(want)));
    left_ -= n;
    return n;
  }

 protected:
  // Must deliver at least one byte or return an error. read passes a zero on, and its caller would
  // take that for the end of the stream.
  virtual Result<std::size_t> decode(std::span<std::uint8_t> out) = 0;
  // Refills `in` when it is used up; false at the end of the input.
  Result<bool> refill() {
    // Unread bytes are kept until the decoder has used them all; overwriting them here would lose
    // input.
    if (in_pos_ < in_end_) return true;
    in_end_ = TRY(input_->read(in_));
    in_pos_ = 0;
    return in_end_ > 0;
  }
  std::unique_ptr<ByteStream> input_;
  std::uint64_t left_;
  std::array<std::uint8_t, 8192> in_{};
  std::size_t in_pos_ = 0;
  std::size_t in_end_ = 0;
};

class SevenzCopyStream final : public SevenzCoderStream {
 public:
  using SevenzCoderStream::SevenzCoderStream;

 protected:
  Result<std::size_t> decode(std::span<std::uint8_t> out) override {
    // Reads straight into the caller's span, so in_ and refill play no part for this coder.
    const std::size_t n = TRY(input_->read(out));
    if (n == 0) return unexpected_end();
    return n;
  }
};

// LZMA or LZMA2 with the converters in front of it, one raw decoder.
class SevenzLzmaStream final : public SevenzCoderStream {
 public:
  SevenzLzmaStream(std::unique_ptr<ByteStream> input, std::uint64_t size, const LzmaCodec* codec)
      : SevenzCoderStream(std::move(input), size), codec_(codec) {}
  // lz_ starts as LZMA_STREAM_INIT, so lzma_end is valid even when start failed or never ran. The
  // options were allocated with malloc by lzma_properties_decode, which was given no allocator,
  // and are null for filters without any.
  ~SevenzLzmaStream() override {
    codec_->lzma_end(&lz_);
    for (auto& f : filters_) std::free(f.options);
  }
  // `chain` runs from the block's output inwards, the order liblzma expects: converters first,
  // LZMA or LZMA2 last. An x86 converter over LZMA fills filters_ with X86, LZMA1 and the end
  // mark.
  Status start(const std::vector<std::pair<lzma_vli, const SevenzCoder*>>& chain) {
    // filters_ has one slot more than LZMA_FILTERS_MAX, for the end mark, so this test must come
    // before the array is filled.
    if (chain.size() > LZMA_FILTERS_MAX) return sevenz::broken_7z();
    for (std::size_t i = 0; i < chain.size(); ++i) {
      filters_[i].id = chain[i].first;
      const auto& props = chain[i].second->props;
      // Only these filters get their properties decoded. The branch converters keep null options,
      // which liblzma takes as a start offset of 0.
      if (chain[i].first == LZMA_FILTER_LZMA1 || chain[i].first == LZMA_FILTER_LZMA2 ||
          chain[i].first == LZMA_FILTER_DELTA) {
        if (codec_->lzma_properties_decode(&filters_[i], nullptr, props.data(), props.size()) != LZMA_OK)
          return sevenz::broken_7z();
      }
    }
    filters_[chain.size()].id = LZMA_VLI_UNKNOWN;
    // A raw decoder, because a 7z keeps method and properties in its own header and the packed
    // data has no .xz or .lzma header.
    if (codec_->lzma_raw_decoder(&lz_, filters_) != LZMA_OK) return sevenz::broken_7z();
    return {};
  }

 protected:
  Result<std::size_t> decode(std::span<std::uint8_t> out) override {
    // A call may use up its input without producing a byte, so the loop refills and tries again
    // until there is output, an end or an error.
    for (;;) {
      const bool more = TRY(refill());
      lz_.next_in = in_.data() + in_pos_;
      lz_.avail_in = in_end_ - in_pos_;
      lz_.next_out = out.data();
      lz_.avail_out = out.size();
      const lzma_ret status = codec_->lzma_code(&lz_, more ? LZMA_RUN : LZMA_FINISH);
      // What the decoder left unread stays for the next call: with 8192 bytes in the buffer and
      // 3000 left over, in_pos_ becomes 5192.
      in_pos_ = in_end_ - lz_.avail_in;
      const std::size_t made = out.size() - lz_.avail_out;
      // Output is handed over before the status is looked at, so bytes made in the same call as an
      // end or an error are not lost.
      if (made > 0) return made;
      // read asks only while output is still owed, so an end without any output means the data is
      // shorter than its stated size.
      if (status == LZMA_STREAM_END || !more) return unexpected_end();
      if (status != LZMA_OK) return Error::io(IoKind::InvalidInput, Message("archive.sevenz_damaged"));
    }
  }

 private:
  const LzmaCodec* codec_;
  lzma_stream lz_ = LZMA_STREAM_INIT;
  lzma_filter filters_[LZMA_FILTERS_MAX + 1]{};
};

class SevenzDeflateStream final : public SevenzCoderStream {
 public:
  SevenzDeflateStream(std::unique_ptr<ByteStream> input, std::uint64_t size, const ZlibLibrary* zlib)
      : SevenzCoderStream(std::move(input), size), zlib_(zlib) {}
  ~SevenzDeflateStream() override {
    // inflateEnd is due only after a successful inflateInit2_; start sets the flag for that.
    if (started_) zlib_->inflateEnd(&z_);
  }
  Status start() {
    // Window bits of -15 select raw deflate: the data in a 7z has no zlib header or checksum.
    if (zlib_->inflateInit2_(&z_, -15, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
      return sevenz::broken_7z();
    started_ = true;
    return {};
  }

 protected:
  Result<std::size_t> decode(std::span<std::uint8_t> out) override {
    for (;;) {
      const bool more = TRY(refill());
      z_.next_in = in_.data() + in_pos_;
      z_.avail_in = static_cast<uInt>(in_end_ - in_pos_);
      z_.next_out = out.data();
      z_.avail_out = static_cast<uInt>(out.size());
      const int status = zlib_->inflate(&z_, Z_NO_FLUSH);
      in_pos_ = in_end_ - z_.avail_in;
      const std::size_t made = out.size() - z_.avail_out;
      if (made > 0) return made;
      if (status == Z_STREAM_END || !more) return unexpected_end();
      // Z_BUF_ERROR only says that this call could make no progress; the next round refills the
      // input. Other statuses mean damaged data.
      if (status != Z_OK && status != Z_BUF_ERROR) return Error::io(IoKind::InvalidInput, Message("archive.sevenz_damaged"));
    }
  }

 private:
  const ZlibLibrary* zlib_;
  z_stream z_{};
  bool started_ = false;
};

// 7zAES: AES-256 in CBC mode, deciphered in whole blocks.
class SevenzAesStream final : public SevenzCoderStream {
 public:
  SevenzAesStream(std::unique_ptr<ByteStream> input, std::uint64_t size, const CryptoLibrary* crypto)
      : SevenzCoderStream(std::move(input), size), crypto_(crypto) {}
  ~SevenzAesStream() override {
    if (ctx_) crypto_->EVP_CIPHER_CTX_free(ctx_);
  }
  // Reads the coder's properties, derives the key and prepares the cipher; it must succeed before
  // the first read, as decode uses ctx_ unchecked. Properties starting 0x53 0x07 mean power 19
  // (0x53 & 0x3F), no salt and an IV of 1 + 7 = 8 bytes, so at least 10 bytes must be there.
  Status start(const SevenzCoder& coder, const std::string& password) {
    const auto& p = coder.props;
    if (p.empty()) return sevenz::broken_7z();
    const unsigned power = p[0] & 0x3F;
    std::vector<std::uint8_t> salt;
    std::array<std::uint8_t, 16> iv{};
    // Without either flag there is no second byte: the salt stays empty and the IV keeps its
    // zeros.
    if (p[0] & 0xC0) {
      if (p.size() < 2) return sevenz::broken_7z();
      const std::size_t salt_size = ((p[0] >> 7) & 1) + (p[1] >> 4);
      const std::size_t iv_size = ((p[0] >> 6) & 1) + (p[1] & 0x0F);
      if (p.size() < 2 + salt_size + iv_size) return sevenz::broken_7z();
      salt.assign(p.begin() + 2, p.begin() + 2 + static_cast<long>(salt_size));
      // iv_size is at most 1 + 15 = 16, just what the array holds. A shorter IV is filled up with
      // zeros.
      std::copy_n(p.begin() + 2 + static_cast<long>(salt_size), iv_size, iv.begin());
    }
    // 7zAES hashes 2^power rounds to make the key, so the limit keeps a header from demanding
    // endless work. 0x3F is the format's special value that skips the rounds.
    if (power > 24 && power != 0x3F) return sevenz::broken_7z();
    const auto key = TRY(sevenz_aes_key(salt, password, power));
    ctx_ = crypto_->EVP_CIPHER_CTX_new();
    // Padding is switched off because 7z relies on the stated size instead. With it on, EVP would
    // hold back the last block for a final call that decode never makes.
    if (!ctx_ || crypto_->EVP_CipherInit_ex(ctx_, crypto_->EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), 0) != 1 ||
        crypto_->EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
      return sevenz::broken_7z();
    return {};
  }

 protected:
  Result<std::size_t> decode(std::span<std::uint8_t> out) override {
    // New ciphertext is read only when the deciphered bytes are used up; smaller reads are served
    // from plain_.
    if (plain_pos_ == plain_end_) {
      // Whole blocks of 16 bytes from the input.
      std::array<std::uint8_t, 8192> cipher{};
      std::size_t have = 0;
      // The input may deliver any number of bytes: after 20 the loop goes on until the total is a
      // multiple of 16, the input ends or the buffer is full. 8192 is itself a multiple of 16, so
      // a full buffer splits no block.
      while (have < 16 || have % 16 != 0) {
        const std::size_t n = TRY(input_->read(std::span(cipher).subspan(have, cipher.size() - have)));
        if (n == 0) break;
        have += n;
        if (have == cipher.size()) break;
      }
      // Only an input that ends inside a block leaves a remainder, and that part cannot be
      // deciphered.
      have -= have % 16;
      if (have == 0) return unexpected_end();
      int n = 0;
      if (crypto_->EVP_CipherUpdate(ctx_, plain_.data(), &n, cipher.data(), static_cast<int>(have)) != 1)
        return password_needed_error();
      plain_pos_ = 0;
      plain_end_ = static_cast<std::size_t>(n);
      if (plain_end_ == 0) return unexpected_end();
    }
    const std::size_t n = std::min(out.size(), plain_end_ - plain_pos_);
    std::copy_n(plain_.data() + plain_pos_, n, out.data());
    plain_pos_ += n;
    return n;
  }

 private:
  const CryptoLibrary* crypto_;
  EVP_CIPHER_CTX* ctx_ = nullptr;
  // EVP_CipherUpdate may write up to a block more than it was given, hence the 16 extra bytes.
  std::array<std::uint8_t, 8192 + 16> plain_{};
  std::size_t plain_pos_ = 0;
  std::size_t plain_end_ = 0;
};

// Maps a coder's method id to the liblzma filter that undoes it, or none. Lengths are compared
// too, since the delta id 0x03 is also the first byte of the longer ids.
std::optional<lzma_vli> sevenz_filter_of(const SevenzCoder& c) {
  auto is = [&](std::initializer_list<std::uint8_t> want) {
    return c.id.size() == want.size() && std::equal(want.begin(), want.end(), c.id.begin());
  };
  if (is({0x21})) return LZMA_FILTER_LZMA2;
  if (is({0x03, 0x01, 0x01})) return LZMA_FILTER_LZMA1;
  if (is({0x03})) return LZMA_FILTER_DELTA;
  if (is({0x03, 0x03, 0x01, 0x03})) return LZMA_FILTER_X86;
  if (is({0x03, 0x03, 0x02, 0x05})) return LZMA_FILTER_POWERPC;
  if (is({0x03, 0x03, 0x04, 0x01})) return LZMA_FILTER_IA64;
  if (is({0x03, 0x03, 0x05, 0x01})) return LZMA_FILTER_ARM;
  if (is({0x03, 0x03, 0x07, 0x01})) return LZMA_FILTER_ARMTHUMB;
  if (is({0x03, 0x03, 0x08, 0x05})) return LZMA_FILTER_SPARC;
  return std::nullopt;
}

// LZMA and LZMA2 read compressed data and must come last in a liblzma chain; the other filters
// only transform what they put out.
bool sevenz_ends_chain(lzma_vli id) { return id == LZMA_FILTER_LZMA1 || id == LZMA_FILTER_LZMA2; }

struct SevenzChainLink {
  // Borrowed from the contents' layout and used only while the chain is being opened.
  const SevenzCoder* coder = nullptr;
  std::uint64_t size = 0;  // its output
};

}  // namespace

// Follows the coders from the block's result back to its packed stream, then builds the streams in
// the opposite direction, each owning its input. The result keeps a reference to `volumes`, which
// must outlive it, but nothing of `contents`.
Result<std::unique_ptr<ByteStream>> open_7z_folder(JoinedVolumes& volumes, const SevenzContents& contents,
                                                   std::size_t folder, const std::optional<std::string>& password) {
  if (!contents.layout || folder >= contents.layout->streams.folders.size()) return sevenz::broken_7z();
  const SevenzStreams& s = contents.layout->streams;
  const SevenzFolder& f = s.folders[folder];
  // The coders from the block's output back to its one packed stream.
  std::vector<SevenzChainLink> chain;
  std::uint64_t out_index = sevenz::sevenz_main_output(f);
  std::optional<std::size_t> packed_position;
  // Bind pairs come from the header and could form a circle; the limit of 32 steps ends such a
  // walk with an error.
  for (int guard = 0; guard < 32 && !packed_position; ++guard) {
    std::uint64_t in_base = 0, out_base = 0;
    const SevenzCoder* found = nullptr;
    for (const SevenzCoder& c : f.coders) {
      // Inputs and outputs are numbered across all coders of the folder. With two coders of one
      // output each, out_index 1 falls to the second, and in_base is then 1, its own input.
      if (out_index >= out_base && out_index < out_base + c.outs) {
        found = &c;
        break;
      }
      in_base += c.ins;
      out_base += c.outs;
    }
    if (!found || out_index >= f.unpack_sizes.size()) return sevenz::broken_7z();
    // With exactly one input, in_base is the only one to follow. Coders with several cannot form a
    // single chain; read_7z_member_bytes tries to unpack such blocks whole.
    if (found->ins != 1 || found->outs != 1) return sevenz::unsupported_method(found->id);
    chain.push_back(SevenzChainLink{found, f.unpack_sizes[static_cast<std::size_t>(out_index)]});
    // A bound input is fed by another coder's output, where the walk goes on. An unbound one must
    // be a packed stream.
    auto bound = std::find_if(f.bind.begin(), f.bind.end(), [&](auto& b) { return b.first == in_base; });
    if (bound != f.bind.end()) {
      out_index = bound->second;
      continue;
    }
    const std::vector<std::uint64_t> inputs = sevenz::packed_inputs(f);
    auto at = std::find(inputs.begin(), inputs.end(), in_base);
    if (at == inputs.end()) return sevenz::broken_7z();
    packed_position = static_cast<std::size_t>(at - inputs.begin());
  }
  if (!packed_position) return sevenz::broken_7z();
  std::uint64_t pack_index = *packed_position;
  // Packed streams are numbered through all folders in order: after a folder with 4 of them, the
  // next folder's first has index 4.
  for (std::size_t i = 0; i < folder; ++i) pack_index += sevenz::packed_inputs(s.folders[i]).size();
  if (pack_index >= s.pack_sizes.size()) return sevenz::broken_7z();
  // pack_pos counts from the end of the 32-byte start header. With pack_pos 0 and sizes 100 and
  // 50, the second stream starts at 132.
  std::uint64_t offset = 32 + s.pack_pos;
  for (std::uint64_t i = 0; i < pack_index; ++i) offset += s.pack_sizes[static_cast<std::size_t>(i)];
  std::unique_ptr<ByteStream> stream =
      std::make_unique<SevenzPackedStream>(volumes, offset, s.pack_sizes[static_cast<std::size_t>(pack_index)]);
  // From the packed end outwards.
  for (std::size_t i = chain.size(); i-- > 0;) {
    const SevenzCoder& c = *chain[i].coder;
    if (c.id.size() == 1 && c.id[0] == 0x00) {
      stream = std::make_unique<SevenzCopyStream>(std::move(stream), chain[i].size);
    } else if (sevenz::is_aes(c)) {
      // The password is asked for only when the chain holds an AES coder, so other blocks open
      // without one.
      if (!password) return password_needed_error();
      auto aes = std::make_unique<SevenzAesStream>(std::move(stream), chain[i].size, TRY(crypto_library()));
      TRY(aes->start(c, *password));
      stream = std::move(aes);
    } else if (c.id == std::vector<std::uint8_t>{0x04, 0x01, 0x08}) {
      auto inflate = std::make_unique<SevenzDeflateStream>(std::move(stream), chain[i].size, TRY(zlib_library()));
      TRY(inflate->start());
      stream = std::move(inflate);
    } else if (auto id = sevenz_filter_of(c); id && sevenz_ends_chain(*id)) {
      // The converters that read this coder's output join its decoder.
      std::vector<std::pair<lzma_vli, const SevenzCoder*>> filters{{*id, &c}};
      std::size_t outer = i;
      while (outer > 0) {
        auto before = sevenz_filter_of(*chain[outer - 1].coder);
        if (!before || sevenz_ends_chain(*before)) break;
        // Inserting at the front keeps the outermost converter first. For a chain of x86, LZMA and
        // AES, AES is built first, then LZMA takes in x86 and the filters read X86, LZMA1.
        filters.insert(filters.begin(), {*before, chain[outer - 1].coder});
        --outer;
      }
      // The joined decoder puts out what its outermost converter does, so that link's size
      // applies.
      auto lzma = std::make_unique<SevenzLzmaStream>(std::move(stream), chain[outer].size, TRY(lzma_codec()));
      TRY(lzma->start(filters));
      stream = std::move(lzma);
      // Skips the converters just joined. One with no LZMA coder directly beneath it gets its own
      // turn and is refused as unsupported.
      i = outer;
    } else {
      return sevenz::unsupported_method(c.id);
    }
  }
  return stream;
}

// Hands each member's bytes to `take` in archive order; false from `take` ends the walk
// successfully. The span is valid only during the call, because the buffer is reused or freed
// afterwards.
Status read_7z_member_bytes(JoinedVolumes& volumes, const std::optional<std::string>& password,
                            std::uint64_t block_limit, const SevenzMemberBytes& take) {
  const SevenzContents contents = TRY(read_7z_contents(volumes, password));
  if (!contents.layout) return {};
  const SevenzStreams& main = contents.layout->streams;
  // Entries with data match the sub-streams of the folders one to one and in order; entries
  // without data would shift that match.
  std::vector<const SevenzEntry*> with_data;
  for (const SevenzEntry& e : contents.entries)
    if (e.has_stream) with_data.push_back(&e);
  auto unread_method = [](const Error& error) {
    bool unread = false;
    // The method error may be wrapped in others, so the whole chain of causes is searched.
    for (const Error* e = &error; e; e = e->cause()) unread |= e->msg().key == "archive.sevenz_method";
    return unread;
  };
  std::vector<std::uint8_t> bytes;
  std::size_t next = 0;
  for (std::size_t folder = 0; folder < main.folders.size() && next < with_data.size(); ++folder) {
    const std::uint64_t count = std::min<std::uint64_t>(main.folders[folder].substreams, with_data.size() - next);
    const std::size_t first = next;
    // Moved on before any block is skipped, so later blocks still meet their own entries.
    next += static_cast<std::size_t>(count);
    if (count == 0 || sevenz::sevenz_folder_size(main.folders[folder]) > std::min(block_limit, kSevenzHeaderLimit)) continue;
    auto stream = open_7z_folder(volumes, contents, folder, password);
    // Only an unread method leads to the other path; errors such as a missing password end the
    // walk.
    if (!stream && !unread_method(stream.error())) return std::move(stream).error();
    std::vector<std::uint8_t> whole;
    if (!stream) {
      // Coders the streaming decoder does not chain (bzip2, say) unpack
      // whole; a method nobody here reads passes the block over.
      auto unpacked = sevenz::unpack_7z_folder(volumes, main, folder, password);
      if (!unpacked && unread_method(unpacked.error())) continue;
      whole = TRY(std::move(unpacked));
    }
    std::uint64_t at = 0;
    for (std::size_t i = first; i < next; ++i) {
      const std::uint64_t size = with_data[i]->size;
      if (stream) {
        bytes.resize(static_cast<std::size_t>(size));
        std::size_t got = 0;
        // A read may deliver less than asked. An end before the member is complete means the sizes
        // do not fit the block.
        while (got < bytes.size()) {
          const std::size_t n = TRY((*stream)->read(std::span<std::uint8_t>(bytes).subspan(got)));
          if (n == 0) return sevenz::broken_7z();
          got += n;
        }
        if (!take(*with_data[i], std::span<const std::uint8_t>(bytes))) return {};
      } else {
        // `at` grows only by sizes that passed this test, so it never exceeds whole.size() and the
        // subtraction cannot wrap.
        if (size > whole.size() - at) return sevenz::broken_7z();
        if (!take(*with_data[i], std::span<const std::uint8_t>(whole.data() + at, static_cast<std::size_t>(size))))
          return {};
        at += size;
      }
    }
  }
  return {};
}

}  // namespace quendral
