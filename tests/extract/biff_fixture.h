#pragma once
// Legacy workbook streams written by the tests: BIFF8 (or BIFF5) records,
// the globals with their sheet list, then each sheet from BOF to EOF, and
// the default-password RC4 encryption done the plain way (a whole key
// stream per 1,024-byte block).

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/extract/document_crypto.h"
#include "core/extract/rc4.h"

namespace quendral::testing {

inline std::string u8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string u16(unsigned v) { return u8(v) + u8(v >> 8); }
inline std::string u32(std::uint32_t v) { return u16(v & 0xFFFF) + u16(v >> 16); }
inline std::string f64(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return u32(static_cast<std::uint32_t>(bits)) + u32(static_cast<std::uint32_t>(bits >> 32));
}
inline std::string rec(unsigned type, const std::string& data) { return u16(type) + u16(static_cast<unsigned>(data.size())) + data; }

// Characters of a BIFF8 string: flags 0 and one byte each for Latin-1
// text given as bytes; `wide` gives flags 1 and UTF-16LE (ASCII input).
inline std::string chars8(const std::string& text, bool wide = false) {
  if (!wide) return u8(0) + text;
  std::string out = u8(1);
  for (char c : text) out += u16(static_cast<unsigned char>(c));
  return out;
}

// Cell records (row, column, format record index).
inline std::string number_cell(unsigned row, unsigned col, double v, unsigned xf = 0) {
  return rec(0x0203, u16(row) + u16(col) + u16(xf) + f64(v));
}
inline std::string rk_int(std::int32_t v) { return u32((static_cast<std::uint32_t>(v) << 2) | 2); }
inline std::string rk_cell(unsigned row, unsigned col, std::int32_t v, unsigned xf = 0) {
  return rec(0x027E, u16(row) + u16(col) + u16(xf) + rk_int(v));
}
inline std::string label_sst(unsigned row, unsigned col, std::uint32_t index) {
  return rec(0x00FD, u16(row) + u16(col) + u16(0) + u32(index));
}
inline std::string label_cell(unsigned row, unsigned col, const std::string& text) {
  return rec(0x0204, u16(row) + u16(col) + u16(0) + u16(static_cast<unsigned>(text.size())) + chars8(text));
}
inline std::string bool_cell(unsigned row, unsigned col, bool v) {
  return rec(0x0205, u16(row) + u16(col) + u16(0) + u8(v ? 1 : 0) + u8(0));
}
inline std::string error_cell(unsigned row, unsigned col) {
  return rec(0x0205, u16(row) + u16(col) + u16(0) + u8(7) + u8(1));
}
// A formula whose result is a string, followed by its STRING record.
inline std::string string_formula(unsigned row, unsigned col, const std::string& result) {
  return rec(0x0006, u16(row) + u16(col) + u16(0) + u8(0) + u8(0) + u8(0) + u8(0) + u8(0) + u8(0) + u16(0xFFFF) +
                         u16(0) + u32(0) + u16(0)) +
         rec(0x0207, u16(static_cast<unsigned>(result.size())) + chars8(result));
}
inline std::string error_formula(unsigned row, unsigned col) {
  return rec(0x0006, u16(row) + u16(col) + u16(0) + u8(2) + u8(0) + u8(7) + u8(0) + u8(0) + u8(0) + u16(0xFFFF) +
                         u16(0) + u32(0) + u16(0));
}

struct XlsSheet {
  std::string name;
  std::string cells;     // the records between the sheet's BOF and EOF
  unsigned type = 0;     // 0 worksheet, 2 chart
  bool bad_position = false;  // its BOUNDSHEET points past the stream
};

struct XlsBook {
  bool biff5 = false;
  bool date1904 = false;
  std::vector<XlsSheet> sheets;
  std::string globals;                // records after the BOF (formats, XF, SST...)
  std::optional<std::string> filepass;  // FILEPASS data, placed right after the BOF

  std::string boundsheet(std::uint32_t position, const XlsSheet& s) const {
    std::string d = u32(position) + u8(0) + u8(s.type) + u8(static_cast<unsigned>(s.name.size()));
    d += biff5 ? s.name : chars8(s.name);
    return rec(0x0085, d);
  }

  std::string stream() const {
    const unsigned version = biff5 ? 0x0500 : 0x0600;
    std::string head = rec(0x0809, u16(version) + u16(0x0005) + u16(0) + u16(0) + (biff5 ? "" : u32(0) + u32(0)));
    if (filepass) head += rec(0x002F, *filepass);
    head += rec(0x0022, u16(date1904 ? 1 : 0));
    std::size_t sheet_list = 0;
    for (const XlsSheet& s : sheets) sheet_list += boundsheet(0, s).size();
    const std::string tail = globals + rec(0x000A, "");
    std::uint32_t at = static_cast<std::uint32_t>(head.size() + sheet_list + tail.size());
    std::string list;
    std::string bodies;
    for (const XlsSheet& s : sheets) {
      list += boundsheet(s.bad_position ? 0x7FFFFFFF : at, s);
      const std::string body =
          rec(0x0809, u16(version) + u16(s.type == 2 ? 0x0020 : 0x0010) + u16(0) + u16(0) + (biff5 ? "" : u32(0) + u32(0))) +
          s.cells + rec(0x000A, "");
      bodies += body;
      at += static_cast<std::uint32_t>(body.size());
    }
    return head + list + tail + bodies;
  }
};

// The shared-string table split over an SST and CONTINUE records: `cut`
// bytes of string data go to the SST record; when the cut falls in a
// string's characters, the CONTINUE starts with that string's flags byte.
inline std::string sst_records(const std::vector<std::string>& strings, std::size_t cut) {
  std::string data = u32(static_cast<std::uint32_t>(strings.size())) + u32(static_cast<std::uint32_t>(strings.size()));
  std::size_t cut_at = std::string::npos;
  for (const std::string& s : strings) {
    data += u16(static_cast<unsigned>(s.size())) + u8(0);
    const std::size_t chars = data.size();
    data += s;
    if (cut_at == std::string::npos && data.size() - 8 > cut) cut_at = std::max(chars, 8 + cut);
  }
  if (cut_at == std::string::npos) return rec(0x00FC, data);
  return rec(0x00FC, data.substr(0, cut_at)) + rec(0x003C, u8(0) + data.substr(cut_at));
}

// The key hash H1 of the default password for `salt`, the plain way.
inline std::string default_password_hash(const std::string& salt) {
  std::string password;
  for (char c : std::string("VelvetSweatshop")) password += std::string(1, c) + std::string(1, '\0');
  const std::string h0 = *crypto_digest(DigestKind::Md5, password);
  std::string buffer;
  for (int i = 0; i < 16; ++i) buffer += h0.substr(0, 5) + salt;
  return *crypto_digest(DigestKind::Md5, buffer);
}

inline std::string block_key_stream(const std::string& h1, std::uint32_t block) {
  const std::string key = *crypto_digest(DigestKind::Md5, h1.substr(0, 5) + u32(block));
  return rc4(key, std::string(1024, '\0'));
}

// FILEPASS data for RC4 under the default password (or under another
// password's hash, to make a workbook with a password of its own).
inline std::string rc4_filepass(const std::string& salt, const std::string& h1) {
  const std::string verifier = "0123456789abcdef";
  const std::string hash = *crypto_digest(DigestKind::Md5, verifier);
  const std::string stream = block_key_stream(h1, 0);
  std::string encrypted = verifier + hash;
  for (std::size_t i = 0; i < 32; ++i) encrypted[i] = static_cast<char>(encrypted[i] ^ stream[i]);
  return u16(1) + u16(1) + u16(1) + salt + encrypted;
}

// Encrypts a workbook stream as Excel does: record headers, BOF, FILEPASS
// (and the other records kept in clear) and BOUNDSHEET positions stay as
// they are; the key stream runs over every byte of the stream.
inline std::string encrypt_stream(const std::string& plain, const std::string& h1) {
  std::string out = plain;
  std::vector<bool> clear(plain.size(), false);
  std::size_t at = 0;
  while (at + 4 <= plain.size()) {
    const unsigned type = static_cast<unsigned char>(plain[at]) | (static_cast<unsigned char>(plain[at + 1]) << 8);
    const unsigned size = static_cast<unsigned char>(plain[at + 2]) | (static_cast<unsigned char>(plain[at + 3]) << 8);
    for (std::size_t k = 0; k < 4; ++k) clear[at + k] = true;
    std::size_t keep = 0;
    if (type == 0x0809 || type == 0x002F || type == 0x00E1 || type == 0x0138 || type == 0x0194 || type == 0x0195 ||
        type == 0x0196)
      keep = size;
    else if (type == 0x0085)
      keep = 4;
    for (std::size_t k = 0; k < keep; ++k) clear[at + 4 + k] = true;
    at += 4 + size;
  }
  for (std::size_t block = 0; block * 1024 < plain.size(); ++block) {
    const std::string stream = block_key_stream(h1, static_cast<std::uint32_t>(block));
    for (std::size_t k = 0; k < 1024 && block * 1024 + k < plain.size(); ++k)
      if (!clear[block * 1024 + k]) out[block * 1024 + k] = static_cast<char>(out[block * 1024 + k] ^ stream[k]);
  }
  return out;
}

}  // namespace quendral::testing
