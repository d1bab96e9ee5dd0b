#include "core/archive/sevenz_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "core/archive/listing_memory.h"
#include "core/archive/loaded_codecs.h"
#include "core/archive/lzma2_packing.h"
#include "core/archive/names_listed_apart.h"
#include "core/archive/sevenz_name_bytes.h"
#include "core/archive/sevenz_reader.h"
#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/stoppable_reader.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/places/password_needed.h"
#include "core/platform/loaded_crypto.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr unsigned kKeyRoundsPower = 19;
constexpr std::uint64_t kFiletimeOf1970 = 116'444'736'000'000'000ull;

enum : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kName = 0x11,
  kATime = 0x13,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

Error sevenz_write_failed() { return Error::io(IoKind::Other, Message("archive.no_compression")); }

// 7z's numbers: the first byte's leading one bits count the bytes behind it.
void put_7z_number(std::string& s, std::uint64_t v) {
  int n = 0;
  while (n < 8 && v >= (std::uint64_t{1} << (7 * (n + 1)))) ++n;
  if (n == 8) {
    s.push_back(static_cast<char>(0xFF));
  } else {
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - n));
    s.push_back(static_cast<char>(mask | static_cast<std::uint8_t>(v >> (8 * n))));
  }
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_7z_le(std::string& s, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::string bit_vector(const std::vector<bool>& bits) {
  std::string out((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  return out;
}
void put_property(std::string& s, std::uint8_t id, const std::string& body) {
  s.push_back(static_cast<char>(id));
  put_7z_number(s, body.size());
  s += body;
}

std::uint64_t filetime_of(const struct timespec& t) {
  if (t.tv_sec < -11'644'473'600ll) return 0;
  return static_cast<std::uint64_t>(t.tv_sec * 10'000'000ll + t.tv_nsec / 100) + kFiletimeOf1970;
}

// The AES coder's settings: rounds power, salt and IV sizes, salt, IV.
struct SevenzKey {
  std::vector<std::uint8_t> salt = std::vector<std::uint8_t>(16);
  std::array<std::uint8_t, 16> iv{};
  std::array<std::uint8_t, 32> key{};
  std::string props() const {
    std::string p;
    p.push_back(static_cast<char>(kKeyRoundsPower | 0xC0));
    p.push_back(static_cast<char>(((salt.size() - 1) << 4) | (iv.size() - 1)));
    p.append(reinterpret_cast<const char*>(salt.data()), salt.size());
    p.append(reinterpret_cast<const char*>(iv.data()), iv.size());
    return p;
  }
};

// A fresh salt and IV for each block: one key derivation per block costs
// 2^19 hashes, so blocks share the salt and key and differ in their IV.
Result<SevenzKey> new_7z_key(const std::string& password) {
  const CryptoLibrary& c = *TRY(crypto_library());
  SevenzKey k;
  if (c.RAND_bytes(k.salt.data(), static_cast<int>(k.salt.size())) != 1) return sevenz_write_failed();
  k.key = TRY(sevenz_aes_key(k.salt, password, kKeyRoundsPower));
  return k;
}

// One block: LZMA2 (the packing settings), AES-256-CBC behind it when there is a key.
struct WrittenBlock {
  std::uint64_t unpacked = 0;     // the member's bytes
  std::uint64_t compressed = 0;   // LZMA2's output
  std::uint64_t packed = 0;       // what the file holds (padded to 16 with AES)
  std::uint32_t crc = 0;
  std::string aes_props;          // empty without a key
};

class BlockEncoder {
 public:
  BlockEncoder(int fd, const SevenzKey* key) : fd_(fd), key_(key) {}
  BlockEncoder(const BlockEncoder&) = delete;
  BlockEncoder& operator=(const BlockEncoder&) = delete;
  ~BlockEncoder() {
    if (lzma_) lzma_->lzma_end(&s_);
    if (cipher_) crypto_->EVP_CIPHER_CTX_free(cipher_);
  }
  Status start() {
    lzma_ = TRY(lzma_codec());
    zlib_ = TRY(zlib_library());
    crc_ = zlib_->crc32(0, nullptr, 0);
    options_ = TRY(packing_lzma2_options(*lzma_));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_->lzma_raw_encoder(&s_, filters) != LZMA_OK) return sevenz_write_failed();
    if (key_) {
      crypto_ = TRY(crypto_library());
      auto& c = *crypto_;
      if (c.RAND_bytes(iv_.data(), static_cast<int>(iv_.size())) != 1) return sevenz_write_failed();
      cipher_ = c.EVP_CIPHER_CTX_new();
      if (!cipher_ || c.EVP_CipherInit_ex(cipher_, c.EVP_aes_256_cbc(), nullptr, key_->key.data(), iv_.data(), 1) != 1 ||
          c.EVP_CIPHER_CTX_set_padding(cipher_, 0) != 1)
        return sevenz_write_failed();
    }
    return {};
  }
  Status write(std::span<const std::uint8_t> bytes) {
    block_.unpacked += bytes.size();
    crc_ = zlib_->crc32(crc_, bytes.data(), static_cast<uInt>(bytes.size()));
    return run(bytes, LZMA_RUN);
  }
  Result<WrittenBlock> finish() {
    TRY(run({}, LZMA_FINISH));
    if (cipher_) {
      const std::size_t pad = (16 - block_.compressed % 16) % 16;
      const std::array<std::uint8_t, 16> zeros{};
      TRY(encrypt(std::span(zeros.data(), pad)));
      std::array<std::uint8_t, 32> tail{};
      int n = 0;
      if (crypto_->EVP_CipherFinal_ex(cipher_, tail.data(), &n) != 1) return sevenz_write_failed();
      TRY(emit(std::span(tail.data(), static_cast<std::size_t>(n))));
      SevenzKey with_iv = *key_;
      with_iv.iv = iv_;
      block_.aes_props = with_iv.props();
    }
    block_.crc = static_cast<std::uint32_t>(crc_);
    return block_;
  }

 private:
  Status run(std::span<const std::uint8_t> in, lzma_action action) {
    s_.next_in = in.data();
    s_.avail_in = in.size();
    std::array<std::uint8_t, 8192> out{};
    for (;;) {
      s_.next_out = out.data();
      s_.avail_out = out.size();
      const lzma_ret r = lzma_->lzma_code(&s_, action);
      if (r != LZMA_OK && r != LZMA_STREAM_END) return sevenz_write_failed();
      const std::size_t n = out.size() - s_.avail_out;
      block_.compressed += n;
      TRY(encrypt(std::span(out.data(), n)));
      if (action == LZMA_FINISH ? r == LZMA_STREAM_END : s_.avail_in == 0) return {};
    }
  }
  Status encrypt(std::span<const std::uint8_t> bytes) {
    if (!cipher_) return emit(bytes);
    std::array<std::uint8_t, 8192 + 32> out{};
    int n = 0;
    if (crypto_->EVP_CipherUpdate(cipher_, out.data(), &n, bytes.data(), static_cast<int>(bytes.size())) != 1)
      return sevenz_write_failed();
    return emit(std::span(out.data(), static_cast<std::size_t>(n)));
  }
  Status emit(std::span<const std::uint8_t> bytes) {
    block_.packed += bytes.size();
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno);
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
  }
  int fd_;
  const SevenzKey* key_;
  const LzmaCodec* lzma_ = nullptr;
  const ZlibLibrary* zlib_ = nullptr;
  const CryptoLibrary* crypto_ = nullptr;
  lzma_stream s_ = LZMA_STREAM_INIT;
  lzma_options_lzma options_{};
  EVP_CIPHER_CTX* cipher_ = nullptr;
  std::array<std::uint8_t, 16> iv_{};
  uLong crc_ = 0;
  WrittenBlock block_;
};

struct SevenzMember {
  std::string name;
  bool folder = false;
  bool has_data = false;  // false: an empty stream (a folder or an empty file)
  std::uint64_t mtime = 0;
  std::uint64_t atime = 0;
  std::uint32_t attributes = 0;
};

// LZMA2's one property byte: the 8 MiB window of preset 6, which every
// 7z reader has sized its window by so far. The encoder looks back at most
// kPackingDictionary (4 MiB), which a reader with the larger window reads
// as well.
constexpr char kLzma2Props = 22;
static_assert(kPackingDictionary <= (8u << 20));

// PackInfo and UnpackInfo of blocks, each one LZMA2 coder or AES + LZMA2.
std::string streams_info(const std::vector<WrittenBlock>& blocks, std::uint64_t pack_pos, bool with_crcs) {
  std::string s;
  s.push_back(kPackInfo);
  put_7z_number(s, pack_pos);
  put_7z_number(s, blocks.size());
  s.push_back(kSize);
  for (const auto& b : blocks) put_7z_number(s, b.packed);
  s.push_back(kEnd);
  s.push_back(kUnpackInfo);
  s.push_back(kFolder);
  put_7z_number(s, blocks.size());
  s.push_back(0);  // not external
  for (const auto& b : blocks) {
    if (b.aes_props.empty()) {
      put_7z_number(s, 1);
      s.push_back(0x21);  // id size 1, with properties
      s.push_back(0x21);
      put_7z_number(s, 1);
      s.push_back(kLzma2Props);
    } else {
      // LZMA2 reads what AES gives; AES reads the packed stream.
      put_7z_number(s, 2);
      s.push_back(0x21);
      s.push_back(0x21);
      put_7z_number(s, 1);
      s.push_back(kLzma2Props);
      s.push_back(0x24);  // id size 4, with properties
      s += std::string("\x06\xF1\x07\x01", 4);
      put_7z_number(s, b.aes_props.size());
      s += b.aes_props;
      put_7z_number(s, 0);  // LZMA2's input
      put_7z_number(s, 1);  // AES's output
    }
  }
  s.push_back(kCodersUnpackSize);
  for (const auto& b : blocks) {
    put_7z_number(s, b.unpacked);
    if (!b.aes_props.empty()) put_7z_number(s, b.compressed);
  }
  if (with_crcs) {
    s.push_back(kCrc);
    s.push_back(1);
    for (const auto& b : blocks) put_7z_le(s, b.crc, 4);
  }
  s.push_back(kEnd);
  return s;
}

std::string plain_header(const std::vector<WrittenBlock>& blocks, const std::vector<SevenzMember>& members) {
  std::string h;
  h.push_back(kHeader);
  if (!blocks.empty()) {
    h.push_back(kMainStreamsInfo);
    h += streams_info(blocks, 0, false);
    h.push_back(kSubStreamsInfo);
    h.push_back(kCrc);
    h.push_back(1);
    for (const auto& b : blocks) put_7z_le(h, b.crc, 4);
    h.push_back(kEnd);
    h.push_back(kEnd);
  }
  if (!members.empty()) {
    h.push_back(kFilesInfo);
    put_7z_number(h, members.size());
    std::vector<bool> empty_stream;
    std::vector<bool> empty_file;
    for (const auto& m : members) {
      empty_stream.push_back(!m.has_data);
      if (!m.has_data) empty_file.push_back(!m.folder);
    }
    if (std::find(empty_stream.begin(), empty_stream.end(), true) != empty_stream.end()) {
      put_property(h, kEmptyStream, bit_vector(empty_stream));
      if (std::find(empty_file.begin(), empty_file.end(), true) != empty_file.end())
        put_property(h, kEmptyFile, bit_vector(empty_file));
    }
    std::string names(1, '\0');
    for (const auto& m : members) put_sevenz_name(names, m.name);
    put_property(h, kName, names);
    for (auto [id, field] : {std::pair{kMTime, &SevenzMember::mtime}, std::pair{kATime, &SevenzMember::atime}}) {
      std::string times("\x01\x00", 2);
      for (const auto& m : members) put_7z_le(times, m.*field, 8);
      put_property(h, id, times);
    }
    std::string attributes("\x01\x00", 2);
    for (const auto& m : members) put_7z_le(attributes, m.attributes, 4);
    put_property(h, kWinAttributes, attributes);
    h.push_back(kEnd);
  }
  h.push_back(kEnd);
  return h;
}

Status write_at_offset(int fd, std::uint64_t offset, const std::string& bytes) {
  if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
    return Error::os(errno);
  return {};
}

Status add_7z_file(int fd, const PackItem& item, const SevenzKey* key, std::vector<WrittenBlock>& blocks,
                   std::vector<SevenzMember>& members) {
  auto failed = [&](Error e) { return e.context("archive.encode_entry", {{"name", item.name}}); };
  auto opened = open_stoppable_file(item.source->string());
  if (!opened) return failed(std::move(opened).error());
  StoppableFile file = std::move(*opened);
  struct stat st {};
  if (::fstat(file.fd(), &st) != 0) return failed(Error::os(errno, item.source->string()));
  SevenzMember m{item.name, S_ISDIR(st.st_mode), false, filetime_of(st.st_mtim), filetime_of(st.st_atim),
                 0x8000u | (static_cast<std::uint32_t>(st.st_mode) << 16) | (S_ISDIR(st.st_mode) ? 0x10u : 0x20u)};
  std::vector<std::uint8_t> buffer(4096);
  std::optional<BlockEncoder> encoder;
  for (;;) {
    auto n = stoppable_fill_buf(file, buffer, 0);
    if (!n && !n.error().is_stopped() && n.error().os_code() == EINTR) continue;
    if (!n) return failed(std::move(n).error());
    if (*n == 0) break;
    if (!encoder) {
      encoder.emplace(fd, key);
      if (auto s = encoder->start(); !s) return failed(std::move(s).error());
    }
    if (auto s = encoder->write(std::span(buffer.data(), *n)); !s) return failed(std::move(s).error());
  }
  if (encoder) {
    auto block = encoder->finish();
    if (!block) return failed(std::move(block).error());
    blocks.push_back(std::move(*block));
    m.has_data = true;
  }
  members.push_back(std::move(m));
  return {};
}

// What carrying the old members over shares.
struct SevenzCarry {
  int fd;
  const SevenzKey* key;
  const KeepRule& rename;
  // The rule is asked by the names the panel lists; a member it keeps
  // under its listed name keeps its own bytes.
  const ListedNames& names;
  bool encrypted;
  std::vector<WrittenBlock>& blocks;
  std::vector<SevenzMember>& members;
};

std::string tidy_7z_name(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

// One old member: dropped (its data read through, as a solid block cannot
// be entered in the middle), kept as a folder or an empty file, or kept
// with its data re-encoded into a block of its own.
Status copy_7z_entry(const SevenzEntry& entry, ByteStream* data, SevenzCarry& carry) {
  const std::string stored = tidy_7z_name(entry.name);
  std::string storage;
  const std::string& old_name = carry.names.of(stored, storage);
  std::optional<std::string> name = carry.rename ? carry.rename(old_name) : std::nullopt;
  if (name && *name == old_name) name = stored;
  auto failed = [&](Error e) {
    if (carry.encrypted && !e.is_stopped()) return password_needed_error();
    return e.context("archive.encode_entry", {{"name", old_name}});
  };
  std::array<std::uint8_t, 4096> buffer{};
  if (!name) {
    std::uint64_t left = entry.has_stream ? entry.size : 0;
    while (left > 0) {
      auto n = data->read(std::span(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, 4096))));
      if (!n) return failed(std::move(n).error());
      if (*n == 0) return failed(unexpected_end());
      left -= *n;
    }
    return {};
  }
  SevenzMember m{*name, entry.dir, false, entry.mtime, entry.atime, entry.attributes.value_or(entry.dir ? 0x10 : 0x20)};
  if (entry.has_stream && entry.size > 0) {
    BlockEncoder encoder(carry.fd, carry.key);
    if (auto s = encoder.start(); !s) return s.error().context("archive.encode_entry", {{"name", old_name}});
    std::uint64_t left = entry.size;
    while (left > 0) {
      if (auto s = check_stop(); !s) return failed(std::move(s).error());
      auto n = data->read(std::span(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, 4096))));
      if (!n) return failed(std::move(n).error());
      if (*n == 0) {
        if (carry.encrypted) return password_needed_error();
        return Error::io(IoKind::Other, Message("archive.entry_ends_early"));
      }
      if (auto s = encoder.write(std::span(buffer.data(), *n)); !s)
        return s.error().context("archive.encode_entry", {{"name", old_name}});
      left -= *n;
    }
    auto block = encoder.finish();
    if (!block) return block.error().context("archive.encode_entry", {{"name", old_name}});
    carry.blocks.push_back(std::move(*block));
    m.has_data = true;
  }
  carry.members.push_back(std::move(m));
  return {};
}

// Every old member through copy_7z_entry: the blocks in their order, then
// the members without data. Sets whether the old archive hid its names and
// was encrypted, and the password it opened with.
Status carry_over_7z(const ArchiveWrite& w, int fd, std::optional<SevenzKey>& key, bool& hide,
                     std::vector<WrittenBlock>& blocks, std::vector<SevenzMember>& members) {
  JoinedVolumes volumes = TRY(open_split_7z_volumes(w.archive));
  auto plain = read_7z_contents(volumes, std::nullopt);
  const bool hidden = !plain && needs_password(plain.error());
  const std::optional<std::string> password = archive_password_for(w.archive, w.password);
  const SevenzContents contents = TRY(hidden || password ? read_7z_contents(volumes, password) : std::move(plain));
  if (contents.enciphered) {
    key = TRY(new_7z_key(password.value_or(std::string())));
    hide = hidden;
  } else {
    key.reset();
    hide = false;
  }
  const ListedNames names = listed_names_of(w.archive);
  SevenzCarry carry{fd, key ? &*key : nullptr, w.rename, names, contents.enciphered, blocks, members};
  std::size_t entry = 0;
  auto next_with_data = [&]() -> const SevenzEntry* {
    while (entry < contents.entries.size() && !contents.entries[entry].has_stream) ++entry;
    return entry < contents.entries.size() ? &contents.entries[entry++] : nullptr;
  };
  for (std::size_t index = 0; index < contents.blocks.size(); ++index) {
    const SevenzBlock& block = contents.blocks[index];
    auto opened = open_7z_folder(volumes, contents, index, password);
    if (!opened) return contents.enciphered ? password_needed_error() : std::move(opened).error();
    for (std::uint64_t i = 0; i < block.streams; ++i) {
      const SevenzEntry* e = next_with_data();
      if (e == nullptr) break;
      TRY(copy_7z_entry(*e, opened->get(), carry));
    }
  }
  for (const SevenzEntry& e : contents.entries)
    if (!e.has_stream) TRY(copy_7z_entry(e, nullptr, carry));
  return {};
}

}  // namespace

Result<bool> write_7z_archive(const ArchiveWrite& w) {
  // A 7z names its members in UTF-16: a name that is no UTF-8 would lose
  // its odd bytes, so it is refused before anything is written.
  for (const PackItem& item : w.items)
    if (!is_valid_utf8(item.name))
      return Error::io(IoKind::InvalidInput, Message("archive.sevenz_name_not_utf8", {{"name", item.name}}));
  OwnedFd fd(TRY(create_archive_file(w.temp, w.existed)));
  if (::lseek(fd.get(), 32, SEEK_SET) != 32) return Error::os(errno, w.temp.string());
  std::optional<SevenzKey> key;
  bool hide_names = w.hide_names;
  std::vector<WrittenBlock> blocks;
  std::vector<SevenzMember> members;
  if (w.existed) {
    TRY(carry_over_7z(w, fd.get(), key, hide_names, blocks, members));
  } else if (w.password) {
    key = TRY(new_7z_key(*w.password));
  }
  for (const PackItem& item : w.items) {
    TRY(check_stop());
    if (item.source) {
      TRY(add_7z_file(fd.get(), item, key ? &*key : nullptr, blocks, members));
    } else {
      struct timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      members.push_back(SevenzMember{item.name, true, false, filetime_of(now), filetime_of(now),
                                     0x8000u | (040755u << 16) | 0x10u});
    }
  }
  std::uint64_t data_end = 32;
  for (const auto& b : blocks) data_end += b.packed;
  std::string header = plain_header(blocks, members);
  if (key && hide_names) {
    // The list of contents goes into a block of its own, encrypted; the
    // header only says where that block is.
    BlockEncoder encoder(fd.get(), &*key);
    TRY(encoder.start());
    TRY(encoder.write(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size())));
    const WrittenBlock block = TRY(encoder.finish());
    header.clear();
    header.push_back(kEncodedHeader);
    header += streams_info({block}, data_end - 32, true);
    header.push_back(kEnd);
    data_end += block.packed;
  }
  TRY(write_at_offset(fd.get(), data_end, header));
  const ZlibLibrary* zlib = TRY(zlib_library());
  const auto crc = [&](const std::string& bytes) {
    return static_cast<std::uint32_t>(
        zlib->crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  };
  std::string next;
  put_7z_le(next, data_end - 32, 8);
  put_7z_le(next, header.size(), 8);
  put_7z_le(next, crc(header), 4);
  std::string start("7z\xBC\xAF\x27\x1C\x00\x04", 8);
  put_7z_le(start, crc(next), 4);
  TRY(write_at_offset(fd.get(), 0, start + next));
  if (const int e = fd.close(); e != 0) return Error::os(e, w.temp.string());
  return key.has_value();
}

}  // namespace quendral
