#include "core/fs/ascii_collation.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace quendral {
namespace {

// The printable ASCII characters in the primary order of the common root
// collation: punctuation, symbols, digits, letters. Alternate handling is
// off (space and punctuation weigh like any character) and digits are
// compared one by one. Upper case letters share the weight of their lower
// case letter and differ only at the case level.
constexpr std::string_view kPrimaryOrder =
    " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789abcdefghijklmnopqrstuvwxyz";

// The key byte that ends the primary weights when case weights follow; it
// sorts below every primary weight.
constexpr char kCaseLevel = 0x01;
constexpr char kNoCase = 0x01;
constexpr char kUpperCase = 0x02;

struct Weight {
  std::uint8_t primary = 0;  // from 2 up
  bool upper = false;
};

constexpr std::array<Weight, 256> make_weights() {
  std::array<Weight, 256> table{};
  for (std::size_t i = 0; i < kPrimaryOrder.size(); ++i) {
    const auto c = static_cast<unsigned char>(kPrimaryOrder[i]);
    table[c] = {static_cast<std::uint8_t>(i + 2), false};
    if (c >= 'a' && c <= 'z') table[c - 'a' + 'A'] = {static_cast<std::uint8_t>(i + 2), true};
  }
  return table;
}

constexpr std::array<Weight, 256> kWeights = make_weights();

constexpr bool every_printable_weighed() {
  for (int c = 0x20; c < 0x7f; ++c)
    if (kWeights[static_cast<std::size_t>(c)].primary == 0) return false;
  return kPrimaryOrder.size() == 95 - 26;
}
static_assert(every_printable_weighed(), "every printable ASCII character has a primary weight, once");

const Weight& weight(char c) { return kWeights[static_cast<unsigned char>(c)]; }

}  // namespace

bool is_printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
}

bool ascii_collation_serves(std::string_view code) {
  // Checked against the collator of every UI language. Left out: Danish
  // (upper case first, "aa"), Norwegian ("aa"), Estonian ("z" after "s"),
  // Latvian and Lithuanian ("y"), Czech ("ch").
  static constexpr std::string_view kServed[] = {
      "fi", "sv", "ca",    "de",    "de-AT", "de-CH", "en-GB", "eu", "fr", "it", "nl",
      "pl", "uk", "el",    "he",    "fa",    "hy",    "ka",    "en-CA", "es-AR", "en-AU", "en-NZ",
      "ja", "ko"};
  return std::find(std::begin(kServed), std::end(kServed), code) != std::end(kServed);
}

std::size_t append_ascii_collation_key(std::string_view text, std::string& out) {
  const std::size_t at = out.size();
  std::size_t last_upper = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const Weight& w = weight(text[i]);
    out.push_back(static_cast<char>(w.primary));
    if (w.upper) last_upper = i;
  }
  // Case weights only when some letter is upper case, and only up to the
  // last one: trailing lower case weights are the smallest and add nothing
  // to the order.
  if (last_upper != text.size()) {
    out.push_back(kCaseLevel);
    for (std::size_t i = 0; i <= last_upper; ++i) out.push_back(weight(text[i]).upper ? kUpperCase : kNoCase);
  }
  return out.size() - at;
}

int ascii_collation_compare(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const int pa = weight(a[i]).primary, pb = weight(b[i]).primary;
    if (pa != pb) return pa < pb ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < common; ++i) {
    const bool ua = weight(a[i]).upper, ub = weight(b[i]).upper;
    if (ua != ub) return ua ? 1 : -1;
  }
  return 0;
}

}  // namespace quendral
