/*
 * Reads a game's annotation block, attaches its entries to the moves of a decoded tree and writes
 * that tree as PGN move text. read_cba_annotations only cuts the block into raw entries;
 * merge_cba_annotations interprets them by kind, gathers them per move and stores glyphs and
 * finished comment strings in the tree. cbh_movetext prints what the tree holds, so merging has to
 * come first. Entries name moves by their index in the node list, so they fit only the tree of the
 * same game.
 */
#include "core/chess/cba_annotations.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "core/base/utf8.h"
#include "core/chess/positioned_read.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

// Limits a block to 16 MiB, so that a damaged length field cannot ask for a huge buffer.
constexpr std::uint64_t kBlockCap = 16777216;

// Big-endian, for at most four bytes; the caller must already know that they lie within b. Without
// the unsigned cast, bytes from 0x80 up could be sign-extended over the higher bits.
std::uint32_t cba_be(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

bool is_separator(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || is_white_space(c); }

// Squares count up each file in turn: 1 is a1, 2 is a2, 9 is b1, 64 is h8. Callers check the range
// 1 to 64 first.
std::string square_text(int s) {
  return std::string{static_cast<char>('a' + (s - 1) / 8), static_cast<char>('1' + (s - 1) % 8)};
}

std::optional<char> colour_letter(std::uint8_t code) {
  switch (code) {
    case 2:
      return 'G';
    case 3:
      return 'Y';
    case 4:
      return 'R';
    default:
      return std::nullopt;
  }
}

// The notes of one key, sorted by sort, so that the merged comment has a fixed order however the
// file mixes its entries.
struct KeyNotes {
  std::vector<std::string> commands, squares, arrows, after, before;
  std::vector<std::uint8_t> nags;
};

std::string join(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += between;
    out += p;
  }
  return out;
}

}  // namespace

std::vector<CbaAnnotation> read_cba_annotations(const std::string& path, std::uint64_t position, std::uint32_t game) {
  std::vector<CbaAnnotation> out;
  auto file = open_regular(path);
  if (!file) return out;
  std::string head(14, '\0');
  auto got = read_at(file->fd(), position, head);
  if (!got || *got < 14) return out;
  const std::uint32_t total = cba_be(head, 10, 4);
  // The block must name the wanted game and carry the expected marker. Its total counts the 14
  // header bytes, so a smaller one would make the subtraction below wrap around.
  if (cba_be(head, 0, 3) != game || head.compare(3, 4, std::string_view("\x01\x00\x0E\x0E", 4)) != 0 ||
      total < 14 || total > kBlockCap || position + total > file->size())
    return out;
  std::string block(total - 14, '\0');
  auto rest = read_at(file->fd(), position + 14, block);
  if (!rest || *rest < block.size()) return out;
  std::size_t at = 0;
  while (block.size() - at >= 6) {
    std::int32_t where = static_cast<std::int32_t>(cba_be(block, at, 3));
    // Sign-extends the 24-bit number: FFFFFF becomes -1, which the merge files under the start of
    // the game.
    if (where & 0x800000) where -= 0x1000000;
    const std::uint32_t length = cba_be(block, at + 4, 2);
    // The length includes the entry's own six header bytes; a smaller one could stall the loop. A
    // bad entry ends the reading but keeps those already found.
    if (length < 6 || at + length > block.size()) break;
    out.push_back(CbaAnnotation{where, static_cast<std::uint8_t>(block[at + 3]), block.substr(at + 6, length - 6)});
    at += length;
  }
  return out;
}

std::vector<std::string> split_comment_words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Sequence seq = decode_utf8_at(text, at);
    // A byte that does not decode has length 0; it counts as one byte and stays in the word, so
    // the loop still advances.
    const std::size_t length = seq.length == 0 ? 1 : seq.length;
    if (seq.length != 0 && is_separator(seq.code_point)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has unspecified contents, so it is emptied before the next word.
      word.clear();
    } else {
      word.append(text.substr(at, length));
    }
    at += length;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

void merge_cba_annotations(CbhGameTree& tree, const std::vector<CbaAnnotation>& annotations) {
  // Key 0 is the start of the game, key n + 1 the move n.
  std::vector<KeyNotes> keys(tree.nodes.size() + 1);
  // The key of the last move of the main line, found by following first children. It takes entries
  // whose index lies beyond the tree; without moves it stays 0, the start of the game.
  std::size_t last_main = 0;
  if (!tree.root_moves.empty()) {
    std::uint32_t at = tree.root_moves.front();
    while (!tree.nodes[at].children.empty()) at = tree.nodes[at].children.front();
    last_main = at + 1;
  }
  for (const CbaAnnotation& a : annotations) {
    KeyNotes& k = keys[a.position < 0                                                     ? 0
                       : static_cast<std::size_t>(a.position) < tree.nodes.size() ? static_cast<std::size_t>(a.position) + 1
                                                                                           : last_main];
    const std::string_view d = a.data;
    switch (a.kind) {
      case 0x02:
      case 0x82: {
        // The text starts at the third byte and ends at the first zero, if there is one.
        if (d.size() < 3) break;
        std::string_view raw = d.substr(2);
        raw = raw.substr(0, raw.find('\0'));
        std::string text = is_valid_utf8(raw) ? std::string(raw) : decode_cp1252(raw);
        // A closing brace would end the PGN comment early, so braces become parentheses.
        for (char& c : text) c = c == '{' ? '(' : c == '}' ? ')' : c;
        std::string joined = join(split_comment_words(text), " ");
        if (!joined.empty()) (a.kind == 0x02 ? k.after : k.before).push_back(std::move(joined));
        break;
      }
      case 0x03:
        for (std::size_t i = 0; i < d.size() && i < 3; ++i)
          if (d[i] != 0) k.nags.push_back(static_cast<std::uint8_t>(d[i]));
        break;
      case 0x04:
        // Pairs of colour and square: 2, 29 gives "Gd5". Unknown colours, squares out of range and
        // an incomplete last pair are dropped.
        for (std::size_t i = 0; i + 2 <= d.size(); i += 2) {
          const auto colour = colour_letter(static_cast<std::uint8_t>(d[i]));
          const int s = static_cast<std::uint8_t>(d[i + 1]);
          if (colour && s >= 1 && s <= 64) k.squares.push_back(*colour + square_text(s));
        }
        break;
      case 0x05:
        // Triples of colour, origin and target: 4, 34, 36 gives "Re2e4".
        for (std::size_t i = 0; i + 3 <= d.size(); i += 3) {
          const auto colour = colour_letter(static_cast<std::uint8_t>(d[i]));
          const int from = static_cast<std::uint8_t>(d[i + 1]), to = static_cast<std::uint8_t>(d[i + 2]);
          if (colour && from >= 1 && from <= 64 && to >= 1 && to <= 64)
            k.arrows.push_back(*colour + square_text(from) + square_text(to));
        }
        break;
      case 0x07: {
        if (d.size() != 4) break;
        const int h = static_cast<std::uint8_t>(d[0]), m = static_cast<std::uint8_t>(d[1]),
                  s = static_cast<std::uint8_t>(d[2]);
        if (m >= 60 || s >= 60) break;
        char text[32];
        std::snprintf(text, sizeof text, "[%%emt %d:%02d:%02d]", h, m, s);
        k.commands.emplace_back(text);
        break;
      }
      case 0x21: {
        if (d.size() != 6) break;
        // Low byte first, then narrowed to 16 bits so that FF FF reads as -1.
        const auto le = [&](std::size_t at) {
          return static_cast<std::int16_t>(static_cast<std::uint8_t>(d[at]) | static_cast<std::uint8_t>(d[at + 1]) << 8);
        };
        const int value = le(0), kind = le(2), depth = le(4);
        // Kind 1 is written as "#" and the number, as in "#-3"; a zero there has nothing to
        // announce and is dropped.
        if (kind == 1 && value == 0) break;
        std::string eval;
        if (kind == 1) {
          eval = "#" + std::to_string(value);
        } else {
          char text[32];
          // The sign is printed separately because integer division would lose it: -50 / 100 is 0,
          // yet the text must be "-0.50".
          std::snprintf(text, sizeof text, "%s%d.%02d", value < 0 ? "-" : "", std::abs(value) / 100, std::abs(value) % 100);
          eval = text;
        }
        std::string command = "[%eval " + eval;
        if (depth >= 1) command += "," + std::to_string(depth);
        k.commands.push_back(command + "]");
        break;
      }
      default:
        break;
    }
  }
  for (std::size_t key = 0; key < keys.size(); ++key) {
    KeyNotes& k = keys[key];
    // Commands come first, then squares, arrows and plain text, all in the one comment after the
    // move.
    std::vector<std::string> after = k.commands;
    if (!k.squares.empty()) after.push_back("[%csl " + join(k.squares, ",") + "]");
    if (!k.arrows.empty()) after.push_back("[%cal " + join(k.arrows, ",") + "]");
    after.insert(after.end(), k.after.begin(), k.after.end());
    const std::string after_text = join(after, " "), before_text = join(k.before, " ");
    // The start of the game has a single comment, so both texts go into it, and glyphs stored
    // under this key are not used.
    if (key == 0) {
      std::vector<std::string> both;
      if (!before_text.empty()) both.push_back(before_text);
      if (!after_text.empty()) both.push_back(after_text);
      tree.intro_comment = join(both, " ");
      continue;
    }
    CbhMove& move = tree.nodes[key - 1];
    // Glyphs are added to those the move already has, while both comments are replaced, even by
    // empty text when the move has no entries.
    move.nags.insert(move.nags.end(), k.nags.begin(), k.nags.end());
    move.comment_before = before_text;
    move.comment_after = after_text;
  }
}

// Walks the tree with its own stack instead of recursion, so long games or deep variations cannot
// exhaust the call stack. With e4 and d4 as first moves and e5 answering e4, it writes "1. e4 ( 1.
// d4 ) 1... e5 ".
std::string cbh_movetext(const CbhGameTree& tree) {
  std::string out;
  if (tree.root_moves.empty()) return out;
  // A continuation still has its sibling variations to write after it; a move that opens a
  // variation does not, or the siblings would be written again. The numbered flag matters only for
  // Black, since White's moves always get a number.
  struct Item {
    enum Kind { Move, Open, Close } kind = Move;
    std::uint32_t move = 0;
    bool continuation = false;
    bool numbered = false;
  };
  std::vector<Item> stack{{Item::Move, tree.root_moves.front(), true, true}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.kind == Item::Open) {
      out += "( ";
      continue;
    }
    if (item.kind == Item::Close) {
      out += ") ";
      continue;
    }
    const CbhMove& m = tree.nodes[item.move];
    if (item.continuation) {
      const std::vector<std::uint32_t>& siblings = m.parent ? tree.nodes[*m.parent].children : tree.root_moves;
      const bool alternatives = siblings.size() > 1;
      // Pushed first, so that it is written last, after the variations. A variation or comment in
      // between means that a Black move needs its number again.
      if (!m.children.empty())
        stack.push_back({Item::Move, m.children.front(), true, alternatives || !m.comment_after.empty()});
      // Pushed backwards, each as close, move, open, so that popping yields the variations in tree
      // order with their brackets around them.
      for (std::size_t i = siblings.size(); i-- > 1;) {
        stack.push_back({Item::Close});
        stack.push_back({Item::Move, siblings[i], false, true});
        stack.push_back({Item::Open});
      }
    } else if (!m.children.empty()) {
      stack.push_back({Item::Move, m.children.front(), true, !m.comment_after.empty()});
    }
    if (!m.comment_before.empty()) out += "{" + m.comment_before + "} ";
    if (m.white)
      out += std::to_string(m.move_number) + ". ";
    else if (item.numbered || !m.comment_before.empty())
      out += std::to_string(m.move_number) + "... ";
    out += m.san + " ";
    for (std::uint8_t nag : m.nags) out += "$" + std::to_string(nag) + " ";
    if (!m.comment_after.empty()) out += "{" + m.comment_after + "} ";
  }
  return out;
}

}  // namespace quendral::chess
