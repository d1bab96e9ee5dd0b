/*
 * Reads CMap text leniently and writes it back in a fixed form. CMapTokenizer cuts the text into
 * hexadecimal strings, array starts and words; Reader pulls these one at a time, and the latest
 * word decides whether hexadecimal strings are taken as pairs, as ranges or ignored. Ranges stay
 * compact where one unit plus an offset describes them and are otherwise expanded into single
 * entries. The ranges are trimmed last, since their allowance depends on how many single entries
 * were collected.
 */
#include "core/pdf/to_unicode_map.h"

#include <algorithm>
#include <optional>

#include "core/base/hex_digit.h"

namespace quendral::pdf {
namespace {

constexpr std::size_t kMaxChars = 65536;
// How many codes ranges may be expanded to over the whole map, not per range.
constexpr std::uint64_t kExpansionBudget = 65536;

struct CMapToken {
  enum Kind { Hex, ArrayStart, Word, End } kind = End;
  std::string bytes;  // Hex: the bytes; Word: the letters and digits
};

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Drops whatever the reader has no use for: comments, literal strings, numbers, `<<`, and also
// `]`, so an array has no end token of its own and runs until a token that is not hexadecimal.
class CMapTokenizer {
 public:
  explicit CMapTokenizer(std::string_view text) : s_(text) {}

  CMapToken next() {
    while (p_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[p_]);
      if (c == '%') {
        while (p_ < s_.size() && s_[p_] != '\n' && s_[p_] != '\r') ++p_;
        if (p_ < s_.size()) ++p_;
      } else if (c == '(') {
        const std::size_t close = s_.find(')', p_ + 1);
        p_ = close == std::string_view::npos ? s_.size() : close + 1;
      } else if (c == '<' && p_ + 1 < s_.size() && s_[p_ + 1] == '<') {
        p_ += 2;
      } else if (c == '<') {
        return hex();
      } else if (c == '[') {
        ++p_;
        return CMapToken{CMapToken::ArrayStart, {}};
      } else if (is_letter(c)) {
        const std::size_t start = p_;
        while (p_ < s_.size() && (is_letter(static_cast<unsigned char>(s_[p_])) || is_digit(static_cast<unsigned char>(s_[p_]))))
          ++p_;
        return CMapToken{CMapToken::Word, std::string(s_.substr(start, p_ - start))};
      } else {
        ++p_;
      }
    }
    return CMapToken{};
  }

 private:
  CMapToken hex() {
    ++p_;
    std::string digits;
    while (p_ < s_.size() && s_[p_] != '>') {
      if (hex_digit_value(s_[p_]) >= 0) digits += s_[p_];
      ++p_;
    }
    if (p_ < s_.size()) ++p_;
    // A missing last digit counts as 0, so <4> is the byte 0x40.
    if (digits.size() % 2 != 0) digits += '0';
    CMapToken t{CMapToken::Hex, {}};
    for (std::size_t i = 0; i < digits.size(); i += 2)
      t.bytes += static_cast<char>(hex_digit_value(digits[i]) * 16 +
                                   hex_digit_value(digits[i + 1]));
    return t;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

// Folds up to four bytes, highest first, so <41> and <0041> both give 65; an empty or longer
// string names no code.
std::optional<std::uint32_t> code_of(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > 4) return std::nullopt;
  std::uint32_t code = 0;
  for (const char b : bytes) code = code << 8 | static_cast<unsigned char>(b);
  return code;
}

// A last odd byte is dropped, so <41> yields no unit at all.
std::u16string utf16_units(const std::string& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
  return units;
}

// True when each high surrogate is followed at once by a low one and no low one stands alone;
// empty text passes.
bool valid_utf16(const std::u16string& units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : tokens_(text) {}

  ToUnicodeEntries run() {
    enum { Normal, Chars, Ranges } state = Normal;
    for (CMapToken t = take(); t.kind != CMapToken::End; t = take()) {
      if (t.kind == CMapToken::Word) {
        state = t.bytes == "beginbfchar" ? Chars : t.bytes == "beginbfrange" ? Ranges : Normal;
        continue;
      }
      if (t.kind != CMapToken::Hex) continue;
      if (state == Chars) {
        CMapToken dest = take();
        if (dest.kind != CMapToken::Hex) {
          // The token goes back so that a word here still changes the state in the next round.
          put_back(std::move(dest));
          continue;
        }
        if (auto code = code_of(t.bytes)) add_char(*code, utf16_units(dest.bytes));
      } else if (state == Ranges) {
        CMapToken high = take();
        if (high.kind != CMapToken::Hex) {
          put_back(std::move(high));
          continue;
        }
        range(t, high);
      }
    }
    finish_ranges();
    return std::move(out_);
  }

 private:
  CMapToken take() {
    if (pending_) {
      CMapToken t = std::move(*pending_);
      pending_.reset();
      return t;
    }
    return tokens_.next();
  }
  // One slot is enough, because a token is put back only after take() has emptied it.
  void put_back(CMapToken t) { pending_ = std::move(t); }

  // Drops empty or ill-formed text and whatever comes after the limit; a repeated code is kept as
  // a further entry.
  void add_char(std::uint32_t code, const std::u16string& units) {
    if (units.empty() || !valid_utf16(units) || out_.chars.size() >= kMaxChars) return;
    out_.chars.emplace_back(code, units);
  }

  void range(const CMapToken& low_token, const CMapToken& high_token) {
    const std::optional<std::uint32_t> lo = code_of(low_token.bytes);
    const std::optional<std::uint32_t> hi = code_of(high_token.bytes);
    CMapToken third = take();
    if (third.kind == CMapToken::End) return;
    if (third.kind == CMapToken::Word) return;  // consumed; the section goes on
    if (!lo || !hi) {
      if (third.kind == CMapToken::ArrayStart) skip_array();
      return;
    }
    // At most 65,536 codes are considered per range: <00000000> <FFFFFFFF> ends at 65,535. The
    // 64-bit sum cannot wrap for a high `*lo`.
    const std::uint64_t end = std::min<std::uint64_t>(*hi, std::min<std::uint64_t>(std::uint64_t{*lo} + 65535, 0xFFFFFFFF));
    if (third.kind == CMapToken::ArrayStart) {
      if (*hi < *lo) return;
      std::uint64_t code = *lo;
      CMapToken t = take();
      for (; t.kind == CMapToken::Hex; t = take()) {
        if (code <= end) add_char(static_cast<std::uint32_t>(code), utf16_units(t.bytes));
        ++code;
      }
      // The token that ended the array is read again.
      if (t.kind != CMapToken::End) put_back(std::move(t));
      return;
    }
    const std::u16string units = utf16_units(third.bytes);
    if (*hi < *lo) return;
    // One unit that stays within 16 bits up to the last code: <20> <7E> <0020> reaches 94 + 32 =
    // 126 and is stored as a single range.
    if (units.size() == 1 && end - *lo + units[0] <= 65535) {
      out_.ranges.push_back(ToUnicodeRange{*lo, static_cast<std::uint32_t>(end), units[0]});
      return;
    }
    // With nothing left and `*lo` 0, the subtraction below would wrap around and lift the cap.
    if (expansion_budget_ == 0) return;
    const std::uint64_t last = std::min<std::uint64_t>(end, *lo + expansion_budget_ - 1);
    for (std::uint64_t code = *lo; code <= last; ++code) {
      if (units.empty()) break;
      std::u16string copy = units;
      // The offset goes into the last unit: <01> <03> <00660069> gives "fi", "fj" and "fk".
      copy.back() = static_cast<char16_t>(copy.back() + static_cast<char16_t>(code - *lo));
      add_char(static_cast<std::uint32_t>(code), copy);
    }
    expansion_budget_ -= std::min(expansion_budget_, last - *lo + 1);
  }

  // Takes the array's elements; the token that ends it is read again.
  void skip_array() {
    CMapToken t = take();
    while (t.kind == CMapToken::Hex) t = take();
    if (t.kind != CMapToken::End) put_back(std::move(t));
  }

  // Keeps ranges in order while they fit beside the single entries. With 65,000 of those, 536
  // remain: a range of 500 codes leaves 36, then one of 100 is dropped, sets the budget to 0 and
  // so drops all later ones too.
  void finish_ranges() {
    std::int64_t budget = static_cast<std::int64_t>(kMaxChars) - static_cast<std::int64_t>(out_.chars.size());
    if (budget < 0) budget = 0;
    std::vector<ToUnicodeRange> kept;
    for (const ToUnicodeRange& r : out_.ranges) {
      const std::int64_t size = static_cast<std::int64_t>(r.high) - r.low + 1;
      if (size < budget) kept.push_back(r);
      budget = std::max<std::int64_t>(0, budget - size);
    }
    out_.ranges = std::move(kept);
  }

  CMapTokenizer tokens_;
  std::optional<CMapToken> pending_;
  std::uint64_t expansion_budget_ = kExpansionBudget;
  ToUnicodeEntries out_;
};

void hex(std::string& out, std::uint32_t value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = digits - 1; i >= 0; --i) out += kHex[(value >> (4 * i)) & 0xF];
}

}  // namespace

ToUnicodeEntries read_to_unicode(std::string_view cmap) { return Reader(cmap).run(); }

// Both sections are written even when empty. Eight digits are four bytes, the longest code that
// code_of() accepts, so the result can be read again.
std::string write_to_unicode(const ToUnicodeEntries& entries) {
  std::string out = std::to_string(entries.chars.size()) + " beginbfchar\n";
  for (const auto& [code, units] : entries.chars) {
    out += '<';
    hex(out, code, 8);
    out += "> <";
    for (const char16_t u : units) hex(out, u, 4);
    out += ">\n";
  }
  out += "endbfchar\n" + std::to_string(entries.ranges.size()) + " beginbfrange\n";
  for (const ToUnicodeRange& r : entries.ranges) {
    out += '<';
    hex(out, r.low, 8);
    out += "> <";
    hex(out, r.high, 8);
    out += "> <";
    hex(out, r.unit, 4);
    out += ">\n";
  }
  out += "endbfrange\n";
  return out;
}

}  // namespace quendral::pdf
