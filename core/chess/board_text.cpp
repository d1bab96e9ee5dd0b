/*
 * Turns chess data into small display texts: square colours, annotation marks and piece letters.
 * board_colours reads the theme's candidates with read_hex_colour, keeps the hue and saturation of
 * the first one with enough colour, and has hsl_hex write the light and dark squares from them.
 * The functions keep no state, and input they don't recognise is skipped, passed through or given
 * a default, so none of them reports an error.
 */
#include "core/chess/board_text.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/base/hex_digit.h"

namespace quendral::chess {

namespace {

// Channels run from 0 to 1.
struct Rgb {
  float r = 0, g = 0, b = 0;
};

std::optional<Rgb> read_hex_colour(std::string_view text) {
  // The length is tested first, so text[0] is never read from an empty text.
  if (text.size() != 7 || text[0] != '#' || !all_hex_digits(text.substr(1))) return std::nullopt;
  // Two hex digits to a fraction: "aa" is 10 * 16 + 10 = 170, and 170 / 255 is about 0.667.
  const auto byte = [&](std::size_t at) {
    return static_cast<float>(hex_digit_value(text[at]) * 16 + hex_digit_value(text[at + 1])) / 255.0f;
  };
  return Rgb{byte(1), byte(3), byte(5)};
}

std::string hsl_hex(float hue, float saturation, float lightness) {
  const float chroma = (1.0f - std::fabs(2.0f * lightness - 1.0f)) * saturation;
  const float x = chroma * (1.0f - std::fabs(std::fmod(hue / 60.0f, 2.0f) - 1.0f));
  const int sector = static_cast<int>(std::floor(hue / 60.0f));
  float r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = chroma, g = x; break;
    case 1: r = x, g = chroma; break;
    case 2: g = chroma, b = x; break;
    case 3: g = x, b = chroma; break;
    case 4: r = x, b = chroma; break;
    default: r = chroma, b = x; break;
  }
  const float m = lightness - chroma / 2.0f;
  std::string out = "#";
  for (float part : {r, g, b}) {
    // Rounding may step just outside the range; the clamp keeps both digit indexes within 0 to 15.
    const long v = std::clamp(std::lround((part + m) * 255.0f), 0L, 255L);
    constexpr char kDigits[] = "0123456789abcdef";
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

}  // namespace

std::pair<std::string, std::string> board_colours(const ThemeHueCandidates& theme, std::string_view board) {
  if (board == "green") return {"#eeeed2", "#769656"};
  if (board == "brown") return {"#f0d9b5", "#b58863"};
  // Used as they are when no candidate has enough colour.
  float hue = 30.0f;
  float saturation = 0.3f;
  for (const std::string& candidate : theme) {
    const auto c = read_hex_colour(candidate);
    if (!c) continue;
    const float high = std::max({c->r, c->g, c->b});
    const float low = std::min({c->r, c->g, c->b});
    // A grey has no hue, and its zero span would be divided by below; black would also make high +
    // low zero.
    if (high == low) continue;
    const float lightness = (high + low) / 2.0f;
    const float s = lightness > 0.5f ? (high - low) / (2.0f - high - low) : (high - low) / (high + low);
    if (s <= 0.25f) continue;
    const float span = high - low;
    // The added 6 keeps the hue from going negative: red 1, green 0, blue 0.5 gives -0.5 + 6 =
    // 5.5, so 330 degrees.
    if (high == c->r) hue = 60.0f * ((c->g - c->b) / span + (c->g < c->b ? 6.0f : 0.0f));
    else if (high == c->g) hue = 60.0f * ((c->b - c->r) / span + 2.0f);
    else hue = 60.0f * ((c->r - c->g) / span + 4.0f);
    saturation = std::min(s, 0.7f);
    break;
  }
  // One hue for both squares, told apart by lightness. "#0000aa" has hue 240 and saturation 1,
  // capped at 0.7, and gives "#bebee4" and "#3b3bab".
  return {hsl_hex(hue, 0.6f * saturation, 0.82f), hsl_hex(hue, 0.7f * saturation, 0.45f)};
}

// Codes 1 to 6 go straight into `marks`, and their `continue` moves on to the next code, past the
// symbol part. Codes 5, 16, 10 give marks "!?" and symbols "± =".
MoveMarks expand_move_marks(const std::vector<std::uint8_t>& nags) {
  MoveMarks out;
  std::vector<std::string> symbols;
  for (std::uint8_t code : nags) {
    switch (code) {
      case 1: out.marks += "!"; continue;
      case 2: out.marks += "?"; continue;
      case 3: out.marks += "!!"; continue;
      case 4: out.marks += "??"; continue;
      case 5: out.marks += "!?"; continue;
      case 6: out.marks += "?!"; continue;
      default: break;
    }
    std::string symbol;
    switch (code) {
      case 7: symbol = "□"; break;
      case 10: case 11: case 12: symbol = "="; break;
      case 13: symbol = "∞"; break;
      case 14: symbol = "⩲"; break;
      case 15: symbol = "⩱"; break;
      case 16: symbol = "±"; break;
      case 17: symbol = "∓"; break;
      case 18: case 20: symbol = "+−"; break;
      case 19: case 21: symbol = "−+"; break;
      case 22: case 23: symbol = "⨀"; break;
      case 32: case 33: symbol = "⟳"; break;
      case 36: case 37: symbol = "↑"; break;
      case 40: case 41: symbol = "→"; break;
      case 44: case 45: symbol = "=∞"; break;
      case 132: case 133: symbol = "⇆"; break;
      case 138: case 139: symbol = "⊕"; break;
      case 140: symbol = "∆"; break;
      case 142: symbol = "⌓"; break;
      case 145: symbol = "RR"; break;
      case 146: symbol = "N"; break;
      // A code without a symbol stays visible as its number, so 0 becomes "$0".
      default: symbol = "$" + std::to_string(code); break;
    }
    symbols.push_back(std::move(symbol));
  }
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i) out.symbols += ' ';
    out.symbols += symbols[i];
  }
  return out;
}

PieceTexts figurine_piece_texts() { return {"♔", "♕", "♖", "♗", "♘"}; }

PieceTexts piece_texts_from_words(std::string_view words) {
  PieceTexts texts{"K", "Q", "R", "B", "N"};
  std::size_t at = 0;
  for (std::string& text : texts) {
    while (at < words.size() && (words[at] == ' ' || words[at] == '\t' || words[at] == '\n')) ++at;
    // Leaves the remaining pieces with their English letters; words after the fifth are never
    // looked at.
    if (at >= words.size()) break;
    const std::size_t end = words.find_first_of(" \t\n", at);
    text = std::string(words.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    at = end == std::string_view::npos ? words.size() : end;
  }
  return texts;
}

// Only capitals are replaced, so the file letter in "bxc3" stays. With the words "K D T L S",
// "Nbd7" becomes "Sbd7" and "e8=Q" becomes "e8=D".
std::string localise_piece_letters(std::string_view san, const PieceTexts& texts) {
  std::string out;
  for (std::size_t i = 0; i < san.size(); ++i) {
    switch (san[i]) {
      case 'K': out += texts[0]; break;
      case 'Q': out += texts[1]; break;
      case 'R': out += texts[2]; break;
      case 'B': out += texts[3]; break;
      case 'N': out += texts[4]; break;
      case 'P':
        if (i != 0) out += 'P';
        break;
      default: out += san[i]; break;
    }
  }
  return out;
}

}  // namespace quendral::chess
