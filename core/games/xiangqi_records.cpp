/*
 * Converts between xiangqi notations: board text to and from a 90-point position, single move
 * tokens into kinds, and widget pages into game text. parse_dhtmlxq works in passes: it gathers
 * the blocks into a map, sets up the board, ties each variation to the variation and ply it
 * branches from, then writes the tags and walks the tree of moves. Moves are not played on the
 * board or checked for legality; only the starting point of the first main-line move is looked up,
 * to tell which side begins.
 */
#include "core/games/xiangqi_records.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr std::string_view kStartBoard = "rnbakabnr/9/1c5c1/p1p1p1p1p/9/9/P1P1P1P1P/1C5C1/9/RNBAKABNR";

std::string digits_of(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

// None for empty text or anything but digits. Ten digits make at most 9999999999, so the 64-bit
// sum cannot overflow before the range check.
std::optional<std::uint32_t> u32_of(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

using Moves = std::vector<std::array<int, 4>>;

// Four digits make one move: from x, from y, to x, to y. Other characters are dropped first and an
// incomplete last group is left out, so "77-47 1" gives just {7, 7, 4, 7}.
Moves moves_of(std::string_view value) {
  const std::string d = digits_of(value);
  Moves out;
  for (std::size_t i = 0; i + 4 <= d.size(); i += 4) out.push_back({d[i] - '0', d[i + 1] - '0', d[i + 2] - '0', d[i + 3] - '0'});
  return out;
}

// Line breaks, quotes and backslashes become spaces, so the value stays on one line and needs no
// escaping between the tag's quotes.
std::string tag_value(std::string_view v) {
  std::string out(v);
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '"' || c == '\\') c = ' ';
  return out;
}

std::string replaced(std::string text, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, which is therefore not searched again; "||||"
  // becomes two line breaks.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The ASCII letter, sign or digit one Chinese character stands for, or 0.
char chinese_piece(char32_t c) {
  // Simplified, traditional and both sides' characters share a letter, so the result does not tell
  // the colour. Horse and elephant are H and E as in WXF, where XiangqiPosition stores n and b.
  switch (c) {
    case U'\u8f66': case U'\u8eca': case U'\u4ff1': case U'\u4f21': return 'R';
    case U'\u9a6c': case U'\u99ac': case U'\u508c': case U'\u3437': return 'H';
    case U'\u76f8': case U'\u8c61': return 'E';
    case U'\u4ed5': case U'\u58eb': return 'A';
    case U'\u5e05': case U'\u5e25': case U'\u5c06': case U'\u5c07': return 'K';
    case U'\u70ae': case U'\u7832': case U'\u5305': return 'C';
    case U'\u5175': case U'\u5352': return 'P';
    default: return 0;
  }
}

char chinese_direction(char32_t c) {
  switch (c) {
    case U'\u8fdb': case U'\u9032': return '+';
    case U'\u9000': return '-';
    case U'\u5e73': return '.';
    default: return 0;
  }
}

char chinese_numeral(char32_t c) {
  static constexpr char32_t kNumerals[] = {U'\u4e00', U'\u4e8c', U'\u4e09', U'\u56db', U'\u4e94',
                                           U'\u516d', U'\u4e03', U'\u516b', U'\u4e5d'};
  // Full-width digits start at U+FF11 for 1. Zero is not accepted in any form, because files and
  // steps count from 1.
  for (int i = 0; i < 9; ++i)
    if (c == kNumerals[i] || c == static_cast<char32_t>(0xFF11 + i)) return static_cast<char>('1' + i);
  if (c >= U'1' && c <= U'9') return static_cast<char>(c);
  return 0;
}

std::optional<std::uint8_t> glyph_of(std::string_view g) {
  static constexpr std::string_view kGlyphs[] = {"!", "?", "!!", "??", "!?", "?!"};
  // The order of the table matters: the index plus one is the PGN glyph number, so "!?" at index 4
  // gives 5.
  for (std::size_t i = 0; i < 6; ++i)
    if (g == kGlyphs[i]) return static_cast<std::uint8_t>(i + 1);
  return std::nullopt;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::string> parse_chinese_move(std::string_view text) {
  const std::u32string points = to_code_points(text);
  // The length is counted in code points, not bytes: four Chinese characters take twelve bytes in
  // UTF-8.
  if (points.size() != 4 || std::all_of(points.begin(), points.end(), [](char32_t c) { return c < 0x80; }))
    return std::nullopt;
  const char direction = chinese_direction(points[2]);
  const char number = chinese_numeral(points[3]);
  if (!direction || !number) return std::nullopt;
  // With the piece first, the second character is its file. Otherwise the first must say front or
  // rear and the piece comes second: "后马退四" gives "H--4".
  if (const char piece = chinese_piece(points[0])) {
    const char file = chinese_numeral(points[1]);
    if (!file) return std::nullopt;
    return std::string{piece, file, direction, number};
  }
  const char piece = chinese_piece(points[1]);
  if (!piece) return std::nullopt;
  char place = 0;
  if (points[0] == U'\u524d') place = '+';
  if (points[0] == U'\u540e' || points[0] == U'\u5f8c') place = '-';
  if (!place) return std::nullopt;
  return std::string{piece, place, direction, number};
}

// The token's text is a view into `t`, so the caller's characters must outlive it. Chinese and
// hyphenated moves are recognised but returned as written, not converted.
XiangqiToken read_xiangqi_token(std::string_view t) {
  using Kind = XiangqiToken::Kind;
  if (t == "*" || t == "1-0" || t == "0-1" || t == "\u00bd-\u00bd" || t == "1/2-1/2") return {Kind::Result, t, {}};
  std::size_t digits = 0;
  while (digits < t.size() && is_ascii_digit(t[digits])) ++digits;
  // Digits count as a move number only with a dot or an ellipsis behind them. "1.C2.5" loses "1."
  // and keeps its inner dot; a bare "1." ends up empty and is Other. The ellipsis is three bytes
  // in UTF-8.
  if (digits > 0 && (t.substr(digits).starts_with('.') || t.substr(digits).starts_with("\u2026"))) {
    t.remove_prefix(digits);
    for (;;) {
      if (t.starts_with('.')) t.remove_prefix(1);
      else if (t.starts_with("\u2026")) t.remove_prefix(3);
      else break;
    }
  }
  std::size_t cut = t.size();
  while (cut > 0 && (t[cut - 1] == '!' || t[cut - 1] == '?')) --cut;
  // A run that is not one of the six glyphs, such as "!!!", is still cut from the move but leaves
  // the glyph unset.
  const std::optional<std::uint8_t> glyph = glyph_of(t.substr(cut));
  const std::string_view body = t.substr(0, cut);
  if (body.empty()) return {};
  const bool ascii = std::all_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    std::string bare(body);
    std::erase(bare, '-');
    if (bare.size() == 4 && is_ascii_letter(bare[0]) && is_ascii_digit(bare[1]) && is_ascii_letter(bare[2]) &&
        is_ascii_digit(bare[3]))
      return {Kind::Move, body, glyph};
    // Setting bit 0x20 lowers an ASCII letter and leaves "+" and "-" unchanged.
    const char first = static_cast<char>(body[0] | 0x20);
    if (body.size() == 4 &&
        (std::string_view("abceghknpr").find(first) != std::string_view::npos || body[0] == '+' || body[0] == '-') &&
        std::string_view("+-.=").find(body[2]) != std::string_view::npos && is_ascii_digit(body[3]))
      return {Kind::Move, body, glyph};
    return {};
  }
  if (parse_chinese_move(body)) return {Kind::Move, body, glyph};
  return {};
}

// Only the board field is required. It needs exactly ten ranks; a rank may describe fewer than
// nine points, and the rest of it stays empty.
std::optional<XiangqiPosition> parse_xiangqi_fen(std::string_view text) {
  const std::vector<std::string_view> fields = split_at_white_space(text);
  if (fields.empty()) return std::nullopt;
  std::vector<std::string_view> ranks;
  std::string_view board = fields[0];
  for (;;) {
    const std::size_t slash = board.find('/');
    ranks.push_back(board.substr(0, slash));
    if (slash == std::string_view::npos) break;
    board.remove_prefix(slash + 1);
  }
  if (ranks.size() != 10) return std::nullopt;
  XiangqiPosition p;
  for (int y = 0; y < 10; ++y) {
    int c = 0;
    for (char ch : ranks[static_cast<std::size_t>(y)]) {
      if (ch >= '0' && ch <= '9') {
        c += ch - '0';
        // A count may bring the file to 9, the end of the rank, but not beyond; a piece needs a
        // file below 9, which keeps the index inside the array.
        if (c > 9) return std::nullopt;
        continue;
      }
      char lower = ascii_lower(ch);
      if (std::string_view("abceghknpr").find(lower) == std::string_view::npos || c >= 9) return std::nullopt;
      // Elephant, general and horse have two letters in use; folding them to b, k and n lets
      // boards written either way compare equal. The colour is still read from the unfolded `ch`.
      if (lower == 'e') lower = 'b';
      if (lower == 'g') lower = 'k';
      if (lower == 'h') lower = 'n';
      const bool red = ch >= 'A' && ch <= 'Z';
      p.points[static_cast<std::size_t>(c + 9 * y)] = red ? static_cast<char>(lower - 32) : lower;
      ++c;
    }
  }
  // Any side field other than "b" or "B", or none at all, means red. A missing or out-of-range
  // move number leaves the default 1.
  p.red_to_move = !(fields.size() > 1 && (fields[1] == "b" || fields[1] == "B"));
  if (fields.size() > 5)
    if (const auto n = u32_of(fields[5]); n && *n >= 1 && *n <= 99999) p.move_number = *n;
  return p;
}

std::string xiangqi_fen_text(const XiangqiPosition& p) {
  std::string out;
  for (int y = 0; y < 10; ++y) {
    if (y) out += '/';
    int gap = 0;
    for (int x = 0; x < 9; ++x) {
      const char c = p.points[static_cast<std::size_t>(x + 9 * y)];
      if (!c) {
        ++gap;
        continue;
      }
      // The run of empty points is written before the piece that ends it, and once more after the
      // last file; it is at most 9, so one digit is enough.
      if (gap) out += static_cast<char>('0' + gap);
      gap = 0;
      out += c;
    }
    if (gap) out += static_cast<char>('0' + gap);
  }
  out += p.red_to_move ? " w" : " b";
  return out;
}

std::string parse_dhtmlxq(std::string_view page) {
  std::map<std::string, std::string> blocks;
  for (std::size_t at = 0;;) {
    const std::size_t open = page.find("[DhtmlXQ_", at);
    if (open == std::string_view::npos) break;
    const std::size_t close = page.find(']', open);
    if (close == std::string_view::npos) break;
    const std::string_view key = page.substr(open + 1, close - open - 1);
    // The closing tag must repeat the name in the same letter case; only the map key is folded.
    const std::string end_tag = "[/" + std::string(key) + "]";
    const std::size_t end = page.find(end_tag, close + 1);
    if (end == std::string_view::npos) {
      // Without a closing tag just the opening one is passed over, so blocks after it are still
      // found.
      at = close + 1;
      continue;
    }
    std::string folded = ascii_lower(key.substr(8));  // after "DhtmlXQ_"
    // The first block of a name wins; later ones with the same folded name are ignored.
    blocks.try_emplace(std::move(folded), std::string(trim_white_space(page.substr(close + 1, end - close - 1))));
    at = end + end_tag.size();
  }
  auto value = [&](const std::string& key) -> std::string_view {
    const auto found = blocks.find(key);
    return found == blocks.end() ? std::string_view{} : std::string_view(found->second);
  };

  XiangqiPosition position = *parse_xiangqi_fen(std::string(kStartBoard) + " w");
  // Each of the 32 pieces has two digits, x then y, in the fixed order of kPieces. A pair outside
  // the board, such as "99", means the piece is absent. With fewer than 64 digits the normal start
  // position stays.
  if (const std::string init = digits_of(value("binit")); init.size() >= 64) {
    position.points.fill('\0');
    constexpr std::string_view kPieces = "RNBAKABNRCCPPPPPrnbakabnrccppppp";
    for (int i = 0; i < 32; ++i) {
      const int x = init[static_cast<std::size_t>(2 * i)] - '0', y = init[static_cast<std::size_t>(2 * i + 1)] - '0';
      if (x <= 8 && y <= 9) position.points[static_cast<std::size_t>(x + 9 * y)] = kPieces[static_cast<std::size_t>(i)];
    }
  }
  std::map<std::uint32_t, std::pair<std::uint32_t, Moves>> variations;
  // Variation 0 is the main line. The number stored with each move list is the ply of its first
  // move, counted from 1.
  variations[0] = {1, moves_of(value("movelist"))};
  const Moves& main_line = variations[0].second;
  bool black_first = false;
  if (!main_line.empty()) {
    const auto& m = main_line.front();
    if (m[0] <= 8 && m[1] <= 9) {
      const char piece = position.points[static_cast<std::size_t>(m[0] + 9 * m[1])];
      // Lower case is black, so a black piece on the starting point means black begins; an empty
      // point or no moves leaves red to move.
      black_first = piece >= 'a' && piece <= 'z';
    }
  }
  position.red_to_move = !black_first;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> branches;
  for (const auto& [key, text] : blocks) {
    if (!key.starts_with("move_")) continue;
    std::vector<std::uint32_t> numbers;
    std::string_view rest = std::string_view(key).substr(5);
    for (;;) {
      const std::size_t us = rest.find('_');
      if (const auto n = u32_of(rest.substr(0, us))) numbers.push_back(*n);
      if (us == std::string_view::npos) break;
      rest.remove_prefix(us + 1);
    }
    // The name holds parent, ply and own number: "move_0_3_2" is variation 2, replacing ply 3 of
    // the main line. Number 0 is taken by the main line, and a number already used is not
    // replaced.
    if (numbers.size() != 3 || numbers[1] == 0 || numbers[2] == 0 || variations.count(numbers[2])) continue;
    variations[numbers[2]] = {numbers[1], moves_of(text)};
    branches[{numbers[0], numbers[1]}].push_back(numbers[2]);
  }

  const std::string_view result_text = value("result");
  // Only an exact match of the whole block changes the result; other wording leaves "*".
  std::string result = "*";
  for (std::string_view w : {"1-0", "\u7ea2\u80dc", "\u7d05\u52dd", "\u7ea2\u5148\u80dc"})
    if (result_text == w) result = "1-0";
  for (std::string_view b : {"0-1", "\u9ed1\u80dc", "\u9ed1\u52dd"})
    if (result_text == b) result = "0-1";
  for (std::string_view d : {"1/2-1/2", "\u548c", "\u548c\u5c40", "\u548c\u68cb"})
    if (result_text == d) result = "1/2-1/2";

  std::string out = "[Game \"Chinese Chess\"]\n";
  std::string date(value("date"));
  for (char& c : date)
    if (c == '-' || c == '/') c = '.';
  const std::string_view event = value("event").empty() ? value("title") : value("event");
  const std::pair<const char*, std::string> tags[] = {
      {"Event", std::string(event)},        {"Site", std::string(value("place"))}, {"Date", date},
      {"Round", std::string(value("round"))}, {"Red", std::string(value("red"))},     {"Black", std::string(value("black"))},
      {"Opening", std::string(value("open"))}, {"Result", result}};
  for (const auto& [name, v] : tags)
    if (!v.empty()) out += "[" + std::string(name) + " \"" + tag_value(v) + "\"]\n";
  const std::string fen = xiangqi_fen_text(position);
  // The comparison includes the side, so the normal setup with black to begin also gets its FEN
  // tag.
  if (fen != std::string(kStartBoard) + " w") out += "[FEN \"" + fen + " - - 0 1\"]\n[SetUp \"1\"]\n";
  out += '\n';

  auto comment = [&](std::uint32_t variation, std::uint32_t ply) {
    const std::string key = variation == 0 ? "comment" + std::to_string(ply)
                                           : "comment" + std::to_string(variation) + "_" + std::to_string(ply);
    std::string text = replaced(std::string(value(key)), "||", "\n");
    // Braces delimit comments in the output, so one inside the text would end the comment early.
    std::erase_if(text, [](char c) { return c == '{' || c == '}'; });
    const std::string_view trimmed = trim_white_space(text);
    if (!trimmed.empty()) out += "{" + std::string(trimmed) + "} ";
  };
  comment(0, 0);

  // One step of the walk: the next move of a variation to write, and whether a black move needs
  // its number. The explicit stack keeps nested variations off the call stack.
  struct Frame {
    std::uint32_t variation;
    std::size_t index;
    bool number;
  };
  std::vector<Frame> stack{{0, 0, true}};
  std::set<std::uint32_t> entered{0};
  // Shifts the numbering when black begins: ply 1 is then "1... " and ply 2 is "2. ", whereas
  // normally plies 1 and 2 both belong to move 1.
  const std::uint32_t s = black_first ? 1 : 0;
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    const auto& [first_ply, moves] = variations[f.variation];
    if (f.index >= moves.size()) {
      // The bracket opens with a variation's first move, so one without moves must not write a
      // closing bracket either.
      if (f.variation != 0 && !moves.empty()) out += ") ";
      continue;
    }
    const auto ply = static_cast<std::uint32_t>(first_ply + f.index);
    if (f.index == 0 && f.variation != 0) out += "( ";
    const std::uint32_t number = (ply + s + 1) / 2;
    const bool black = ply % 2 == s;
    if (!black) out += std::to_string(number) + ". ";
    else if (f.number) out += std::to_string(number) + "... ";
    const auto& m = moves[f.index];
    out += static_cast<char>('a' + m[0]);
    // The widget counts y from the top, the output from the bottom: {7, 7, 4, 7} becomes "h2e2".
    out += std::to_string(9 - m[1]);
    out += static_cast<char>('a' + m[2]);
    out += std::to_string(9 - m[3]);
    out += ' ';
    comment(f.variation, ply);
    // The rest of this line is pushed first, so it resumes after the variations on the move just
    // written. A branch at a ply its parent never reaches is not written.
    stack.push_back({f.variation, f.index + 1, false});
    std::vector<std::uint32_t> fresh;
    if (const auto b = branches.find({f.variation, ply}); b != branches.end())
      for (std::uint32_t v : b->second)
        if (entered.insert(v).second) fresh.push_back(v);
    if (!fresh.empty()) {
      // Must run before the variations are pushed, while the continuation is still on top: after a
      // bracket a black move repeats its number, as in "1. h2e2 h9g7 ( 1... b9c7 ) 2. ".
      stack.back().number = true;
      // Pushed in reverse, so the first variation is popped and written first.
      for (auto v = fresh.rbegin(); v != fresh.rend(); ++v) stack.push_back({*v, 0, true});
    }
  }
  out += result + "\n";
  return out;
}

}  // namespace quendral
