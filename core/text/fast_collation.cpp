#include "core/text/fast_collation.h"

#include <algorithm>

#include "core/base/utf8.h"

namespace quendral {
namespace {

// A character's collation elements in the common root collation, as
// ranks of their weights: primary ranks from 2 (0 for an element without
// one, an accent), secondary and tertiary ranks from 2, the common weight.
// Alternate handling is off (space and punctuation weigh like any
// character), digits are compared one by one, case is a tertiary
// difference. Names are ordered at the secondary level (case takes no
// part; their bytes break ties), so the tertiary ranks are kept only to
// describe the elements whole.
struct CollationElement {
  std::uint8_t primary;
  std::uint8_t secondary;
  std::uint8_t tertiary;
};
struct CollationElements {
  std::uint8_t count;
  CollationElement element[3];
};

#include "core/text/fast_collation_weights.inc"

constexpr char32_t kLatinFirst = 0xa0;
constexpr char32_t kLatinEnd = 0x180;
constexpr std::size_t kAsciiCount = 0x7f - 0x20;
static_assert(std::size(kElements) == kAsciiCount + (kLatinEnd - kLatinFirst), "one entry per character");

constexpr std::uint8_t kCommon = 2;
// The key byte that ends a level; it sorts below every weight.
constexpr char kLevelEnd = 0x01;

constexpr bool elements_well_formed() {
  for (const CollationElements& e : kElements) {
    if (e.count > 3) return false;
    for (std::size_t i = 0; i < e.count; ++i) {
      const CollationElement& x = e.element[i];
      if (x.secondary < kCommon || x.tertiary < kCommon) return false;
      if (x.primary == 1) return false;
    }
  }
  return true;
}
static_assert(elements_well_formed(), "weights are ranks from 2, every element has a secondary and a tertiary one");

// Each printable ASCII character is one element with a primary weight
// and the common secondary one; only its tertiary weight (case) varies.
constexpr bool ascii_is_simple() {
  for (std::size_t c = 0; c < kAsciiCount; ++c) {
    const CollationElements& e = kElements[c];
    if (e.count != 1 || e.element[0].primary == 0 || e.element[0].secondary != kCommon) return false;
  }
  return true;
}
static_assert(ascii_is_simple(), "printable ASCII has one element each, without accents");

constexpr CollationElements kNoElements{0, {}};

bool is_printable_ascii(unsigned char b) { return b >= 0x20 && b < 0x7f; }

const CollationElement& ascii_element(unsigned char b) { return kElements[b - 0x20].element[0]; }

// The elements of the character of `text` at `i`, which it steps past. A
// character the table lacks (outside every language's characters) has
// none.
const CollationElements& next_elements(std::string_view text, std::size_t& i) {
  const auto b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b >= 0x20 && b < 0x7f ? kElements[b - 0x20] : kNoElements;
  }
  const Utf8Sequence character = decode_utf8_at(text, i);
  i += character.length == 0 ? 1 : character.length;
  const char32_t c = character.code_point;
  return character.length != 0 && c >= kLatinFirst && c < kLatinEnd ? kElements[kAsciiCount + (c - kLatinFirst)]
                                                                      : kNoElements;
}

// The elements of a text one at a time.
class ElementReader {
 public:
  explicit ElementReader(std::string_view text, std::size_t from = 0) : text_(text), i_(from) {}

  // The next element, or nullptr at the end.
  const CollationElement* next() {
    while (k_ == current_->count) {
      if (i_ == text_.size()) return nullptr;
      current_ = &next_elements(text_, i_);
      k_ = 0;
    }
    return &current_->element[k_++];
  }

 private:
  std::string_view text_;
  std::size_t i_;
  const CollationElements* current_ = &kNoElements;
  std::size_t k_ = 0;
};

// Compares the weights `level` of the two texts' elements, skipping zero
// weights; a text that runs out first is the smaller. (Keys leave out
// trailing common secondary weights; names of equal primaries have as
// many of them, so the order is the same.)
template <class Level>
int compare_level(std::string_view a, std::string_view b, Level level, std::size_t from = 0) {
  ElementReader ra(a, from), rb(b, from);
  auto next = [&](ElementReader& r) -> std::uint8_t {
    while (const CollationElement* e = r.next())
      if (const std::uint8_t w = level(*e)) return w;
    return 0;
  };
  for (;;) {
    const std::uint8_t wa = next(ra), wb = next(rb);
    if (wa != wb) return wa < wb ? -1 : 1;
    if (wa == 0) return 0;
  }
}

int byte_order_sign(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

bool FastCollationCharacters::serves(char32_t c) const {
  if (c >= 0x20 && c < 0x7f) return true;
  if (c < kLatinFirst || c >= kLatinEnd) return false;
  const std::size_t bit = c - kLatinFirst;
  return (latin_[bit / 64] >> (bit % 64)) & 1u;
}

bool FastCollationCharacters::covers(std::string_view text) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x7f) continue;
    // Only two-byte sequences reach U+017F.
    const Utf8Sequence character = decode_utf8_at(text, i);
    if (character.length != 2 || !serves(character.code_point)) return false;
    ++i;
  }
  return true;
}

std::optional<FastCollationCharacters> fast_collation_characters(std::string_view code) {
  // Every UI language's collator was checked on the names of every
  // character here, alone, with ASCII and with each other. Languages left
  // out order even ASCII otherwise: Danish (upper case first, "aa"),
  // Norwegian ("aa"), Estonian ("z" after "s"), Latvian and Lithuanian
  // ("y"), Czech ("ch"). The served ones leave out the letters they order
  // as their own, each with its case pair.
  struct Served {
    std::string_view code;
    std::string_view left_out;  // UTF-8
  };
  static constexpr Served kServed[] = {
      // Å, Ä and Ö after Z, Æ and Ø with them, Ü with Y; Ŋ and Ŧ as
      // variants of N and T.
      {"fi", "ÅåÄäÆæÖöØøÜüŊŋŦŧ"},
      // Å, Ä and Ö after Z, Æ, Ę, Ø, Ő, Œ and Ô with them, Ü and Ű
      // with Y, Þ as TH.
      {"sv", "ÅåÄäÆæÖöØøÔôŐőŒœÜüŰűĘęÞþ"},
      {"ca", ""},
      {"de", ""},
      {"de-AT", ""},
      {"de-CH", ""},
      {"en-GB", ""},
      {"eu", ""},
      {"fr", ""},
      {"it", ""},
      {"nl", ""},
      // Ą, Ć, Ę, Ł, Ń, Ó, Ś, Ź and Ż each after its base letter.
      {"pl", "ĄąĆćĘęŁłŃńÓóŚśŹźŻż"},
      {"uk", ""},
      // Greek letters first: the micro sign is a Greek mu.
      {"el", "µ"},
      {"he", ""},
      {"fa", ""},
      {"hy", ""},
      {"ka", ""},
      {"en-CA", ""},
      // Ñ after N.
      {"es-AR", "Ññ"},
      {"en-AU", ""},
      {"en-NZ", ""},
      {"ja", ""},
      {"ko", ""},
  };
  // The middle dot makes "l·" one letter in the root collation already.
  constexpr std::string_view kLeftOutEverywhere = "·";

  const auto served = std::find_if(std::begin(kServed), std::end(kServed), [&](const Served& s) { return s.code == code; });
  if (served == std::end(kServed)) return std::nullopt;
  FastCollationCharacters characters;
  auto set = [&](char32_t c, bool on) {
    const std::size_t bit = c - kLatinFirst;
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    characters.latin_[bit / 64] = on ? characters.latin_[bit / 64] | mask : characters.latin_[bit / 64] & ~mask;
  };
  for (char32_t c = kLatinFirst; c < kLatinEnd; ++c) set(c, kElements[kAsciiCount + (c - kLatinFirst)].count != 0);
  for (std::string_view left_out : {kLeftOutEverywhere, served->left_out}) {
    // Two-byte UTF-8 sequences only, U+00A0 to U+017F.
    for (std::size_t i = 0; i < left_out.size();) {
      const Utf8Sequence character = decode_utf8_at(left_out, i);
      if (character.length == 2 && character.code_point >= kLatinFirst) set(character.code_point, false);
      i += character.length == 0 ? 1 : character.length;
    }
  }
  return characters;
}

std::size_t append_fast_collation_key(std::string_view text, std::string& out) {
  const std::size_t at = out.size();
  // Elements are counted to find the last secondary weight above common;
  // every element has one.
  std::size_t count = 0, secondaries = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (is_printable_ascii(b)) {
      out.push_back(static_cast<char>(ascii_element(b).primary));
      ++count;
      ++i;
      continue;
    }
    const CollationElements& es = next_elements(text, i);
    for (std::size_t k = 0; k < es.count; ++k) {
      const CollationElement& e = es.element[k];
      if (e.primary != 0) out.push_back(static_cast<char>(e.primary));
      ++count;
      if (e.secondary != kCommon) secondaries = count;
    }
  }
  if (secondaries != 0) {
    out.push_back(kLevelEnd);
    for (std::size_t i = 0, n = secondaries; n > 0 && i < text.size();) {
      const CollationElements& es = next_elements(text, i);
      for (std::size_t k = 0; k < es.count && n > 0; ++k, --n)
        out.push_back(static_cast<char>(es.element[k].secondary));
    }
  }
  // Names equal at both levels are ordered by their bytes.
  out.push_back('\0');
  out.append(text);
  return out.size() - at;
}

int fast_collation_compare(std::string_view a, std::string_view b) {
  // Primary weights, quickly over a common run of ASCII: most names differ
  // there.
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t i = 0;
  bool ascii = true;
  for (; i < common; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (!is_printable_ascii(ca) || !is_printable_ascii(cb)) {
      ascii = false;
      break;
    }
    const std::uint8_t pa = ascii_element(ca).primary, pb = ascii_element(cb).primary;
    if (pa != pb) return pa < pb ? -1 : 1;
  }
  if (ascii && i == common) {
    // One text is a start of the other: the rest of the longer, if ASCII,
    // has primary weights.
    const std::string_view rest = a.size() > common ? a.substr(common) : b.substr(common);
    if (std::all_of(rest.begin(), rest.end(), [](char c) { return is_printable_ascii(static_cast<unsigned char>(c)); })) {
      if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
      // The same ASCII letters but for case: the bytes decide.
      return byte_order_sign(a, b);
    }
  }
  // Everything before `i` is ASCII and equal at the primary level.
  if (int c = compare_level(a, b, [](const CollationElement& e) { return e.primary; }, i)) return c;
  if (int c = compare_level(a, b, [](const CollationElement& e) { return e.secondary; })) return c;
  return byte_order_sign(a, b);
}

}  // namespace quendral
