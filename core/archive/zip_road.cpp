/*
 * Unpacks zip members to their places on disk. extract_zip_road reads the central directory, takes
 * either one file by index or the whole list, and settles a member's target path before opening
 * its data. The bytes then flow through one chain: PackedRange reads them, a ZipCipher deciphers
 * them if need be, ZipEntryData inflates them and checks the CRC, and a SizedEntryReader feeds the
 * code that writes a file or reads a link target. Cipher and inflate state only run forward, so an
 * entry is read once, in order. Folder modes and links are collected in call.deferred.
 */
#include "core/archive/zip_road.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/archive/loaded_codecs.h"
#include "core/archive/winzip_aes.h"
#include "core/archive/zip_name_bytes.h"
#include "core/base/owned_fd.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/places/password_needed.h"
#include "core/platform/loaded_crypto.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// The method number of a WinZip AES entry. How the data inside is compressed stands in the AES
// extra field instead.
constexpr std::uint16_t kZipAesMethod = 99;

Error zip_broken() { return Error::io(IoKind::InvalidInput, Message("archive.zip_damaged")); }

// Reads `n` bytes, at most 4, as a little-endian number whatever the machine's byte order: 50 4B
// 03 04 gives 0x04034B50.
std::uint32_t zle(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint32_t(p[i]) << (8 * i);
  return v;
}

// The packed bytes of one entry, read with pread.
class PackedRange {
 public:
  // Keeps its own offset and reads with pread, so the descriptor's file position is neither used
  // nor moved and other reads of the same descriptor cannot disturb it.
  PackedRange(int fd, std::uint64_t at, std::uint64_t size) : fd_(fd), at_(at), left_(size) {}
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), left_));
    if (want == 0) return std::size_t{0};
    for (;;) {
      const ssize_t n = ::pread(fd_, out.data(), want, static_cast<off_t>(at_));
      // A signal may interrupt the read before any byte arrives; nothing has been counted yet, so
      // the same read is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno);
      at_ += static_cast<std::uint64_t>(n);
      left_ -= static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
  }
  std::uint64_t left() const { return left_; }
  void shorten(std::uint64_t by) { left_ -= std::min(left_, by); }

 private:
  int fd_;
  std::uint64_t at_;
  std::uint64_t left_;
};

// Deciphers in place; the stream's own state.
class ZipCipher {
 public:
  virtual ~ZipCipher() = default;
  // The bytes must come in stream order, each once and without gaps, in pieces of any length: the
  // state left by one call is where the next goes on.
  virtual void decipher(std::span<std::uint8_t> bytes) = 0;
};

// The traditional zip cipher.
class TraditionalCipher final : public ZipCipher {
 public:
  explicit TraditionalCipher(const std::string& password) : decoder_(password) {}
  void decipher(std::span<std::uint8_t> bytes) override { decoder_.decrypt(bytes); }

 private:
  ZipCryptoDecoder decoder_;
};

// WinZip AES: counter mode with a little-endian counter from 1.
class WinZipAesCipher final : public ZipCipher {
 public:
  // create sets crypto_ before ctx_, so a context that exists always has the library to free it
  // with, also when create gives up halfway.
  ~WinZipAesCipher() override {
    if (ctx_) crypto_->EVP_CIPHER_CTX_free(ctx_);
  }
  static Result<std::unique_ptr<WinZipAesCipher>> create(const std::string& password, std::span<const std::uint8_t> salt,
                                                         int strength, std::span<const std::uint8_t, 2> verifier) {
    // The caller has checked that `strength` is 1 to 3; any other value would be taken as AES-256
    // here. PBKDF2 yields two keys' length plus two bytes. For strength 3 that is 2 * 32 + 2 = 66,
    // the full array: bytes 0 to 31 key the cipher, and bytes 64 and 65 must equal the verifier
    // stored in the entry.
    const CryptoLibrary* c = TRY(crypto_library());
    const int key_len = strength == 1 ? 16 : strength == 2 ? 24 : 32;
    std::array<std::uint8_t, 66> derived{};
    if (c->PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                             static_cast<int>(salt.size()), 1000, c->EVP_sha1(), 2 * key_len + 2, derived.data()) != 1)
      return password_needed_error();
    if (derived[2 * key_len] != verifier[0] || derived[2 * key_len + 1] != verifier[1]) return password_needed_error();
    auto out = std::make_unique<WinZipAesCipher>();
    out->crypto_ = c;
    out->ctx_ = c->EVP_CIPHER_CTX_new();
    // The cipher runs in ECB mode on counter blocks built by next_block, since OpenSSL's own
    // counter mode counts big-endian and WinZip little-endian. The final 1 selects encryption:
    // counter mode makes the same key stream in both directions. With padding off, 16 bytes in
    // give exactly 16 out.
    const EVP_CIPHER* cipher = strength == 1 ? c->EVP_aes_128_ecb() : strength == 2 ? c->EVP_aes_192_ecb() : c->EVP_aes_256_ecb();
    if (!out->ctx_ || c->EVP_CipherInit_ex(out->ctx_, cipher, nullptr, derived.data(), nullptr, 1) != 1 ||
        c->EVP_CIPHER_CTX_set_padding(out->ctx_, 0) != 1)
      return zip_broken();
    return out;
  }
  void decipher(std::span<std::uint8_t> bytes) override {
    // used_ carries over between calls, so pieces need not be multiples of 16. A first call of 20
    // bytes uses up block 1 and four bytes of block 2; the next call starts at the fifth byte of
    // block 2.
    for (auto& b : bytes) {
      if (used_ == 16) next_block();
      b ^= stream_[used_++];
    }
  }

 private:
  void next_block() {
    // Raised before use, so the first block encrypts the number 1, stored as 01 followed by
    // fifteen zero bytes. The counter fills the low 8 bytes; the upper 8 stay zero.
    ++counter_;
    std::array<std::uint8_t, 16> block{};
    for (int i = 0; i < 8; ++i) block[i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
    int n = 0;
    crypto_->EVP_CipherUpdate(ctx_, stream_.data(), &n, block.data(), 16);
    used_ = 0;
  }
  const CryptoLibrary* crypto_ = nullptr;
  EVP_CIPHER_CTX* ctx_ = nullptr;
  std::uint64_t counter_ = 0;
  std::array<std::uint8_t, 16> stream_{};
  // Starts as if a block were used up, so that the first byte deciphered makes the first block.
  std::size_t used_ = 16;
};

// An entry's data: the packed bytes deciphered when it is encrypted and
// inflated when it is deflated. With `crc`, the CRC-32 of the bytes handed
// out must be it at their end ("archive.zip_check_failed"); the end is the
// read that returns nothing.
class ZipEntryData {
 public:
  ZipEntryData(PackedRange range, std::unique_ptr<ZipCipher> cipher, std::uint16_t method, std::optional<std::uint32_t> crc)
      : range_(range), cipher_(std::move(cipher)), method_(method), expected_crc_(crc) {}
  ~ZipEntryData() {
    // inflating_ is set only once inflateInit2_ has succeeded, so stored entries and failed starts
    // have nothing to end.
    if (inflating_) zlib_->inflateEnd(&z_);
  }
  Status start() {
    // Must succeed before the first read. It loads zlib for stored entries too, because read takes
    // the CRC-32 from it.
    if (method_ != 0 && method_ != 8)
      return Error::io(IoKind::InvalidInput, Message("archive.zip_method", {{"method", std::to_string(method_)}}));
    zlib_ = TRY(zlib_library());
    if (method_ == 0) return {};
    // Negative window bits mean raw deflate data, without the zlib header and trailer, as zip
    // entries hold it; 15 allows the full 32 KiB window.
    if (zlib_->inflateInit2_(&z_, -15, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK) return zip_broken();
    inflating_ = true;
    return {};
  }
  Result<std::size_t> read(std::span<std::uint8_t> out) {
    const std::size_t n = TRY(unpacked(out));
    if (!expected_crc_) return n;
    if (n > 0) {
      crc_ = zlib_->crc32(crc_, out.data(), static_cast<uInt>(n));
    } else if (!out.empty() && crc_ != *expected_crc_) {
      return Error::io(IoKind::InvalidInput, Message("archive.zip_check_failed"));
    }
    return n;
  }

 private:
  Result<std::size_t> unpacked(std::span<std::uint8_t> out) {
    if (method_ == 0) return packed(out);
    if (ended_ || out.empty()) return std::size_t{0};
    // inflate can take in input without producing anything yet. Returning 0 then would look like
    // the end of the entry, so the loop goes on until there is output or the stream has ended.
    for (;;) {
      // Refilled only when zlib has taken everything: setting next_in earlier would drop input it
      // has not read.
      if (z_.avail_in == 0) {
        const std::size_t n = TRY(packed(in_));
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
      }
      z_.next_out = out.data();
      z_.avail_out = static_cast<uInt>(out.size());
      // Noted before the call, because Z_BUF_ERROR alone only says that no progress was possible.
      // Together with no input it means that the packed bytes are used up.
      const bool had_input = z_.avail_in > 0;
      const int status = zlib_->inflate(&z_, Z_NO_FLUSH);
      const std::size_t made = out.size() - z_.avail_out;
      if (status == Z_STREAM_END) ended_ = true;
      else if (status == Z_BUF_ERROR && !had_input) return std::size_t{0};  // the packed bytes ran out
      else if (status != Z_OK && status != Z_BUF_ERROR) return zip_broken();
      if (made > 0 || ended_) return made;
    }
  }
  Result<std::size_t> packed(std::span<std::uint8_t> out) {
    const std::size_t n = TRY(range_.read(out));
    // Only the `n` bytes really read are deciphered; running the cipher over the rest of the
    // buffer would put it out of step with the data.
    if (cipher_) cipher_->decipher(out.first(n));
    return n;
  }
  PackedRange range_;
  std::unique_ptr<ZipCipher> cipher_;
  std::uint16_t method_;
  std::optional<std::uint32_t> expected_crc_;
  uLong crc_ = 0;
  const ZlibLibrary* zlib_ = nullptr;
  // zlib's state points back to this struct, so it must stay at one address after start;
  // open_entry keeps the whole object behind a unique_ptr.
  z_stream z_{};
  bool inflating_ = false;
  bool ended_ = false;
  std::array<std::uint8_t, 8192> in_{};
};

struct LocalFacts {
  std::uint16_t method = 0;
  int aes_strength = 0;  // 0: not WinZip AES
  std::uint16_t aes_version = 0;  // 2 (AE-2): the CRC is left out, the MAC checks the data
  std::uint16_t aes_method = 0;
  bool has_unix_mode = false;
  std::uint32_t unix_mode = 0;
};

// Fills `out` completely or fails: short reads are continued, and a file that ends first counts as
// a damaged zip. An empty `out` succeeds without reading.
Status pread_exact(int fd, std::uint64_t at, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    if (n == 0) return zip_broken();
    done += static_cast<std::size_t>(n);
  }
  return {};
}

// The method and the AES facts from the local header's extra field.
Result<LocalFacts> local_facts(int fd, const ZipMember& m) {
  std::array<std::uint8_t, 30> head{};
  TRY(pread_exact(fd, m.local_header, head));
  if (zle(head.data(), 4) != 0x04034b50) return zip_broken();
  LocalFacts f;
  f.method = m.method;
  // The name and the extra field follow the 30 fixed bytes, with the lengths the local header
  // gives. For a header at 1000 with an 8-byte name, the extra field starts at 1038.
  const std::uint32_t name_len = zle(head.data() + 26, 2), extra_len = zle(head.data() + 28, 2);
  std::vector<std::uint8_t> extra(extra_len);
  TRY(pread_exact(fd, m.local_header + 30 + name_len, extra));
  // Each record is a 2-byte id, a 2-byte length and that many bytes. A record that claims more
  // than is left ends the walk, keeping what was found before it.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint32_t id = zle(extra.data() + at, 2), len = zle(extra.data() + at + 2, 2);
    if (at + 4 + len > extra.size()) break;
    // Within the AES record's data the version is at 0, two vendor bytes at 2, the strength at 4
    // and the real method at 5, which is why at least 7 bytes are needed.
    if (id == 0x9901 && len >= 7) {
      f.aes_version = static_cast<std::uint16_t>(zle(extra.data() + at + 4, 2));
      f.aes_strength = extra[at + 4 + 4];
      f.aes_method = static_cast<std::uint16_t>(zle(extra.data() + at + 4 + 5, 2));
    }
    at += 4 + len;
  }
  return f;
}

std::string zip_entry_name(const std::string& stored) {
  // Strips every closing "/", so "a/b//" becomes "a/b" and a lone "/" becomes empty.
  std::string name = stored;
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

bool zip_entry_is_folder(const std::string& stored) {
  return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

// Whether a member before the `at`th has its name, a folder's "/" aside:
// a zip may hold a name twice.
bool named_before(const std::vector<ZipMember>& members, std::size_t at) {
  // Takes the string by reference because the returned view points into it; a copy would be gone
  // before the comparison.
  auto named = [](const std::string& stored) {
    std::string_view name = stored;
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    return name;
  };
  const std::string_view name = named(members[at].name);
  return std::any_of(members.begin(), members.begin() + static_cast<std::ptrdiff_t>(at),
                     [&](const ZipMember& m) { return named(m.name) == name; });
}

// Opens the entry's data, deciphered with the password when it is encrypted.
Result<std::unique_ptr<ZipEntryData>> open_entry(int fd, const ZipMember& m, const std::optional<std::string>& password) {
  const bool encrypted = (m.flags & 1) != 0;
  // Read for plain entries too, so an entry whose local header lacks its signature is refused
  // before any data is handed out.
  LocalFacts facts = TRY(local_facts(fd, m));
  PackedRange range(fd, m.data_at, m.packed);
  std::unique_ptr<ZipCipher> cipher;
  std::uint16_t method = m.method;
  std::optional<std::uint32_t> crc = m.crc;
  if (encrypted) {
    if (!password) return password_needed_error();
    if (m.method == kZipAesMethod) {
      const int strength = facts.aes_strength;
      if (strength < 1 || strength > 3) return zip_broken();
      const std::size_t salt_len = strength == 1 ? 8 : strength == 2 ? 12 : 16;
      std::vector<std::uint8_t> salt(salt_len);
      std::array<std::uint8_t, 2> verifier{};
      // The data is laid out as salt, 2-byte verifier, enciphered bytes and a 10-byte
      // authentication code. With strength 3 and 128 packed bytes that leaves 128 - 16 - 2 - 10 =
      // 100 enciphered bytes. The check also keeps the unsigned subtraction below from wrapping
      // around.
      if (m.packed < salt_len + 2 + 10) return zip_broken();
      TRY(pread_exact(fd, m.data_at, salt));
      TRY(pread_exact(fd, m.data_at + salt_len, verifier));
      cipher = TRY(WinZipAesCipher::create(*password, salt, strength, verifier));
      range = PackedRange(fd, m.data_at + salt_len + 2, m.packed - salt_len - 2 - 10);
      method = facts.aes_method;
      if (facts.aes_version == 2) crc.reset();
    } else {
      auto traditional = std::make_unique<TraditionalCipher>(*password);
      std::array<std::uint8_t, 12> header{};
      if (m.packed < 12) return zip_broken();
      TRY(pread_exact(fd, m.data_at, header));
      // The cipher's keys change with each byte, so the 12 header bytes must pass through the same
      // object that later deciphers the data; a fresh one would start in the wrong state.
      traditional->decipher(header);
      // The last byte of the header checks the password: the high byte of
      // the CRC, or of the time when the sizes follow the data.
      const std::uint8_t check = (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8)
                                               : static_cast<std::uint8_t>(m.crc >> 24);
      if (header[11] != check) return password_needed_error();
      cipher = std::move(traditional);
      range = PackedRange(fd, m.data_at + 12, m.packed - 12);
    }
  }
  auto data = std::make_unique<ZipEntryData>(range, std::move(cipher), method, crc);
  // Refuses methods other than stored and deflated; for AES that is the method from the extra
  // field, not 99.
  TRY(data->start());
  return data;
}

}  // namespace

std::optional<std::size_t> zip_single_file_index(const std::vector<ZipMember>& members, const std::string& name) {
  // With no name there is no single file to pick, and extract_zip_road goes through all the
  // members.
  if (name.empty()) return std::nullopt;
  // A name held twice stands for its last member, as the listing shows it.
  for (std::size_t i = members.size(); i-- > 0;)
    if (members[i].name == name) return zip_entry_is_folder(members[i].name) ? std::nullopt : std::optional(i);
  return std::nullopt;
}

Result<bool> zip_data_overlaps(const std::vector<ZipMember>& members, std::uint64_t directory_at) {
  std::vector<ZipRange> ranges;
  for (const ZipMember& m : members) {
    // Entries without data occupy nothing, so several at one offset are no overlap.
    if (m.packed == 0) continue;
    // Catches a sum beyond 64 bits, which would give a range whose end lies before its start.
    if (m.data_at + m.packed < m.data_at) return zip_broken();
    ranges.push_back(ZipRange{m.data_at, m.data_at + m.packed});
  }
  return zip_ranges_overlap(std::move(ranges), directory_at);
}

Result<bool> zip_shares_packed_bytes(const fs::path& archive) {
  std::uint64_t directory_at = 0;
  // No limit on the members, so that none escapes the comparison.
  const std::vector<ZipMember> members =
      TRY(read_zip_directory(archive, std::numeric_limits<std::size_t>::max(), &directory_at));
  return zip_data_overlaps(members, directory_at);
}

Status extract_zip_road(const fs::path& archive, ExtractionCall& call) {
  auto file = open_regular(archive.string());
  if (!file) return std::move(file).error();
  const OwnedFd fd = std::move(*file).into_fd();
  std::uint64_t directory_at = 0;
  const std::vector<ZipMember> members = TRY(read_zip_directory(archive, std::numeric_limits<std::size_t>::max(), &directory_at));
  std::vector<std::size_t> handled;
  if (auto one = zip_single_file_index(members, call.selection.name)) {
    // Only the last member of a name held twice comes out; a move's
    // rewrite would take the others out of the zip with it.
    if (call.moving && named_before(members, *one)) return member_held_twice(call.selection.name);
    handled.push_back(*one);
  } else {
    if (TRY(zip_data_overlaps(members, directory_at))) {
      call.shares_packed_bytes = true;
      return zip_overlapping_error();
    }
    // Directory order matters: of several members with one name, the first to come out takes the
    // place.
    for (std::size_t i = 0; i < members.size(); ++i) handled.push_back(i);
  }
  bool wrote_encrypted = false;
  DosTimes times;
  MemberPlace place;
  for (std::size_t i : handled) {
    const ZipMember& m = members[i];
    const std::string name = zip_entry_name(m.name);
    if (!member_target_path(call.selection, name, place)) {
      TRY(refuse_unsafe_member(call.moving, call.selection, name));
      // Members outside the selection end up here as well and are not counted, nor are an empty
      // name and ".", which name nothing below the destination.
      if (member_selected(call.selection, name) && !name.empty() && name != ".") ++call.left_out.outside;
      continue;
    }
    call.found(place);
    // Comes before anything is made, so folders, links and files alike use the adjusted parts; the
    // path check above worked on the listed name.
    use_stored_name_bytes(m, place.parts);
    // A zip made on Unix carries the member's mode in the high half of its
    // external attributes.
    const std::uint32_t unix_mode = (m.made_by >> 8) == 3 ? m.external >> 16 : 0;
    // The mask drops the file type and keeps the permission bits: external attributes 0x81A40000
    // give 0100644, and so mode 0644. A mode of 0 counts as not given.
    const std::optional<std::uint32_t> mode =
        unix_mode != 0 ? std::optional<std::uint32_t>(unix_mode & 07777) : std::nullopt;
    if (zip_entry_is_folder(m.name)) {
      TRY(make_member_folder(place));
      // The mode is only noted here: a folder made read-only at once, say 0555, could not take in
      // the members that follow.
      if (mode) call.deferred.folders.push_back(DeferredMembers::Folder{place, *mode});
      continue;
    }
    const bool encrypted = (m.flags & 1) != 0;
    if (encrypted && !call.password) return password_needed_error();
    auto data = TRY(open_entry(fd.get(), m, call.password));
    // The lambda refers to `data`, so the reader must not outlive this pass of the loop.
    SizedEntryReader reader([&data](std::span<std::uint8_t> out) { return data->read(out); }, m.size);
    // unix_mode is 0 for zips made elsewhere, so their members are never taken for links.
    if ((unix_mode & S_IFMT) == S_IFLNK) {
      // A link's data is its target.
      auto target = read_link_target(reader.step());
      if (!target) return locked_error_for(std::move(target).error(), reader.failed(), encrypted);
      call.met_link(name, *target);
      // A move stops at a link that leads outside the destination, before the link is noted for
      // making.
      if (call.moving && !link_stays_inside(place, *target)) return cannot_come_out(name);
      defer_member_link(call.deferred, call.left_out, place, std::move(*target));
      wrote_encrypted = wrote_encrypted || encrypted;
      continue;
    }
    const auto time = static_cast<std::int64_t>(times.unix_time(m.dos_date, m.dos_time));
    if (auto s = write_member_file(call.budget, place, reader.step(), time, mode, &call.folders); !s) {
      // A member of its name came out before it (what stood there before
      // the call is never written over either). A pick that is the file
      // itself stands for the name's last member, which the picks taken
      // one by one give.
      if (!place.parts.empty() && member_place_taken(s.error()) && named_before(members, i)) {
        TRY(call.left_out_as_taken(name));
        continue;
      }
      return locked_error_for(std::move(s).error(), reader.failed(), encrypted);
    }
    wrote_encrypted = wrote_encrypted || encrypted;
    if (name == call.selection.name) break;
  }
  // Reached only when the whole run succeeds, and true only if an encrypted file or link came out;
  // a password that was given but not needed leaves it false.
  call.password_used = wrote_encrypted;
  return {};
}

}  // namespace quendral
