/*
 * Turns the text of an XPM or XBM picture into RGBA pixels. For XPM, the quoted strings are
 * collected first; the first gives the sizes, the next ones fill a table from pixel key to colour,
 * and the rest are painted as rows through that table. For XBM, the defines give the size and the
 * hex values after the first brace become a run of bytes whose bits are painted. Both check the
 * size before they make the picture, and missing rows or bits after that leave the background
 * showing. The XPM strings, words and table keys are views into the caller's bytes, so those must
 * outlive the decoding.
 */
#include "core/pictures/xpm_decoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/base/ascii_case.h"
#include "core/base/hex_digit.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/platform/page_prefault.h"

namespace quendral {
namespace {

using XpmRgba = std::array<std::uint8_t, 4>;

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_ascii_space(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !is_ascii_space(text[at])) ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

// A decimal number with an optional "+", digits only, within `most`.
std::optional<std::uint64_t> plain_number(std::string_view text, std::uint64_t most) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tests before multiplying, so v * 10 + d can neither pass `most` nor wrap. With `most`
    // 4294967295 and v 429496729, a 5 is accepted and a 6 refused. `most` must be at least 9, or
    // most - d would wrap.
    if (v > (most - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// These words end a colour value that may run over several words. "s" is never looked up by
// decode_xpm but must be known here: in "c red s border" the value is "red", not "red s border".
bool is_colour_key(std::string_view word) {
  return word == "c" || word == "g" || word == "g4" || word == "m" || word == "s";
}

struct NamedColour {
  std::string_view name;
  std::uint8_t r, g, b;
};

// Names stand in lower case without spaces, the form xpm_colour brings a value to before
// comparing.
constexpr NamedColour kXpmNames[] = {
    {"black", 0, 0, 0},       {"white", 255, 255, 255}, {"red", 255, 0, 0},      {"green", 0, 255, 0},
    {"blue", 0, 0, 255},      {"yellow", 255, 255, 0},  {"cyan", 0, 255, 255},   {"magenta", 255, 0, 255},
    {"gray", 190, 190, 190},  {"grey", 190, 190, 190},  {"orange", 255, 165, 0}, {"brown", 165, 42, 42},
    {"navy", 0, 0, 128},
};

std::optional<XpmRgba> hash_colour(std::string_view value) {
  const std::size_t n = value.size();
  // One "#" and one to four hex digits for each of the three channels.
  if (n != 4 && n != 7 && n != 10 && n != 13) return std::nullopt;
  const std::size_t d = (n - 1) / 3;
  XpmRgba out{0, 0, 0, 255};
  const std::uint64_t most = (std::uint64_t{1} << (4 * d)) - 1;
  for (std::size_t c = 0; c < 3; ++c) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < d; ++i) {
      const int digit = hex_digit_value(value[1 + c * d + i]);
      if (digit < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(digit);
    }
    // Scales the channel's full range to 0..255: in "#f80" each channel has one digit, `most` is
    // 15, and 8 becomes 8 * 255 / 15 = 136.
    out[c] = static_cast<std::uint8_t>(v * 255 / most);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> xpm_strings(std::string_view text) {
  std::vector<std::string_view> strings;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '/' && at + 1 < text.size() && text[at + 1] == '*') {
      const std::size_t end = text.find("*/", at + 2);
      if (end == std::string_view::npos) break;
      at = end + 2;
    } else if (text[at] == '"') {
      const std::size_t start = at + 1;
      // The closing quote is found by memchr; only a string with a
      // backslash before it is walked character by character.
      std::size_t i = std::min(text.find('"', start), text.size());
      if (const std::size_t escape = text.substr(0, i).find('\\', start); escape != std::string_view::npos) {
        i = escape;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        // A backslash as the very last character steps two places, one past the end.
        i = std::min(i, text.size());
      }
      strings.push_back(text.substr(start, i - start));
      at = i + 1;
    } else {
      ++at;
    }
  }
  return strings;
}

std::optional<XpmValues> xpm_values(std::string_view values) {
  if (!is_valid_utf8(values)) return std::nullopt;
  const std::vector<std::string_view> words = split_words(values);
  if (words.size() < 4) return std::nullopt;
  std::uint64_t n[4];
  for (int i = 0; i < 4; ++i) {
    const std::optional<std::uint64_t> v = plain_number(words[i], UINT64_MAX);
    if (!v) return std::nullopt;
    n[i] = *v;
  }
  // Zero characters per pixel would make the row division fail, and the 32-bit limit lets
  // decode_xpm narrow width and height without loss. Words after the fourth are ignored.
  if (n[3] == 0 || n[3] > 8 || n[2] > 1'048'576 || n[0] > UINT32_MAX || n[1] > UINT32_MAX) return std::nullopt;
  return XpmValues{n[0], n[1], n[2], n[3]};
}

std::optional<XpmRgba> xpm_colour(const std::vector<std::string_view>& words, std::string_view key) {
  const auto found = std::find(words.begin(), words.end(), key);
  if (found == words.end()) return std::nullopt;
  std::string value;
  for (auto w = found + 1; w != words.end() && !is_colour_key(*w); ++w) {
    if (!value.empty()) value += ' ';
    value += *w;
  }
  if (value.size() == 4 && ascii_lower(value) == "none") return XpmRgba{0, 0, 0, 0};
  if (!value.empty() && value[0] == '#') return hash_colour(value);
  std::string name;
  for (const char c : value)
    if (c != ' ') name += ascii_lower(c);
  // A number after the name is a percentage, capped at 100: "gray50" gives 50 * 255 / 100 = 127.
  // Plain "gray" has no number and falls through to the name table.
  if (name.starts_with("gray") || name.starts_with("grey")) {
    if (const std::optional<std::uint64_t> level = plain_number(std::string_view(name).substr(4), UINT32_MAX)) {
      const auto v = static_cast<std::uint8_t>(std::min<std::uint64_t>(*level, 100) * 255 / 100);
      return XpmRgba{v, v, v, 255};
    }
  }
  for (const NamedColour& c : kXpmNames)
    if (c.name == name) return XpmRgba{c.r, c.g, c.b, 255};
  // An unlisted name, or a key with nothing after it, counts as found and gives middle grey, so
  // decode_xpm tries no further key.
  return XpmRgba{128, 128, 128, 255};
}

Result<RgbaPicture> decode_xpm(std::string_view bytes) {
  const std::vector<std::string_view> strings = xpm_strings(bytes);
  const std::optional<XpmValues> values = strings.empty() ? std::nullopt : xpm_values(strings[0]);
  if (!values) return unreadable_message("values");
  if (Status size = check_picture_size(values->width, values->height); !size) return std::move(size).error();
  // Only the colour lines must be complete; this also keeps the row count below from wrapping.
  // Missing pixel rows are tolerated.
  if (strings.size() < values->colours + 1) return unreadable_message("colours");

  const std::size_t cpp = static_cast<std::size_t>(values->chars_per_pixel);
  const std::size_t colours = static_cast<std::size_t>(values->colours);
  std::unordered_map<std::string_view, XpmRgba> table;
  table.reserve(std::min<std::size_t>(colours, 4096));
  for (std::size_t i = 1; i <= colours; ++i) {
    const std::string_view line = strings[i];
    // A line too short to hold its key defines nothing, so pixels using that key stay transparent.
    if (line.size() < cpp) continue;
    const std::string_view rest = line.substr(cpp);
    const std::vector<std::string_view> words = is_valid_utf8(rest) ? split_words(rest) : std::vector<std::string_view>{};
    std::optional<XpmRgba> colour;
    // The first key with a usable value wins: a malformed "c #12" passes on to "g", then "g4",
    // then "m".
    for (const std::string_view key : {"c", "g", "g4", "m"}) {
      colour = xpm_colour(words, key);
      if (colour) break;
    }
    // A key whose line gives no usable colour is opaque black, unlike an undefined key. A repeated
    // key takes its last line.
    table[line.substr(0, cpp)] = colour.value_or(XpmRgba{0, 0, 0, 255});
  }

  const auto width = static_cast<std::uint32_t>(values->width);
  const auto height = static_cast<std::uint32_t>(values->height);
  RgbaPicture out = blank_picture(width, height, 0);
  // The rows are written from the top while another thread maps the pages.
  const PagePrefault prefault(out.rgba.data(), out.rgba.size());
  const std::size_t rows = std::min<std::size_t>(strings.size() - 1 - colours, height);
  // Keys of one or two characters index a table directly; a key not in it
  // stays transparent, as a missing key of the map does.
  if (cpp <= 2) {
    // 256 entries for one character, 65,536 for two. The key "ab" has the index 97 * 256 + 98 =
    // 24930; the unsigned casts keep bytes above 127 from giving a wrong index.
    std::vector<XpmRgba> direct(std::size_t{1} << (8 * cpp), XpmRgba{0, 0, 0, 0});
    const auto code = [cpp](const char* key) {
      return cpp == 1 ? std::size_t{static_cast<unsigned char>(key[0])}
                      : std::size_t{static_cast<unsigned char>(key[0])} << 8 | static_cast<unsigned char>(key[1]);
    };
    for (const auto& [key, colour] : table) direct[code(key.data())] = colour;
    for (std::size_t y = 0; y < rows; ++y) {
      const std::string_view row = strings[1 + colours + y];
      // A short row leaves its right end transparent; surplus characters and an incomplete last
      // key are dropped.
      const std::size_t pieces = std::min<std::size_t>(row.size() / cpp, width);
      std::uint8_t* px = out.rgba.data() + y * width * 4;
      for (std::size_t x = 0; x < pieces; ++x, px += 4) std::memcpy(px, direct[code(row.data() + x * cpp)].data(), 4);
    }
    return out;
  }
  for (std::size_t y = 0; y < rows; ++y) {
    const std::string_view row = strings[1 + colours + y];
    const std::size_t pieces = std::min<std::size_t>(row.size() / cpp, width);
    std::uint8_t* px = out.rgba.data() + y * width * 4;
    for (std::size_t x = 0; x < pieces; ++x, px += 4) {
      const auto found = table.find(row.substr(x * cpp, cpp));
      if (found != table.end()) std::memcpy(px, found->second.data(), 4);
    }
  }
  return out;
}

std::optional<XbmHeader> xbm_header(std::string_view text) {
  const std::string head = to_valid_utf8(text.substr(0, 4096));
  std::optional<std::uint32_t> width, height;
  std::size_t at = 0;
  // The last line needs no newline: `end` becomes the size, and `at` then passes it and ends the
  // loop.
  while (at <= head.size()) {
    std::size_t end = head.find('\n', at);
    if (end == std::string::npos) end = head.size();
    std::string_view line = std::string_view(head).substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = split_words(line);
    if (words.size() >= 3 && words[0] == "#define") {
      if (const std::optional<std::uint64_t> v = plain_number(words[2], UINT32_MAX)) {
        // Only the ending of the name counts, so "#define icon_width 16" sets the width. A later
        // define replaces an earlier one.
        if (words[1].ends_with("_width")) width = static_cast<std::uint32_t>(*v);
        else if (words[1].ends_with("_height")) height = static_cast<std::uint32_t>(*v);
      }
    }
    at = end + 1;
  }
  if (!width || !height) return std::nullopt;
  const std::size_t brace = head.find('{');
  // "short" counts only before the first brace, where the array is declared; without a brace in
  // the head, all of it is searched.
  const bool words16 = std::string_view(head).substr(0, brace).find("short") != std::string_view::npos;
  return XbmHeader{*width, *height, words16};
}

Result<RgbaPicture> decode_xbm(std::string_view bytes) {
  const std::optional<XbmHeader> header = xbm_header(bytes);
  if (!header) return unreadable_message("width and height");
  if (Status size = check_picture_size(header->width, header->height); !size) return std::move(size).error();
  const std::size_t brace = bytes.find('{');
  if (brace == std::string_view::npos) return unreadable_message("bits");

  std::vector<std::uint8_t> data;
  std::size_t at = brace + 1;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of(",}", at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view piece = trim(bytes.substr(at, end - at));
    at = end + 1;
    // Pieces that are not hex, such as the text after the closing brace, add no data.
    if (piece.size() < 2 || piece[0] != '0' || (piece[1] != 'x' && piece[1] != 'X')) continue;
    piece.remove_prefix(2);
    if (!piece.empty() && piece[0] == '+') piece.remove_prefix(1);
    if (piece.empty()) continue;
    std::uint32_t v = 0;
    bool good = true;
    for (const char c : piece) {
      const int d = hex_digit_value(c);
      // Checked before each further digit, so v stays within 16 bits: 0x12345 is refused at its
      // fifth digit, while leading zeros do no harm.
      if (d < 0 || v > 0xfff) {
        good = false;
        break;
      }
      v = v * 16 + static_cast<unsigned>(d);
    }
    if (!good) continue;
    data.push_back(static_cast<std::uint8_t>(v));
    // Low byte first, so 0x1234 is stored as 0x34, 0x12 and the painting loop can count bits the
    // same way for both kinds.
    if (header->words) data.push_back(static_cast<std::uint8_t>(v >> 8));
  }

  const std::uint32_t width = header->width, height = header->height;
  // Rows are padded to whole array values: a width of 20 takes 3 bytes in a byte array, but 4 in a
  // 16-bit one.
  const std::size_t row_bytes = header->words ? (std::size_t{width} + 15) / 16 * 2 : (std::size_t{width} + 7) / 8;
  RgbaPicture out = blank_picture(width, height, 255);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::size_t row_at = std::size_t{y} * row_bytes;
    if (row_at >= data.size()) break;
    std::uint8_t* px = out.rgba.data() + std::size_t{y} * width * 4;
    for (std::uint32_t x = 0; x < width; ++x, px += 4) {
      const std::size_t i = row_at + x / 8;
      if (i >= data.size()) break;
      // The lowest bit is the leftmost pixel: x = 10 reads bit 2 of the row's second byte. A set
      // bit blackens the three colour bytes and leaves alpha as it was.
      if ((data[i] >> (x % 8)) & 1) px[0] = px[1] = px[2] = 0;
    }
  }
  return out;
}

}  // namespace quendral
