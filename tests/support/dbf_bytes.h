#pragma once
// dBASE tables made byte by byte for the tests of their readers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quendral::testing_dbf {

struct FieldSpec {
  std::string name;
  char type;
  unsigned length;  // for dBASE III "C" fields above 255: the two bytes
  unsigned decimals = 0;
};

inline std::string le_bytes(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// A table: the 32-byte header (48-byte descriptors from offset 68 at level
// 7), the descriptors, 0x0D, then the records as given (deletion flag
// included).
inline std::string dbf_bytes(std::uint8_t version, const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                      std::uint8_t driver = 0, unsigned month = 3, unsigned day = 7, long record_length = -1) {
  const bool level7 = (version & 7) == 4;
  const std::size_t start = level7 ? 68 : 32;
  const std::size_t size = level7 ? 48 : 32;
  std::size_t length = 1;
  for (const FieldSpec& f : fields) length += f.type == 'C' && !level7 ? f.length : f.length & 0xFF;
  const std::size_t header = start + size * fields.size() + 1;
  std::string out(32, '\0');
  out[0] = static_cast<char>(version);
  out[1] = static_cast<char>(124);
  out[2] = static_cast<char>(month);
  out[3] = static_cast<char>(day);
  out.replace(4, 4, le_bytes(records.size(), 4));
  out.replace(8, 2, le_bytes(header, 2));
  out.replace(10, 2, le_bytes(record_length < 0 ? length : static_cast<std::size_t>(record_length), 2));
  out[29] = static_cast<char>(driver);
  if (level7) out += std::string(36, '\0');
  for (const FieldSpec& f : fields) {
    std::string d(size, '\0');
    d.replace(0, f.name.size(), f.name);
    d[level7 ? 32 : 11] = f.type;
    d[level7 ? 33 : 16] = static_cast<char>(f.length & 0xFF);
    d[level7 ? 34 : 17] = static_cast<char>(f.type == 'C' && !level7 ? f.length >> 8 : f.decimals);
    out += d;
  }
  out += '\x0D';
  for (const std::string& r : records) out += r;
  return out;
}

}  // namespace quendral::testing_dbf
