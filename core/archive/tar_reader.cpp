/*
 * Turns a stream of 512-byte tar blocks into members. next skips what is left of the previous
 * member, gathers the extension headers that precede a member, and fills in a TarMember from them
 * and the member's own header; read_data then hands out its bytes. The two share data_left_ and
 * padding_, which say how far the next header is, and at_, which must move with every byte taken
 * from the stream. Only one member is current at a time, so its data has to be read before next is
 * called again.
 */
#include "core/archive/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/base/try.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

// A numeric field: octal digits (spaces and NULs around them), or GNU's
// base-256 form with the high bit of the first byte set.
std::optional<std::uint64_t> tar_number(const std::uint8_t* field, std::size_t len) {
  if (len > 0 && (field[0] & 0x80)) {
    if (field[0] & 0x40) return std::nullopt;  // negative
    std::uint64_t v = field[0] & 0x3f;
    for (std::size_t i = 1; i < len; ++i) {
      // The top byte must be clear before the shift, or its bits would be lost and a huge number
      // would pass as a small one.
      if (v >> 56) return std::nullopt;
      v = (v << 8) | field[i];
    }
    return v;
  }
  std::size_t i = 0;
  while (i < len && (field[i] == ' ' || field[i] == 0)) ++i;
  std::uint64_t v = 0;
  bool any = false;
  for (; i < len && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Times eight moves the value up three bits, so the top three must be clear.
    if (v >> 61) return std::nullopt;
    v = v * 8 + (field[i] - '0');
    any = true;
  }
  for (; i < len; ++i)
    if (field[i] != ' ' && field[i] != 0) return std::nullopt;
  // A blank field is no number, not zero; the callers choose what to do without one.
  if (!any) return std::nullopt;
  return v;
}

std::string field_text(const std::uint8_t* field, std::size_t len) {
  const std::size_t n = std::find(field, field + len, 0) - field;
  return std::string(reinterpret_cast<const char*>(field), n);
}

bool checksum_holds(const std::array<std::uint8_t, 512>& h) {
  auto stored = tar_number(h.data() + 148, 8);
  if (!stored) return false;
  // Every byte, the checksum field's eight counted as spaces: one plain
  // sum over the block, which the compiler does many bytes at a time.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < 512; ++i) sum += h[i];
  for (std::size_t i = 148; i < 156; ++i) sum -= h[i];
  sum += 8 * ' ';
  return sum == *stored;
}

// The same into `out`, whose storage is used again.
void assign_field_text(std::string& out, const std::uint8_t* field, std::size_t len) {
  const std::size_t n = std::find(field, field + len, 0) - field;
  out.assign(reinterpret_cast<const char*>(field), n);
}

// GNU long names are stored with a closing NUL that their size counts. Only one is removed.
std::string drop_one_nul(std::string s) {
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

// The records of a pax header: "<length> <key>=<value>\n".
void read_pax(const std::string& data, std::optional<std::string>& path, std::optional<std::uint64_t>& size,
              std::optional<std::string>& link) {
  // In "12 size=512\n" the 12 covers the digits, the space and the newline: sp is 2, the record is
  // the 9 bytes after it, and at moves on by 12. A malformed length ends the reading, but values
  // already found stay.
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t sp = data.find(' ', at);
    if (sp == std::string::npos) return;
    std::uint64_t len = 0;
    for (std::size_t i = at; i < sp; ++i) {
      if (data[i] < '0' || data[i] > '9' || len > data.size()) return;
      len = len * 10 + (data[i] - '0');
    }
    // A zero length would never move at forward, and one past the end of the data would read
    // beyond it.
    if (len == 0 || len > data.size() - at || sp + 1 >= at + len) return;
    const std::string record = data.substr(sp + 1, at + len - sp - 1);
    at += len;
    const std::size_t eq = record.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = record.substr(0, eq);
    std::string value = record.substr(eq + 1);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    if (key == "path") {
      path = drop_one_nul(value);
    } else if (key == "linkpath") {
      link = drop_one_nul(value);
    } else if (key == "size") {
      std::uint64_t v = 0;
      bool ok = !value.empty();
      for (char c : value) {
        // The bound keeps v * 10 + 9 within 64 bits. Once ok is false it stays so, and the
        // header's own size is used.
        if (c < '0' || c > '9' || v > (UINT64_MAX - 9) / 10) ok = false;
        else v = v * 10 + (c - '0');
      }
      if (ok) size = v;
    }
  }
}

}  // namespace

// "././a/b//" becomes "a/b", and "./" becomes empty; a lone "." stays as it is.
std::string tidy_tar_path(std::string path) {
  std::size_t start = 0;
  while (path.compare(start, 2, "./") == 0) start += 2;
  path.erase(0, start);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

Result<bool> TarReader::read_block(std::array<std::uint8_t, 512>& block) {
  const std::size_t n = TRY(read_fully(stream_, block));
  at_ += n;
  // No bytes at all is an end between blocks; a partial block means that the stream was cut short.
  if (n == 0) return false;
  if (n < block.size()) return unexpected_end();
  return true;
}

Status TarReader::skip_rest() {
  const std::uint64_t n = data_left_ + padding_;
  TRY(skip_bytes(stream_, n));
  at_ += n;
  data_left_ = padding_ = 0;
  return {};
}

Result<std::size_t> TarReader::read_data(std::span<std::uint8_t> out) {
  if (data_left_ == 0) return std::size_t{0};
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), data_left_));
  const std::size_t n = TRY(stream_.read(out.first(want)));
  // The member still owes data here, so the end of the stream is an error and not the member's
  // end.
  if (n == 0) return unexpected_end();
  data_left_ -= n;
  at_ += n;
  return n;
}

Result<std::optional<TarMember>> TarReader::next() {
  TarMember m;
  if (!TRY(next(m))) return std::optional<TarMember>{};
  return std::optional<TarMember>(std::move(m));
}

Result<bool> TarReader::next(TarMember& m) {
  if (ended_) return false;
  TRY(skip_rest());
  std::optional<std::string> long_name;
  std::optional<std::string> long_link;
  std::optional<std::uint64_t> pax_size;
  // Offset of the first header in the group, extension headers included, so that a reader started
  // there meets the long name or pax size again.
  std::optional<std::uint64_t> group_at;
  for (;;) {
    const std::uint64_t header_at = at_;
    if (!TRY(read_block(m.header))) {
      // A stream that ends without the closing zero blocks is accepted as complete.
      ended_ = true;
      return false;
    }
    // A block of zeros (the end) holds no checksum either: it is looked
    // for only in a block whose checksum fails.
    if (!checksum_holds(m.header)) {
      if (std::all_of(m.header.begin(), m.header.end(), [](std::uint8_t b) { return b == 0; })) {
        ended_ = true;
        return false;
      }
      return invalid_data("archive.tar_damaged");
    }
    auto size = tar_number(m.header.data() + 124, 12);
    if (!size) return invalid_data("archive.tar_damaged");
    m.type = m.header[156] == 0 ? '0' : static_cast<char>(m.header[156]);
    const bool extension = m.type == 'L' || m.type == 'K' || m.type == 'g' || m.type == 'x';
    if (!group_at) group_at = header_at;
    if (extension) {
      // Checked before the buffer is made, so a false size cannot ask for a huge allocation.
      if (*size > kTarExtensionLimit) return invalid_data("archive.tar_name_too_long");
      std::string data(static_cast<std::size_t>(*size), '\0');
      const std::size_t got = TRY(read_fully(stream_, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size())));
      if (got < data.size()) return unexpected_end();
      const std::uint64_t pad = (512 - *size % 512) % 512;
      TRY(skip_bytes(stream_, pad));
      at_ += *size + pad;
      if (m.type == 'L') {
        long_name = drop_one_nul(data);
      } else if (m.type == 'K') {
        long_link = drop_one_nul(data);
      } else if (m.type == 'x') {
        // A pax path replaces an earlier long name, but a header without one leaves that name
        // alone. The data of a 'g' header is read past and not used.
        std::optional<std::string> path;
        read_pax(data, path, pax_size, long_link);
        if (path) long_name = std::move(*path);
      }
      continue;
    }
    // The pax size wins because the header's field may be capped; the position of the next header
    // depends on it.
    m.size = pax_size.value_or(*size);
    const auto mtime = tar_number(m.header.data() + 136, 12);
    m.mtime = mtime.value_or(0);
    m.has_mtime = mtime.has_value();
    m.mode = static_cast<std::uint32_t>(tar_number(m.header.data() + 100, 8).value_or(0644) & 07777);
    if (long_link)
      m.link = std::move(*long_link);
    else
      assign_field_text(m.link, m.header.data() + 157, 100);
    if (long_name) {
      m.path = std::move(*long_name);
    } else {
      assign_field_text(m.path, m.header.data(), 100);
      // The prefix holds the front of a name split in two: "usr/share" and "doc/x" give
      // "usr/share/doc/x". It is not consulted when an extension header gave the whole name.
      if (std::memcmp(m.header.data() + 257, "ustar", 5) == 0) {
        std::string prefix = field_text(m.header.data() + 345, 155);
        if (!prefix.empty()) m.path = prefix + "/" + m.path;
      }
    }
    m.header_at = *group_at;
    m.data_at = at_;
    // Links and folders carry no data whatever their size field says.
    const bool has_data = m.type != '1' && m.type != '2' && m.type != '5' && m.type != '3' && m.type != '4' &&
                          m.type != '6';
    // With both at zero, the next header is looked for right after this one. Otherwise 1000 bytes
    // of data are followed by 24 of padding.
    data_left_ = has_data ? m.size : 0;
    padding_ = has_data ? (512 - m.size % 512) % 512 : 0;
    return true;
  }
}

}  // namespace quendral
