/*
 * Decodes whole buffers in memory, each function on its own and with its state in local variables.
 * Broken input gives none rather than the bytes decoded so far; LZW data that merely stops without
 * an end code is accepted as finished.
 */
#include "core/pdf/filter_decoders.h"

#include <cstdlib>
#include <vector>

#include "core/pdf/pdf_lexer.h"

namespace quendral::pdf {

std::optional<std::string> lzw_decode(std::string_view data, bool early_change) {
  constexpr int kClear = 256;
  constexpr int kEnd = 257;
  // Each code is a prefix code and a last byte; codes below 256 are bytes.
  struct Code {
    // -1 ends the chain, which emit follows from a string's last byte back to its first.
    int prefix;
    unsigned char last;
    // Kept in each entry so that a new entry finds its last byte without walking a chain.
    unsigned char first;
    std::uint32_t length;
  };
  std::vector<Code> table;
  table.reserve(4096);
  auto reset = [&] {
    table.clear();
    for (int i = 0; i < 256; ++i)
      table.push_back(Code{-1, static_cast<unsigned char>(i), static_cast<unsigned char>(i), 1});
    // The two empty entries hold places 256 and 257, so the first string added gets code 258 and
    // the table size is the next free code.
    table.push_back(Code{-1, 0, 0, 0});  // clear
    table.push_back(Code{-1, 0, 0, 0});  // end
  };
  reset();
  std::string out;
  std::uint32_t bits = 0;
  int bit_count = 0;
  std::size_t pos = 0;
  int width = 9;
  int previous = -1;
  std::string scratch;
  auto emit = [&](int code) {
    scratch.resize(table[code].length);
    for (int c = code, i = static_cast<int>(table[code].length) - 1; c >= 0 && i >= 0; c = table[c].prefix, --i)
      scratch[static_cast<std::size_t>(i)] = static_cast<char>(table[c].last);
    out += scratch;
  };
  for (;;) {
    while (bit_count < width && pos < data.size()) {
      bits = (bits << 8) | static_cast<unsigned char>(data[pos++]);
      bit_count += 8;
    }
    if (bit_count < width) break;  // the data ended without an end code
    // With 16 bits pending and a width of 9, the shift is 7: the upper 9 bits form the code and 7
    // remain for the next one.
    const int code = static_cast<int>((bits >> (bit_count - width)) & ((1u << width) - 1));
    bit_count -= width;
    if (code == kClear) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    if (code == kEnd) break;
    const int next = static_cast<int>(table.size());
    // After a clear there is no earlier string to extend, so the first code must be a plain byte
    // and adds no entry.
    if (previous < 0) {
      if (code >= 256) return std::nullopt;
      emit(code);
    } else if (code < next) {
      emit(code);
      // At 4,096 entries the table stops growing and keeps its strings until a clear code.
      if (next < 4096) table.push_back(Code{previous, table[code].first, table[previous].first, table[previous].length + 1});
    } else if (code == next && next < 4096) {
      // The code names the entry about to be made, which is the previous string plus its own first
      // byte. Codes 97 and 258 after a clear thus give "a", then "aa". The entry has to be added
      // before emit reads it.
      table.push_back(Code{previous, table[previous].first, table[previous].first, table[previous].length + 1});
      emit(code);
    } else {
      return std::nullopt;
    }
    previous = code;
    // With early change the width grows one entry sooner: 511 entries count as 512 and give 10
    // bits, where otherwise 512 entries are needed.
    const int size = static_cast<int>(table.size()) + (early_change ? 1 : 0);
    width = size >= 2048 ? 12 : size >= 1024 ? 11 : size >= 512 ? 10 : 9;
  }
  return out;
}

std::optional<std::string> ascii85_decode(std::string_view data) {
  std::string out;
  std::uint64_t group = 0;
  int count = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (is_pdf_space(c)) continue;
    if (c == '~') break;  // "~>" ends the data
    // Inside a group "z" falls through to the range check, which refuses it.
    if (c == 'z' && count == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') return std::nullopt;
    group = group * 85 + (c - '!');
    if (++count == 5) {
      // Five base-85 digits reach beyond 32 bits, so a group may be well formed and still too
      // large.
      if (group > 0xFFFFFFFFu) return std::nullopt;
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((group >> shift) & 0xFF);
      group = 0;
      count = 0;
    }
  }
  if (count == 1) return std::nullopt;
  if (count > 1) {
    // Padding with the highest digit makes up for the digits cut off. "5l" has the digits 20 and
    // 75 and gives the byte 65; padded with zeros it would give 64.
    for (int k = count; k < 5; ++k) group = group * 85 + 84;
    if (group > 0xFFFFFFFFu) return std::nullopt;
    for (int k = 0; k < count - 1; ++k) out += static_cast<char>((group >> (24 - 8 * k)) & 0xFF);
  }
  return out;
}

std::optional<std::string> png_unpredict(std::string_view data, std::size_t row_bytes, std::size_t pixel_bytes) {
  const std::size_t stride = row_bytes + 1;
  if (row_bytes == 0 || data.size() % stride != 0) return std::nullopt;
  std::string out;
  out.reserve(data.size() / stride * row_bytes);
  std::vector<unsigned char> prior(row_bytes, 0);
  std::vector<unsigned char> row(row_bytes, 0);
  for (std::size_t at = 0; at < data.size(); at += stride) {
    const auto type = static_cast<unsigned char>(data[at]);
    if (type > 4) return std::nullopt;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const unsigned x = static_cast<unsigned char>(data[at + 1 + i]);
      // Left, above and above left, all from rebuilt bytes; neighbours outside the row count as 0,
      // as does the whole row above the first.
      const unsigned a = i >= pixel_bytes ? row[i - pixel_bytes] : 0;
      const unsigned b = prior[i];
      const unsigned c = i >= pixel_bytes ? prior[i - pixel_bytes] : 0;
      unsigned v = x;
      switch (type) {
        case 1: v = x + a; break;
        case 2: v = x + b; break;
        case 3: v = x + (a + b) / 2; break;
        case 4: {
          const int p = static_cast<int>(a + b) - static_cast<int>(c);
          const int pa = std::abs(p - static_cast<int>(a));
          const int pb = std::abs(p - static_cast<int>(b));
          const int pc = std::abs(p - static_cast<int>(c));
          // The neighbour nearest to a + b - c wins, ties going to a, then b. For 10, 20 and 15
          // the estimate is 15, so c is added.
          v = x + ((pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c));
          break;
        }
        default: break;
      }
      row[i] = static_cast<unsigned char>(v & 0xFF);
    }
    out.append(reinterpret_cast<const char*>(row.data()), row_bytes);
    // The finished row becomes the one above; the old buffer is reused and overwritten.
    prior.swap(row);
  }
  return out;
}

}  // namespace quendral::pdf
