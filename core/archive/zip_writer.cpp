#include "core/archive/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "core/archive/listing_memory.h"
#include "core/archive/loaded_codecs.h"
#include "core/archive/member_writes.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/winzip_aes.h"
#include "core/archive/zip_road.h"
#include "core/zip/zip_directory.h"
#include "core/base/owned_fd.h"
#include "core/base/stop.h"
#include "core/base/stoppable_reader.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/places/password_needed.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kZip32Limit = 0xFFFFFFFF;
constexpr std::uint16_t kUtf8Flag = 0x800;
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 63;
constexpr std::uint16_t kAesMethod = 99;

void put16(std::string& s, std::uint64_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint64_t v) {
  put16(s, v & 0xFFFF);
  put16(s, (v >> 16) & 0xFFFF);
}
void put64(std::string& s, std::uint64_t v) {
  put32(s, v & 0xFFFFFFFF);
  put32(s, v >> 32);
}
std::uint64_t le_field(const std::string& s, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<std::uint8_t>(s[at + i])) << (8 * i);
  return v;
}

Error zip_entry_too_large() { return Error::io(IoKind::Other, Message("archive.zip_too_large")); }

// The extra fields without their zip64 record (written again for the new
// offsets and sizes).
std::string without_zip64(const std::string& extra) {
  std::string out;
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::size_t len = le_field(extra, at + 2, 2);
    if (at + 4 + len > extra.size()) break;
    if (le_field(extra, at, 2) != 1) out += extra.substr(at, 4 + len);
    at += 4 + len;
  }
  return out;
}

bool has_extra(const std::string& extra, std::uint16_t id) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    if (le_field(extra, at, 2) == id) return true;
    at += 4 + le_field(extra, at + 2, 2);
  }
  return false;
}

// WinZip's AES record: AE-2, "AE", AES-256, the method of the data inside.
std::string aes_extra(std::uint16_t method) {
  std::string e;
  put16(e, 0x9901);
  put16(e, 7);
  put16(e, 2);
  e += "AE";
  e.push_back(3);
  put16(e, method);
  return e;
}

// The flag that tells readers a name is UTF-8, for a name the program
// writes: set beyond ASCII only when the name is valid UTF-8. A name that is
// not (a file's name on disk in another encoding) keeps its bytes without
// it, and readers take it for code page 437, as every zip reader does a name
// without the flag.
std::uint16_t utf8_flag_of(std::string_view name) {
  return !is_ascii(name) && is_valid_utf8(name) ? kUtf8Flag : 0;
}

// The local date and time in MS-DOS form: two-second steps, seconds at most
// 58, and 1980-01-01 00:00:00 outside the years 1980 to 2107.
std::pair<std::uint16_t, std::uint16_t> dos_time_of(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80 || tm.tm_year > 207) return {0x21, 0};
  const int sec = std::min(tm.tm_sec, 58) / 2;
  const auto date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  const auto time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | sec);
  return {date, time};
}

struct CentralRecord {
  std::uint16_t made_by = kMadeByUnix;
  std::uint16_t needed = 20;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  std::uint32_t crc = 0;
  std::uint64_t packed = 0;
  std::uint64_t size = 0;
  std::uint16_t internal_attrs = 0;
  std::uint32_t external_attrs = 0;
  std::string extra;  // without zip64
  std::string name;
  std::uint64_t offset = 0;
};

// The zip64 record for the values whose 32-bit fields are full.
std::string zip64_extra(std::initializer_list<std::uint64_t> values) {
  std::string body;
  for (std::uint64_t v : values)
    if (v >= kZip32Limit) put64(body, v);
  if (body.empty()) return {};
  std::string e;
  put16(e, 1);
  put16(e, body.size());
  return e + body;
}

std::uint32_t field32(std::uint64_t v) { return static_cast<std::uint32_t>(std::min(v, kZip32Limit)); }

std::string local_header(const CentralRecord& r, const std::string& extra) {
  std::string h = "PK\x03\x04";
  put16(h, r.needed);
  put16(h, r.flags);
  put16(h, r.method);
  put16(h, r.time);
  put16(h, r.date);
  put32(h, r.crc);
  put32(h, field32(r.packed));
  put32(h, field32(r.size));
  put16(h, r.name.size());
  put16(h, extra.size());
  return h + r.name + extra;
}

// The new file: appended to through a buffer, the sizes of a local header
// filled in afterwards.
class ZipOutput {
  static constexpr std::size_t kFlushAt = 1 << 20;
  static constexpr std::uint64_t kKernelCopyFrom = 8ull << 20;
  static constexpr std::uint64_t kWritebackEvery = 8ull << 20;

 public:
  explicit ZipOutput(int fd) : fd_(fd) {}
  std::uint64_t position() const { return position_ + buffer_.size(); }
  Status write(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() >= kFlushAt ? flush() : Status{};
  }
  Status flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error::os(errno);
      done += static_cast<std::size_t>(n);
    }
    position_ += done;
    buffer_.clear();
    start_writeback();
    return {};
  }
  Status write_at(std::uint64_t offset, const std::string& bytes) {
    TRY(flush());
    if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
      return Error::os(errno);
    return {};
  }
  // The bytes written so far are handed to the disk every few mebibytes
  // while the rest is still being copied: the new archive replaces the old
  // one by a rename, and a file system that flushes a replacing file's data
  // at the rename then has little left to do.
  void start_writeback() {
#if defined(__linux__)
    if (position_ - handed_ < kWritebackEvery) return;
    (void)::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(position_ - handed_),
                            SYNC_FILE_RANGE_WRITE);
    handed_ = position_;
#endif
  }
  // `length` bytes of `from` at `offset`. A member of a few mebibytes goes
  // through the buffer with the headers around it, a mebibyte a write; a
  // larger one is copied by the kernel when it can. A kernel copy and a
  // header write for every small member cost far more than their bytes:
  // each lands in the middle of a page.
  Status copy_from(int from, std::uint64_t offset, std::uint64_t length) {
    off_t in = static_cast<off_t>(offset);
    if (length < kKernelCopyFrom) {
      TRY(check_stop());
      while (length > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, kFlushAt));
        const std::size_t at = buffer_.size();
        buffer_.resize(at + want);
        const ssize_t n = ::pread(from, buffer_.data() + at, want, in);
        const int error = errno;
        buffer_.resize(at + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR) continue;
        if (n < 0) return Error::os(error);
        if (n == 0) return Error::io(IoKind::Other, Message("archive.zip_damaged"));
        in += n;
        length -= static_cast<std::uint64_t>(n);
        if (buffer_.size() >= kFlushAt) TRY(flush());
      }
      return {};
    }
    TRY(flush());
    while (length > 0) {
      TRY(check_stop());
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, 1 << 20));
      ssize_t n = ::copy_file_range(from, &in, fd_, nullptr, chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        std::string piece(std::min<std::size_t>(chunk, 65536), '\0');
        n = ::pread(from, piece.data(), piece.size(), in);
        if (n < 0) return Error::os(errno);
        if (n > 0) {
          piece.resize(static_cast<std::size_t>(n));
          TRY(write(piece));
          TRY(flush());
          in += n;
        }
      } else if (n < 0) {
        return Error::os(errno);
      }
      if (n == 0) return Error::io(IoKind::Other, Message("archive.zip_damaged"));
      length -= static_cast<std::uint64_t>(n);
    }
    position_ = static_cast<std::uint64_t>(::lseek(fd_, 0, SEEK_CUR));
    return {};
  }

 private:
  int fd_;
  std::uint64_t position_ = 0;
  std::uint64_t handed_ = 0;  // written bytes already handed to the disk
  std::string buffer_;
};

Result<std::string> zip_bytes_at(int fd, std::uint64_t offset, std::size_t length) {
  std::string out(length, '\0');
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    if (n == 0) return Error::io(IoKind::Other, Message("archive.zip_damaged"));
    done += static_cast<std::size_t>(n);
  }
  return out;
}

bool is_folder_name(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
bool is_encrypted_file(const ZipMember& m) { return (m.flags & 1) != 0 && !is_folder_name(m.name); }
bool is_aes_member(const ZipMember& m) { return has_extra(m.central_extra, 0x9901); }

// Deflate, and AES on top when a password applies, of the bytes of one
// entry the program makes.
class EntryEncoder {
 public:
  EntryEncoder(ZipOutput& out, WinZipAes* aes) : out_(out), aes_(aes) {}
  ~EntryEncoder() {
    if (started_) zlib_->deflateEnd(&z_);
  }
  Status start(bool deflate) {
    deflate_ = deflate;
    if (!deflate) return {};
    zlib_ = TRY(zlib_library());
    if (zlib_->deflateInit2_(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY, zlib_->zlibVersion(),
                             sizeof(z_stream)) != Z_OK)
      return Error::io(IoKind::Other, Message("archive.no_compression"));
    started_ = true;
    return {};
  }
  // Plain bytes of the entry, counted and checked against the 4 GiB limit.
  Status plain(std::span<const std::uint8_t> bytes, bool last) {
    size_ += bytes.size();
    if (size_ >= kZip32Limit) return zip_entry_too_large();
    if (!deflate_) return emit(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    z_.next_in = const_cast<Bytef*>(bytes.data());
    z_.avail_in = static_cast<uInt>(bytes.size());
    std::string out(32768, '\0');
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(out.data());
      z_.avail_out = static_cast<uInt>(out.size());
      const int r = zlib_->deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
      if (r == Z_STREAM_ERROR) return Error::io(IoKind::Other, Message("archive.no_compression"));
      TRY(emit(out.substr(0, out.size() - z_.avail_out)));
      if (last ? r == Z_STREAM_END : (z_.avail_in == 0 && z_.avail_out != 0)) return {};
    }
  }
  // Bytes already compressed (a re-encrypted member).
  Status emit(std::string bytes) {
    if (aes_) aes_->encrypt(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    packed_ += bytes.size();
    if (packed_ >= kZip32Limit) return zip_entry_too_large();
    return out_.write(bytes);
  }
  std::uint64_t size() const { return size_; }
  std::uint64_t packed() const { return packed_; }

 private:
  ZipOutput& out_;
  WinZipAes* aes_;
  const ZlibLibrary* zlib_ = nullptr;
  z_stream z_{};
  bool started_ = false;
  bool deflate_ = true;
  std::uint64_t size_ = 0;
  std::uint64_t packed_ = 0;
};

// The checksum of a classic-cipher member's unpacked bytes, worked out as
// its decrypted bytes pass: stored members as they are, deflated ones
// inflated on the way. Other methods are not unpacked here: their check
// byte is all there is.
class ClassicCipherCheck {
 public:
  ~ClassicCipherCheck() {
    if (inflating_) zlib_->inflateEnd(&z_);
  }
  Status start(std::uint16_t method) {
    zlib_ = TRY(zlib_library());
    crc_ = zlib_->crc32(0, nullptr, 0);
    method_ = method;
    if (method == 8) {
      if (zlib_->inflateInit2_(&z_, -15, zlib_->zlibVersion(), static_cast<int>(sizeof(z_stream))) != Z_OK)
        return password_needed_error();
      inflating_ = true;
    }
    return {};
  }
  Status feed(std::string_view bytes) {
    if (method_ == 0) {
      add(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } else if (method_ == 8 && !failed_) {
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      z_.avail_in = static_cast<uInt>(bytes.size());
      while (z_.avail_in > 0 && !ended_) {
        z_.next_out = out_.data();
        z_.avail_out = static_cast<uInt>(out_.size());
        const int rc = zlib_->inflate(&z_, Z_NO_FLUSH);
        add(out_.data(), out_.size() - z_.avail_out);
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc != Z_OK && rc != Z_BUF_ERROR) failed_ = true;
        if (failed_ || (rc == Z_BUF_ERROR && z_.avail_out != 0)) break;
      }
    }
    return {};
  }
  bool matches(std::uint32_t crc, std::uint64_t size) const {
    if (method_ != 0 && method_ != 8) return true;
    if (failed_ || (method_ == 8 && !ended_)) return false;
    return static_cast<std::uint32_t>(crc_) == crc && unpacked_ == size;
  }

 private:
  void add(const std::uint8_t* data, std::size_t n) {
    if (n == 0) return;
    crc_ = zlib_->crc32(crc_, data, static_cast<uInt>(n));
    unpacked_ += n;
  }
  const ZlibLibrary* zlib_ = nullptr;
  z_stream z_{};
  std::array<std::uint8_t, 65536> out_{};
  uLong crc_ = 0;
  std::uint64_t unpacked_ = 0;
  std::uint16_t method_ = 0;
  bool inflating_ = false;
  bool ended_ = false;
  bool failed_ = false;
};

class ZipWriter {
 public:
  explicit ZipWriter(int fd) : out_(fd) {}

  // A member of the old zip as it is, under `name`.
  Status copy_raw(int old_fd, const ZipMember& m, const std::string& name) {
    TRY(check_stop());
    const std::string head = TRY(zip_bytes_at(old_fd, m.local_header, 30));
    const std::string local_extra = TRY(zip_bytes_at(old_fd, m.local_header + 30 + le_field(head, 26, 2), le_field(head, 28, 2)));
    CentralRecord r;
    r.made_by = m.made_by;
    r.needed = m.needed;
    // The sizes go into the local header: no data descriptor follows.
    r.flags = static_cast<std::uint16_t>(m.flags & ~8);
    // A name that is no UTF-8 loses a flag that says it is (a zip an
    // earlier version wrote so); a new name that is gets it.
    if (!is_valid_utf8(name)) r.flags &= static_cast<std::uint16_t>(~kUtf8Flag);
    else if (name != m.stored_name) r.flags |= utf8_flag_of(name);
    r.method = m.method;
    r.time = m.dos_time;
    r.date = m.dos_date;
    r.crc = m.crc;
    r.packed = m.packed;
    r.size = m.size;
    r.internal_attrs = m.internal_attrs;
    r.external_attrs = m.external;
    r.extra = without_zip64(m.central_extra);
    r.name = name;
    r.offset = out_.position();
    TRY(out_.write(local_header(r, without_zip64(local_extra) + zip64_extra({r.size, r.packed}))));
    TRY(out_.copy_from(old_fd, m.data_at, m.packed));
    records_.push_back(std::move(r));
    return {};
  }

  // A member with the old ZIP encryption, decrypted and written again under
  // AES-256 with the same password, deflated: a stored member's bytes are
  // deflated on the way, a deflated one's go through as they are. A member
  // of another method keeps its compressed bytes and method, which are not
  // unpacked here.
  Status reencrypt(int old_fd, const ZipMember& m, const std::string& name, const std::string& password) {
    TRY(check_stop());
    if (m.packed < 12) return password_needed_error();
    ZipCryptoDecoder decoder(password);
    std::string header = TRY(zip_bytes_at(old_fd, m.data_at, 12));
    decoder.decrypt(std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size()));
    const std::uint8_t check = (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8)
                                              : static_cast<std::uint8_t>(m.crc >> 24);
    if (static_cast<std::uint8_t>(header[11]) != check) return password_needed_error();
    if (m.size >= kZip32Limit) return zip_entry_too_large();
    WinZipAes aes;
    TRY(aes.start_new(password));
    const bool deflate_here = m.method == 0;
    CentralRecord r = entry_record(name, m.dos_time, m.dos_date, m.external, true, deflate_here ? 8 : m.method);
    if ((m.made_by >> 8) != 3) r.external_attrs = 0;
    const std::uint64_t at = TRY(begin_entry(r, aes));
    EntryEncoder encoder(out_, &aes);
    if (deflate_here) TRY(encoder.start(true));
    // The check byte lets one wrong password in 256 through: the member's
    // checksum, over its unpacked bytes, tells before the new archive is
    // kept, so a wrong password never turns a member into noise.
    ClassicCipherCheck verify;
    TRY(verify.start(m.method));
    std::uint64_t left = m.packed - 12;
    std::uint64_t from = m.data_at + 12;
    while (left > 0) {
      TRY(check_stop());
      std::string piece = TRY(zip_bytes_at(old_fd, from, static_cast<std::size_t>(std::min<std::uint64_t>(left, 65536))));
      decoder.decrypt(std::span(reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()));
      TRY(verify.feed(piece));
      if (deflate_here) {
        TRY(encoder.plain(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()), false));
      } else {
        TRY(encoder.emit(std::move(piece)));
      }
      from += std::min<std::uint64_t>(left, 65536);
      left -= std::min<std::uint64_t>(left, 65536);
    }
    if (deflate_here) TRY(encoder.plain({}, true));
    if (!verify.matches(m.crc, m.size)) return password_needed_error();
    return end_entry(std::move(r), at, aes, encoder.packed(), m.size, 0);
  }

  Status add_folder(const std::string& name) {
    const auto [date, time] = dos_time_of(std::time(nullptr));
    CentralRecord r = entry_record(name + "/", time, date, (040755u << 16) | 0x10, false, 0);
    r.needed = 20;
    r.offset = out_.position();
    TRY(out_.write(local_header(r, {})));
    records_.push_back(std::move(r));
    return {};
  }

  Status add_file(const PackItem& item, const std::optional<std::string>& password) {
    StoppableFile file = TRY(open_stoppable_file(item.source->string()));
    struct stat st {};
    if (::fstat(file.fd(), &st) != 0) return Error::os(errno, item.source->string());
    // A file already at the limit is refused before its bytes are read:
    // its plain size alone would fill the 32-bit field.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) >= kZip32Limit) return zip_entry_too_large();
    const auto [date, time] = dos_time_of(st.st_mtim.tv_sec);
    std::optional<WinZipAes> aes;
    if (password) {
      aes.emplace();
      TRY(aes->start_new(*password));
    }
    CentralRecord r = entry_record(item.name, time, date, (S_IFREG | (st.st_mode & 0777)) << 16, aes.has_value(), 8);
    Result<std::uint64_t> begun = aes ? begin_entry(r, *aes) : begin_entry(r);
    const std::uint64_t at = TRY(std::move(begun));
    EntryEncoder encoder(out_, aes ? &*aes : nullptr);
    TRY(encoder.start(true));
    const std::uint32_t crc = TRY(stream_file(file, encoder));
    if (aes) return end_entry(std::move(r), at, *aes, encoder.packed(), encoder.size(), 0);
    r.crc = crc;
    return end_plain_entry(std::move(r), at, encoder.packed(), encoder.size());
  }

  Status finish() {
    const std::uint64_t directory_at = out_.position();
    for (const CentralRecord& r : records_) {
      std::string c = "PK\x01\x02";
      put16(c, r.made_by);
      put16(c, r.needed);
      put16(c, r.flags);
      put16(c, r.method);
      put16(c, r.time);
      put16(c, r.date);
      put32(c, r.crc);
      put32(c, field32(r.packed));
      put32(c, field32(r.size));
      const std::string extra = zip64_extra({r.size, r.packed, r.offset}) + r.extra;
      put16(c, r.name.size());
      put16(c, extra.size());
      put16(c, 0);
      put16(c, 0);
      put16(c, r.internal_attrs);
      put32(c, r.external_attrs);
      put32(c, field32(r.offset));
      TRY(out_.write(c + r.name + extra));
    }
    const std::uint64_t directory_end = out_.position();
    const std::uint64_t directory_size = directory_end - directory_at;
    const std::uint64_t count = records_.size();
    std::string end;
    if (count >= 0xFFFF || directory_at >= kZip32Limit || directory_size >= kZip32Limit) {
      end += "PK\x06\x06";
      put64(end, 44);
      put16(end, kMadeByUnix);
      put16(end, 45);
      put32(end, 0);
      put32(end, 0);
      put64(end, count);
      put64(end, count);
      put64(end, directory_size);
      put64(end, directory_at);
      end += "PK\x06\x07";
      put32(end, 0);
      put64(end, directory_end);
      put32(end, 1);
    }
    end += "PK\x05\x06";
    put16(end, 0);
    put16(end, 0);
    put16(end, std::min<std::uint64_t>(count, 0xFFFF));
    put16(end, std::min<std::uint64_t>(count, 0xFFFF));
    put32(end, field32(directory_size));
    put32(end, field32(directory_at));
    put16(end, 0);
    TRY(out_.write(end));
    return out_.flush();
  }

 private:
  CentralRecord entry_record(const std::string& name, std::uint16_t time, std::uint16_t date, std::uint32_t external,
                             bool encrypted, std::uint16_t method) {
    CentralRecord r;
    r.name = name;
    r.time = time;
    r.date = date;
    r.external_attrs = external;
    r.flags |= utf8_flag_of(name);
    r.method = method;
    if (encrypted) {
      r.flags |= 1;
      r.method = kAesMethod;
      r.needed = 51;
      r.extra = aes_extra(method);
    }
    return r;
  }

  // The local header with sizes still unknown, and an AES entry's salt and
  // password verifier; the offset of the header.
  Result<std::uint64_t> begin_entry(CentralRecord& r) {
    r.offset = out_.position();
    if (r.offset >= kZip32Limit) return zip_entry_too_large();
    TRY(out_.write(local_header(r, r.extra)));
    return r.offset;
  }
  Result<std::uint64_t> begin_entry(CentralRecord& r, WinZipAes& aes) {
    const std::uint64_t at = TRY(begin_entry(r));
    TRY(out_.write(std::string(reinterpret_cast<const char*>(aes.salt().data()), aes.salt().size())));
    TRY(out_.write(std::string(reinterpret_cast<const char*>(aes.verifier().data()), aes.verifier().size())));
    return at;
  }

  Status end_entry(CentralRecord r, std::uint64_t at, WinZipAes& aes, std::uint64_t packed, std::uint64_t size,
                   std::uint32_t crc) {
    const auto mac = aes.mac();
    TRY(out_.write(std::string(reinterpret_cast<const char*>(mac.data()), mac.size())));
    return end_plain_entry(std::move(r), at, packed + kAesSaltSize + 2 + kAesMacSize, size, crc);
  }
  Status end_plain_entry(CentralRecord r, std::uint64_t at, std::uint64_t packed, std::uint64_t size,
                         std::optional<std::uint32_t> crc = std::nullopt) {
    if (packed >= kZip32Limit || size >= kZip32Limit) return zip_entry_too_large();
    if (crc) r.crc = *crc;
    r.packed = packed;
    r.size = size;
    std::string sizes;
    put32(sizes, r.crc);
    put32(sizes, packed);
    put32(sizes, size);
    TRY(out_.write_at(at + 14, sizes));
    records_.push_back(std::move(r));
    return {};
  }

  Result<std::uint32_t> stream_file(StoppableFile& file, EntryEncoder& encoder) {
    const ZlibLibrary* zlib = TRY(zlib_library());
    std::vector<std::uint8_t> buffer(8192);
    uLong crc = zlib->crc32(0, nullptr, 0);
    for (;;) {
      auto n = stoppable_fill_buf(file, buffer, 0);
      if (!n && !n.error().is_stopped() && n.error().os_code() == EINTR) continue;
      if (!n) return std::move(n).error();
      const std::size_t got = *n;
      crc = zlib->crc32(crc, buffer.data(), static_cast<uInt>(got));
      TRY(encoder.plain(std::span(buffer.data(), got), got == 0));
      if (got == 0) return static_cast<std::uint32_t>(crc);
    }
  }

  ZipOutput out_;
  std::vector<CentralRecord> records_;
};

// Reads the first encrypted file member to its end with the password:
// whether the password opens it.
Result<bool> password_opens(int old_fd, const ZipMember& m, const std::string& password) {
  if (!is_aes_member(m)) {
    if (m.packed < 12) return false;
    std::string header = TRY(zip_bytes_at(old_fd, m.data_at, 12));
    ZipCryptoDecoder decoder(password);
    decoder.decrypt(std::span(reinterpret_cast<std::uint8_t*>(header.data()), header.size()));
    const std::uint8_t check = (m.flags & 8) ? static_cast<std::uint8_t>(m.dos_time >> 8)
                                              : static_cast<std::uint8_t>(m.crc >> 24);
    return static_cast<std::uint8_t>(header[11]) == check;
  }
  if (m.packed < kAesSaltSize + 2 + kAesMacSize) return false;
  const std::string head = TRY(zip_bytes_at(old_fd, m.data_at, kAesSaltSize + 2));
  WinZipAes aes;
  TRY(aes.start(password, std::span(reinterpret_cast<const std::uint8_t*>(head.data()), kAesSaltSize)));
  if (head.compare(kAesSaltSize, 2, reinterpret_cast<const char*>(aes.verifier().data()), 2) != 0) return false;
  std::uint64_t left = m.packed - kAesSaltSize - 2 - kAesMacSize;
  std::uint64_t from = m.data_at + kAesSaltSize + 2;
  while (left > 0) {
    TRY(check_stop());
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 8192));
    const std::string piece = TRY(zip_bytes_at(old_fd, from, n));
    aes.authenticate(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
    from += n;
    left -= n;
  }
  const std::string stored = TRY(zip_bytes_at(old_fd, from, kAesMacSize));
  const auto mac = aes.mac();
  return std::memcmp(stored.data(), mac.data(), kAesMacSize) == 0;
}

std::string without_trailing_slashes(std::string name) {
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

}  // namespace

Result<bool> write_zip_archive(const ArchiveWrite& w) {
  std::vector<ZipMember> members;
  if (w.existed) {
    std::uint64_t directory_at = 0;
    members = TRY(read_zip_directory(w.archive, SIZE_MAX, &directory_at));
    // Every kept entry is copied with its own packed bytes: entries that
    // share theirs would each write them again, and a small zip could grow
    // without end. Such a zip is refused before anything is written.
    if (w.rename && TRY(zip_data_overlaps(members, directory_at))) return zip_overlapping_rewrite_error();
  }
  OwnedFd fd(TRY(create_archive_file(w.temp, w.existed)));
  ZipWriter writer(fd.get());
  bool password_used = false;
  std::optional<std::string> password;
  if (!w.existed) {
    if (w.password) {
      password = w.password;
      password_used = true;
    }
  } else {
    auto old_file = open_regular(w.archive.string());
    if (!old_file) return std::move(old_file).error();
    const OwnedFd old = std::move(*old_file).into_fd();
    const ZipMember* first_encrypted = nullptr;
    for (const ZipMember& m : members) {
      if (!first_encrypted && is_encrypted_file(m)) first_encrypted = &m;
      TRY(check_stop());
      const std::string old_name = without_trailing_slashes(m.name);
      std::optional<std::string> name = w.rename ? w.rename(old_name) : std::nullopt;
      if (!name) continue;
      // A member that keeps its name keeps the bytes it is stored with. A
      // folder keeps its closing "/" under a new name; one stored with a
      // closing "\" gets a "/", so that it stays a folder.
      const bool folder_mark = is_folder_name(m.name) && !is_folder_name(*name);
      const std::string stored = *name == old_name ? m.stored_name : *name + (folder_mark ? "/" : "");
      if (is_encrypted_file(m) && !is_aes_member(m)) {
        auto known = archive_password_for(w.archive, w.password);
        if (!known) return password_needed_error();
        // The new entry says it was made on Unix: the stored bytes of a name
        // made elsewhere that is no UTF-8 would then read as a Unix name's
        // bytes, so that name goes in decoded.
        const bool made_on_unix = (m.made_by >> 8) == 3;
        TRY(writer.reencrypt(old.get(), m, made_on_unix ? stored : *name, *known));
        password_used = true;
        continue;
      }
      TRY(writer.copy_raw(old.get(), m, stored));
    }
    const bool adds_files =
        std::any_of(w.items.begin(), w.items.end(), [](const PackItem& item) { return item.source.has_value(); });
    if (first_encrypted && adds_files) {
      password = archive_password_for(w.archive, w.password);
      if (!password) return password_needed_error();
      const bool opens = TRY(password_opens(old.get(), *first_encrypted, *password));
      if (!opens) return password_needed_error();
      password_used = true;
    }
  }
  for (const PackItem& item : w.items) {
    TRY(check_stop());
    if (item.source) {
      TRY(writer.add_file(item, password));
    } else {
      TRY(writer.add_folder(item.name));
    }
  }
  TRY(writer.finish());
  if (const int e = fd.close(); e != 0) return Error::os(e, w.temp.string());
  return password_used;
}

}  // namespace quendral
