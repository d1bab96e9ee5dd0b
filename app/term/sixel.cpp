/*
 * Encodes an RGBA image as one sixel string for the terminal. The colours are counted and the most
 * frequent become the palette, each pixel is mapped to a palette index, and the indices are then
 * written in bands of six rows, one pass per colour present in the band.
 */
#include "app/term/sixel.h"

#include <algorithm>
#include <span>
#include <unordered_map>
#include <vector>

namespace quendral {
namespace {

// Keeps every palette index within the uint8_t that stores it.
constexpr std::size_t kSixelColours = 255;

// Packs red, green and blue into one number, red highest; the alpha byte is ignored.
std::uint32_t rgb_at(std::span<const std::uint8_t> rgba, std::size_t pixel) {
  const std::uint8_t* p = rgba.data() + pixel * 4;
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

unsigned squared_distance(std::uint32_t a, std::uint32_t b) {
  unsigned sum = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    sum += static_cast<unsigned>(d * d);
  }
  return sum;
}

void append_run(std::string& out, char c, std::size_t run) {
  // A repeat costs at least three characters, so it only saves space from four on: "!4~" against
  // "~~~~".
  if (run >= 4) {
    out += '!';
    out += std::to_string(run);
    out += c;
  } else {
    out.append(run, c);
  }
}

}  // namespace

// `rgba` must hold four bytes for each of the width times height pixels; the size is not checked
// here.
std::string encode_sixel(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t pixels = std::size_t{width} * height;
  std::unordered_map<std::uint32_t, std::size_t> counts;
  for (std::size_t i = 0; i < pixels; ++i) ++counts[rgb_at(rgba, i)];
  std::vector<std::pair<std::uint32_t, std::size_t>> by_count(counts.begin(), counts.end());
  // Equal counts are ordered by colour value, since the map's own order is unspecified and would
  // make the output vary.
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  by_count.resize(std::min(by_count.size(), kSixelColours));
  std::vector<std::uint32_t> palette;
  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  for (const auto& [colour, count] : by_count) {
    index_of[colour] = static_cast<std::uint8_t>(palette.size());
    palette.push_back(colour);
  }
  // Colours past the palette take their nearest entry, found once each.
  std::vector<std::uint8_t> indices(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t colour = rgb_at(rgba, i);
    auto found = index_of.find(colour);
    if (found == index_of.end()) {
      std::size_t best = 0;
      // On equal distance the earlier entry stays, which is the more frequent colour.
      for (std::size_t k = 1; k < palette.size(); ++k)
        if (squared_distance(colour, palette[k]) < squared_distance(colour, palette[best])) best = k;
      found = index_of.emplace(colour, static_cast<std::uint8_t>(best)).first;
    }
    indices[i] = found->second;
  }

  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    out += "#" + std::to_string(i) + ";2";
    // Sixel colours are percentages, so 0 to 255 is scaled to 0 to 100 and rounded: 128 gives 50,
    // 255 gives 100.
    for (int shift = 16; shift >= 0; shift -= 8) out += ";" + std::to_string((((palette[i] >> shift) & 255) * 100 + 127) / 255);
  }
  std::vector<std::uint8_t> line(width);
  for (std::uint32_t top = 0; top < height; top += 6) {
    // The last band may be shorter: with 20 rows it starts at row 18 and has 2.
    const std::uint32_t band = std::min<std::uint32_t>(6, height - top);
    std::vector<bool> present(palette.size(), false);
    for (std::uint32_t r = 0; r < band; ++r)
      for (std::uint32_t x = 0; x < width; ++x) present[indices[std::size_t{top + r} * width + x]] = true;
    bool first = true;
    for (std::size_t colour = 0; colour < palette.size(); ++colour) {
      if (!present[colour]) continue;
      // The dollar sign returns to the left edge of the same band, so the next colour is laid over
      // the earlier ones; the minus after the loop moves to the next band.
      if (!first) out += '$';
      first = false;
      out += "#" + std::to_string(colour);
      char run_char = 0;
      std::size_t run = 0;
      for (std::uint32_t x = 0; x < width; ++x) {
        unsigned bits = 0;
        for (std::uint32_t r = 0; r < band; ++r)
          if (indices[std::size_t{top + r} * width + x] == colour) bits |= 1u << r;
        // Bit r stands for row top + r. Pixels in the first and third rows give 1 + 4 = 5, and 63
        // + 5 is 'D'; a column without this colour gives '?'.
        const char c = static_cast<char>(63 + bits);
        if (run > 0 && c == run_char) {
          ++run;
          continue;
        }
        if (run > 0) append_run(out, run_char, run);
        run_char = c;
        run = 1;
      }
      // The loop writes a run only when the character changes, so the last one is still pending
      // here.
      if (run > 0) append_run(out, run_char, run);
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

}  // namespace quendral
