// Reading one block of a 7z front to back without holding it: the packed
// range of the volumes, then each stage's decoder over the one before.

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/archive/loaded_codecs.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/platform/loaded_crypto.h"

namespace quendral {

namespace {

Error damaged_7z_block() { return invalid_data("archive.sevenz_damaged"); }

// The packed bytes: a range of the joined volumes.
class VolumeRange final : public ByteStream {
 public:
  VolumeRange(JoinedVolumes& volumes, std::uint64_t at, std::uint64_t size) : v_(volumes), at_(at), left_(size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0) return std::size_t{0};
    TRY(check_stop());
    v_.seek(at_);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    const std::size_t n = TRY(v_.read(out.first(want)));
    if (n == 0) return unexpected_end();
    at_ += n;
    left_ -= n;
    return n;
  }

 private:
  JoinedVolumes& v_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// A stage's output is cut at its recorded size.
class StageStream : public ByteStream {
 protected:
  StageStream(std::unique_ptr<ByteStream> in, std::uint64_t size) : in_(std::move(in)), left_(size) {}
  Result<std::size_t> fill() {
    if (pos_ < have_) return have_ - pos_;
    pos_ = have_ = 0;
    const std::size_t n = TRY(in_->read(in_buf_));
    have_ = n;
    return n;
  }
  std::unique_ptr<ByteStream> in_;
  std::uint64_t left_;
  std::array<std::uint8_t, 8192> in_buf_{};
  std::size_t pos_ = 0;
  std::size_t have_ = 0;
};

class LzmaStage final : public StageStream {
 public:
  LzmaStage(std::unique_ptr<ByteStream> in, std::uint64_t size) : StageStream(std::move(in), size) {}
  ~LzmaStage() override {
    if (lz_) lz_->lzma_end(&s_);
  }
  Status start(lzma_vli filter, const std::vector<std::uint8_t>& props) {
    lz_ = TRY(lzma_codec());
    lzma_filter filters[2]{};
    filters[0].id = filter;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lz_->lzma_properties_decode(&filters[0], nullptr, props.data(), props.size()) != LZMA_OK)
      return damaged_7z_block();
    const lzma_ret init = lz_->lzma_raw_decoder(&s_, filters);
    free(filters[0].options);
    if (init != LZMA_OK) return damaged_7z_block();
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_)));
    for (;;) {
      const std::size_t avail = TRY(fill());
      s_.next_in = in_buf_.data() + pos_;
      s_.avail_in = avail;
      s_.next_out = out.data();
      s_.avail_out = out.size();
      const lzma_ret r = lz_->lzma_code(&s_, LZMA_RUN);
      pos_ += avail - s_.avail_in;
      const std::size_t produced = out.size() - s_.avail_out;
      if (r != LZMA_OK && r != LZMA_STREAM_END) return damaged_7z_block();
      if (produced > 0) {
        left_ -= produced;
        return produced;
      }
      if (r == LZMA_STREAM_END || avail == 0) return unexpected_end();
    }
  }

 private:
  const LzmaCodec* lz_ = nullptr;
  lzma_stream s_ = LZMA_STREAM_INIT;
};

class AesStage final : public StageStream {
 public:
  AesStage(std::unique_ptr<ByteStream> in, std::uint64_t size) : StageStream(std::move(in), size) {}
  ~AesStage() override {
    if (ctx_) c_->EVP_CIPHER_CTX_free(ctx_);
  }
  Status start(const std::vector<std::uint8_t>& p, const std::optional<std::string>& password) {
    if (!password) return password_needed_error();
    if (p.empty()) return damaged_7z_block();
    const unsigned power = p[0] & 0x3F;
    std::vector<std::uint8_t> salt;
    std::array<std::uint8_t, 16> iv{};
    if (p[0] & 0xC0) {
      if (p.size() < 2) return damaged_7z_block();
      const std::size_t salt_size = ((p[0] >> 7) & 1) + (p[1] >> 4);
      const std::size_t iv_size = ((p[0] >> 6) & 1) + (p[1] & 0x0F);
      if (p.size() < 2 + salt_size + iv_size) return damaged_7z_block();
      salt.assign(p.begin() + 2, p.begin() + 2 + static_cast<long>(salt_size));
      std::copy_n(p.begin() + 2 + static_cast<long>(salt_size), iv_size, iv.begin());
    }
    if (power > 24 && power != 0x3F) return damaged_7z_block();
    const auto key = TRY(sevenz_aes_key(salt, *password, power));
    c_ = TRY(crypto_library());
    ctx_ = c_->EVP_CIPHER_CTX_new();
    if (!ctx_ || c_->EVP_CipherInit_ex(ctx_, c_->EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), 0) != 1 ||
        c_->EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
      return damaged_7z_block();
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0 || out.empty()) return std::size_t{0};
    while (plain_pos_ == plain_.size()) {
      const std::size_t avail = TRY(fill());
      if (avail == 0) return unexpected_end();
      plain_.resize(avail + 32);
      int n = 0;
      if (c_->EVP_CipherUpdate(ctx_, plain_.data(), &n, in_buf_.data() + pos_, static_cast<int>(avail)) != 1)
        return damaged_7z_block();
      pos_ += avail;
      plain_.resize(static_cast<std::size_t>(n));
      plain_pos_ = 0;
    }
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({out.size(), plain_.size() - plain_pos_, left_}));
    std::memcpy(out.data(), plain_.data() + plain_pos_, n);
    plain_pos_ += n;
    left_ -= n;
    return n;
  }

 private:
  const CryptoLibrary* c_ = nullptr;
  EVP_CIPHER_CTX* ctx_ = nullptr;
  std::vector<std::uint8_t> plain_;
  std::size_t plain_pos_ = 0;
};

class CopyStage final : public StageStream {
 public:
  CopyStage(std::unique_ptr<ByteStream> in, std::uint64_t size) : StageStream(std::move(in), size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) override {
    if (left_ == 0) return std::size_t{0};
    const std::size_t n = TRY(in_->read(out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_)))));
    if (n == 0 && !out.empty()) return unexpected_end();
    left_ -= n;
    return n;
  }
};

bool stage_is(const SevenzStage& s, std::initializer_list<std::uint8_t> id) {
  return s.id.size() == id.size() && std::equal(id.begin(), id.end(), s.id.begin());
}

}  // namespace

Result<std::unique_ptr<ByteStream>> open_7z_block(JoinedVolumes& volumes, const SevenzBlock& block,
                                                  const std::optional<std::string>& password) {
  if (block.stages.empty()) return damaged_7z_block();
  std::unique_ptr<ByteStream> stream = std::make_unique<VolumeRange>(volumes, block.offset, block.packed_size);
  for (const SevenzStage& stage : block.stages) {
    if (stage_is(stage, {0x21}) || stage_is(stage, {0x03, 0x01, 0x01})) {
      auto lzma = std::make_unique<LzmaStage>(std::move(stream), stage.out_size);
      TRY(lzma->start(stage_is(stage, {0x21}) ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, stage.props));
      stream = std::move(lzma);
    } else if (stage_is(stage, {0x06, 0xF1, 0x07, 0x01})) {
      auto aes = std::make_unique<AesStage>(std::move(stream), stage.out_size);
      TRY(aes->start(stage.props, password));
      stream = std::move(aes);
    } else if (stage_is(stage, {0x00})) {
      stream = std::make_unique<CopyStage>(std::move(stream), stage.out_size);
    } else {
      return Error::io(IoKind::InvalidInput, Message("archive.sevenz_method", {{"method", "?"}}));
    }
  }
  return stream;
}

}  // namespace quendral
