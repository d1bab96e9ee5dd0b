/*
 * Reads chess games at two levels of cost. parse_pgn_game collects the tags, sets up the start
 * position and lets Reader build the whole tree, playing each move and storing its position key.
 * scan_move_text_line builds no tree: it goes through move text line by line, counts main-line
 * moves and keeps the first few, while the caller carries the comment state and variation depth
 * from one line to the next. Plain ASCII chess lines take a quick path there and pass to the lexer
 * at the first byte it does not handle.
 */
#include "core/chess/pgn_game.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/base/utf8.h"
#include "core/chess/move_text_lexer.h"
#include "core/chess/position_keys.h"
#include "core/chess/san.h"
#include "core/games/xiangqi_records.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kTagNameChars = 64;
// An unescaped value is cut at one byte more than this, 4096, in both tag readers, so that they
// agree on long values.
constexpr std::size_t kTagValueBytes = 4095;

void append_spaced(std::string& target, std::string_view text) {
  if (!target.empty()) target += ' ';
  target += text;
}

// The length of the white space character at `at`, or 0.
std::size_t space_at(std::string_view s, std::size_t at) { return at < s.size() ? white_space_length_at(s, at) : 0; }

std::size_t skip_space(std::string_view s, std::size_t at) {
  while (std::size_t n = space_at(s, at)) at += n;
  return at;
}

// State of one parse. `positions` runs parallel to game.nodes, with an empty entry where a move
// could not be played. `current` is empty before the first move, `stack` holds one place per open
// variation, and `skip` counts open parentheses inside a variation left out.
struct Reader {
  bool write_fens = true;
  GameRecord game;
  std::vector<std::optional<Position>> positions;
  Position start = Position::start();
  std::optional<std::uint32_t> current;
  std::uint32_t depth = 0;
  std::vector<std::optional<std::uint32_t>> stack;
  std::uint32_t skip = 0;
  bool after_open = false;
  bool last_was_move = false;
  std::string pending_comment;
  std::vector<BoardMark> pending_marks;

  void add_move(std::string_view m, std::optional<std::uint8_t> glyph) {
    const std::optional<Position>* before = current ? &positions[*current] : nullptr;
    // Plays on a copy: the stored position is needed again when a variation branches from the same
    // move.
    std::optional<Position> board = before ? *before : std::optional<Position>(start);
    MoveNode node;
    if (board) {
      node.move_number = board->fullmove_number();
      node.white = board->side_to_move() == Color::White;
    } else if (current) {
      const MoveNode& prev = game.nodes[*current];
      node.white = !prev.white;
      // The number rises only after black's move and stops at the largest value instead of
      // wrapping to 0.
      const bool next_number = !prev.white && prev.move_number != std::numeric_limits<std::uint32_t>::max();
      node.move_number = next_number ? prev.move_number + 1 : prev.move_number;
    }
    node.san = m == "Z0" ? "--" : std::string(m);
    if (glyph) node.nags.push_back(*glyph);
    // The exchange leaves the pending comment empty, so it goes to this move alone.
    node.comment_before = std::exchange(pending_comment, {});
    node.marks = std::exchange(pending_marks, {});
    node.parent = current;
    node.depth = depth;
    if (board) {
      bool played = false;
      if (m == "--" || m == "Z0") {
        played = board->play_null();
      } else if (const auto move = parse_san(*board, m)) {
        node.from_square = move->from;
        node.to_square = standard_to(*move);
        board->play(*move);
        played = true;
      }
      if (played) {
        if (write_fens) node.fen_after = board->fen();
        node.key_after = polyglot_key(*board);
      } else {
        // Without a board, the moves that follow are kept as text and alternate sides from their
        // parent. Moves that branch off earlier still have their positions.
        board.reset();
        if (!game.error_note)
          game.error_note = std::to_string(node.move_number) + (node.white ? "." : "\u2026") + std::string(m);
      }
    }
    const auto id = static_cast<std::uint32_t>(game.nodes.size());
    // Node and position are appended together, so one id serves both lists; the parent is then
    // reached by index, as appending may have moved it.
    game.nodes.push_back(std::move(node));
    positions.push_back(std::move(board));
    if (current) game.nodes[*current].children.push_back(id);
    else game.root_moves.push_back(id);
    current = id;
    after_open = false;
    last_was_move = true;
  }

  void comment(std::string_view text) {
    // Marks go by other rules than text: just after "(" they wait for the variation's first move,
    // otherwise they join the current move, or the start position when there is none.
    std::vector<BoardMark>& marks = after_open ? pending_marks : current ? game.nodes[*current].marks : game.start_marks;
    const std::string rest = take_comment_commands(text, marks);
    // A comment that held nothing but board marks leaves no text behind.
    if (rest.empty()) return;
    // Text joins the move it directly follows. Before any move at the top level it is the game's
    // introduction; elsewhere, as after a parenthesis, it waits for the next move.
    if (current && last_was_move) append_spaced(game.nodes[*current].comment_after, rest);
    else if (depth == 0 && game.nodes.empty()) append_spaced(game.intro_comment, rest);
    else append_spaced(pending_comment, rest);
  }

  void read_moves(std::string_view text) {
    MoveTextLexer lexer{text, false, true};
    for (;;) {
      const MoveToken t = lex_move_text(lexer);
      using K = MoveToken::Kind;
      if (t.kind == K::End) return;
      if (skip > 0) {
        // Nested parentheses are counted too, so the skip ends at the ")" that matches the one
        // which began it.
        if (t.kind == K::VariationOpen) ++skip;
        else if (t.kind == K::VariationClose) --skip;
        continue;
      }
      switch (t.kind) {
        case K::VariationOpen:
          if (depth >= MAX_VARIATION_DEPTH) {
            skip = 1;
            break;
          }
          stack.push_back(current);
          // A variation is an alternative to the current move and so starts from that move's
          // parent; the place itself was saved just above.
          if (current) current = game.nodes[*current].parent;
          ++depth;
          after_open = true;
          last_was_move = false;
          break;
        case K::VariationClose:
          // An unmatched ")" changes neither place nor depth, which keeps `depth` equal to the
          // size of the stack.
          if (!stack.empty()) {
            current = stack.back();
            stack.pop_back();
            --depth;
          }
          // Marks from a variation that had no move must not land on a move outside it.
          pending_marks.clear();
          after_open = false;
          last_was_move = false;
          break;
        case K::Comment:
          comment(t.text);
          break;
        case K::Glyph:
          if (current) game.nodes[*current].nags.push_back(t.glyph);
          break;
        case K::Word: {
          const WordReading w = read_chess_word(t.text);
          if (w.kind == WordReading::Kind::Result) {
            if (depth == 0) game.result = w.text == "\u00bd-\u00bd" ? "1/2-1/2" : std::string(w.text);
          } else if (w.kind == WordReading::Kind::Move) {
            // Ends the reading of the whole text, so a result written after the limit is not seen
            // and the Result tag stands in for it.
            if (game.nodes.size() >= MAX_GAME_NODES) return;
            add_move(w.text, w.glyph);
          }
          break;
        }
        case K::End:
          return;
      }
    }
  }
};

bool is_square(char f, char r) { return f >= 'a' && f <= 'h' && r >= '1' && r <= '8'; }

}  // namespace

// Gives name and value, or nothing when the bracket, the name or the opening quote is missing. A
// missing closing quote or bracket is tolerated.
std::optional<std::pair<std::string, std::string>> parse_tag_pair(std::string_view line) {
  line = trim_white_space(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::size_t at = skip_space(line, 1);
  const std::size_t name_start = at;
  while (at < line.size() && line[at] != '"' && !space_at(line, at)) ++at;
  if (at == name_start || at >= line.size()) return std::nullopt;
  std::string name(line.substr(name_start, at - name_start));
  // Bytes are tested first because a name of at most 64 bytes cannot hold more than 64 characters;
  // only longer ones are decoded, and the cut then falls between characters.
  if (name.size() > kTagNameChars) {
    const std::u32string points = to_code_points(name);
    if (points.size() > kTagNameChars) name = from_code_points(std::u32string_view(points).substr(0, kTagNameChars));
  }
  at = skip_space(line, at);
  if (at >= line.size() || line[at] != '"') return std::nullopt;
  ++at;
  // Most values hold no backslash: taken whole.
  const std::size_t stop = line.find_first_of("\\\"", at);
  if (stop != std::string_view::npos && line[stop] == '"')
    return std::pair{std::move(name), std::string(line.substr(at, std::min(stop - at, kTagValueBytes + 1)))};
  std::string value;
  for (; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\\') {
      // The byte after a backslash is taken as it stands, so \" puts a quote into the value
      // without ending it; a backslash at the very end is dropped.
      if (at + 1 < line.size()) value += line[++at];
      continue;
    }
    if (c == '"') return std::pair{std::move(name), std::move(value)};
    // Past the limit bytes are no longer added, but the loop still runs on to find the closing
    // quote.
    if (value.size() <= kTagValueBytes) value += c;
  }
  // No closing quote: the rest, without trailing "]" and then quotes.
  std::string_view rest = line.substr(line.find('"', name_start) + 1);
  while (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
  while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
  return std::pair{std::move(name), std::string(rest)};
}

// Quick form of parse_tag_pair that gives slices of `body` without copying. False means only that
// the line is not of the plain form, as with a backslash or a name outside ASCII; `name` may
// already be set by then.
bool read_plain_tag_pair(std::string_view body, std::string_view& name, std::string_view& value) {
  const auto name_char = [](char c) { return c > ' ' && c < 0x7F && c != '"'; };
  if (body.size() < 2 || body[0] != '[' || !name_char(body[1])) return false;
  std::size_t at = 1;
  while (at < body.size() && name_char(body[at])) ++at;
  // `at` also counts the bracket, so a name of 64 characters ends at 65 and still passes.
  if (at > kTagNameChars + 1 || at >= body.size()) return false;
  name = body.substr(1, at - 1);
  while (at < body.size() && body[at] == ' ') ++at;
  if (at >= body.size() || body[at] != '"') return false;
  ++at;
  const std::size_t stop = body.find('"', at);
  if (stop == std::string_view::npos || body.substr(at, stop - at).find('\\') != std::string_view::npos) return false;
  value = body.substr(at, std::min(stop - at, kTagValueBytes + 1));
  return true;
}

// Takes "[%csl ...]" (squares) and "[%cal ...]" (arrows) out of the text and into `marks`. Another
// command, such as "[%clk 0:05:00]", stays in the text, and white space is collapsed at the end.
std::string take_comment_commands(std::string_view t, std::vector<BoardMark>& marks) {
  std::string out;
  std::size_t p = 0;
  for (;;) {
    const std::size_t open = t.find("[%c", p);
    if (open == std::string_view::npos) break;
    const std::size_t close = t.find(']', open);
    // A command without "]" is left in the text as written.
    if (close == std::string_view::npos) break;
    const std::string_view body = t.substr(open + 2, close - open - 2);
    const bool csl = body.starts_with("csl ");
    if (csl || body.starts_with("cal ")) {
      out += t.substr(p, open - p);
      std::string_view items = body.substr(4);
      while (true) {
        const std::size_t comma = items.find(',');
        const std::string_view item = trim_white_space(items.substr(0, comma));
        const std::size_t want = csl ? 3 : 5;
        char colour = item.empty() ? 0 : item[0];
        if (colour >= 'a' && colour <= 'z') colour = static_cast<char>(colour - 32);
        // A square item has three characters, as "Ga1", and an arrow five, as "Ga1b2". An item
        // that does not fit is dropped while its neighbours are still read.
        if (item.size() == want && (colour == 'R' || colour == 'G' || colour == 'B' || colour == 'Y') &&
            is_square(item[1], item[2]) && (csl || is_square(item[3], item[4]))) {
          // Squares count from a1 = 0 along the ranks to h8 = 63: e4 is 4 + 8 * 3 = 28.
          const auto from = static_cast<std::uint8_t>((item[1] - 'a') + 8 * (item[2] - '1'));
          const auto to = csl ? from : static_cast<std::uint8_t>((item[3] - 'a') + 8 * (item[4] - '1'));
          // Marks beyond the limit are lost, yet their command still leaves the text.
          if (marks.size() < MAX_MARKS) marks.push_back({colour, from, to});
        }
        if (comma == std::string_view::npos) break;
        items.remove_prefix(comma + 1);
      }
    } else {
      out += t.substr(p, close + 1 - p);
    }
    p = close + 1;
  }
  out += t.substr(p);
  std::string normal;
  for (std::string_view word : split_at_white_space(out)) append_spaced(normal, word);
  return normal;
}

GameRecord parse_pgn_game(std::string_view text, PgnPositions positions) {
  Reader r;
  r.write_fens = positions == PgnPositions::FenAndKey;
  std::string_view moves;
  bool has_moves = false;
  while (!text.empty()) {
    std::string_view line = text;
    while (line.starts_with("\uFEFF")) line.remove_prefix(3);
    // Trimming runs across line ends, so blank lines between tags are passed over.
    line = trim_white_space_start(line);
    if (line.empty()) break;
    // The first line that does not begin with "[" starts the move text, and everything from there
    // on belongs to it.
    if (line.front() != '[') {
      moves = line;
      has_moves = true;
      break;
    }
    const std::size_t nl = line.find('\n');
    if (auto pair = parse_tag_pair(line.substr(0, nl))) r.game.tags.push_back(std::move(*pair));
    if (nl == std::string_view::npos) break;
    text = line.substr(nl + 1);
  }
  if (const auto fen = r.game.tag("FEN")) {
    // A FEN tag that cannot be parsed leaves the standard start position and sets no start_fen.
    if (const auto board = parse_fen(*fen)) {
      r.start = *board;
      r.game.start_fen = complete_fen(*fen);
    }
  }
  if (has_moves) {
    // A move takes at least three bytes of text; room for the moves of a
    // usual game is made once.
    const std::size_t expected = std::min<std::size_t>(moves.size() / 3 + 1, 512);
    r.game.nodes.reserve(expected);
    r.positions.reserve(expected);
    r.read_moves(moves);
  }
  if (r.game.result.empty()) r.game.result = r.game.tag("Result").value_or("*");
  // A member of a local object is not moved on return by itself; without std::move the whole tree
  // would be copied.
  return std::move(r.game);
}

namespace {

void count_move(GameRowFields& fields, std::string_view move) {
  // The count stops at its largest value instead of wrapping to 0.
  if (fields.plies < UINT32_MAX) ++fields.plies;
  if (fields.first_moves.size() < FIRST_MOVES_KEPT) fields.first_moves.emplace_back(move);
}

// The bytes that end a word in move text (white space and the special
// characters), and those a chess move begins with.
constexpr auto kMoveTextBytes = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (char c : std::string_view("{}();$ \t\n\v\f\r")) kinds[static_cast<unsigned char>(c)] = 1;
  for (char c : std::string_view("KQRBNPOoabcdefgh")) kinds[static_cast<unsigned char>(c)] = 2;
  // Bytes from 0x80 up belong to characters of several bytes, which the quick path leaves to the
  // lexer.
  for (int c = 0x80; c < 0x100; ++c) kinds[c] = 3;
  return kinds;
}();

// The main-line moves of a chess line that holds only ASCII, words,
// brace and ";" comments, glyphs and variations, counted as the lexer
// and the word reader count them, without either. Gives where in the line
// it stopped: at its end, or at the first byte it leaves to them.
std::size_t count_plain_chess_line(std::string_view line, GameRowFields& fields, bool& in_comment,
                                   std::uint32_t& depth, bool& line_start) {
  // Moves counted before an early stop stay counted, so the caller must go on from the returned
  // place and not from the start of the line.
  std::size_t at = 0;
  const std::size_t size = line.size();
  while (at < size) {
    const char c = line[at];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\f':
      case '\r':
        // Only a newline sets this; a blank clears it, so "%" after a space is not at the start of
        // a line.
        line_start = c == '\n';
        ++at;
        continue;
      case '(':
        if (depth < UINT32_MAX) ++depth;
        line_start = false;
        ++at;
        continue;
      case ')':
        if (depth > 0) --depth;
        line_start = false;
        ++at;
        continue;
      case '$':
        ++at;
        while (at < size && line[at] >= '0' && line[at] <= '9') ++at;
        line_start = false;
        continue;
      case '{': {
        const std::size_t close = line.find('}', at + 1);
        if (close == std::string_view::npos) {
          // The comment runs past this line, so the next call must begin inside it.
          in_comment = true;
          return size;
        }
        at = close + 1;
        line_start = false;
        continue;
      }
      case ';': {
        const std::size_t nl = line.find('\n', at + 1);
        if (nl == std::string_view::npos) return size;
        // Stops on the newline itself, so the next round sees it and marks a line start.
        at = nl;
        line_start = false;
        continue;
      }
      default:
        break;
    }
    if (c == '%' && line_start) return at;
    const std::uint8_t kind = kMoveTextBytes[static_cast<unsigned char>(c)];
    if (kind == 1 || kind == 3) return at;
    // A word: up to white space or a special character.
    std::size_t end = at + 1;
    for (; end < size; ++end) {
      const std::uint8_t next = kMoveTextBytes[static_cast<unsigned char>(line[end])];
      if (next == 1) break;
      // Gives the start of the word, not the odd byte, so the lexer reads the word whole.
      if (next == 3) return at;
    }
    const std::string_view word = line.substr(at, end - at);
    line_start = false;
    at = end;
    // Words inside a variation are stepped over, as only the main line is counted.
    if (depth > 0) continue;
    if (word[0] >= '0' && word[0] <= '9' && word.back() == '.') {
      // A move number ("12." or "12..."): no move.
      std::size_t digits = 1;
      while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
      // "12..." ends here, but "12.e4" does not end in a dot and goes on to read_chess_word.
      if (word.find_first_not_of('.', digits) == std::string_view::npos) continue;
    }
    if (kind == 2) {
      // A move: without its "!" and "?" marks.
      std::size_t cut = word.size();
      while (cut > 1 && (word[cut - 1] == '!' || word[cut - 1] == '?')) --cut;
      // A word beginning with "e" may be a remark on the move before it and not a pawn move.
      if (word[0] == 'e' && is_en_passant_remark(word.substr(0, cut))) continue;
      count_move(fields, word.substr(0, cut));
      continue;
    }
    // What begins with no move letter, such as "0-0", "12.e4" or a result, needs the full word
    // reader.
    const WordReading w = read_chess_word(word);
    if (w.kind == WordReading::Kind::Move) count_move(fields, w.text);
  }
  return size;
}

}  // namespace

// Handles one line of a game; `in_comment` and `depth` must come back unchanged for its next line.
// With `count_every_move` false, counting ends once enough first moves are kept, and
// `track_comments_only` skips counting altogether.
void scan_move_text_line(std::string_view line, GameRowFields& fields, bool& in_comment, std::uint32_t& depth,
                         bool count_every_move, bool track_comments_only) {
  std::string_view rest = line;
  if (!track_comments_only) {
    bool line_start = true;
    // Most chess lines are plain ASCII moves: counted on their own.
    if (count_every_move && !in_comment && fields.kind != 4 && fields.kind != 5) {
      const std::size_t stopped = count_plain_chess_line(line, fields, in_comment, depth, line_start);
      if (stopped >= line.size()) return;
      // The lexer takes over at the stop, with the depth and line-start state the quick path left.
      line = line.substr(stopped);
    }
    MoveTextLexer lexer{line, in_comment, line_start};
    for (;;) {
      // Once no more moves are wanted, the rest of the line is searched only for comment bounds,
      // and `depth` is no longer kept up.
      if (!count_every_move && fields.first_moves.size() >= FIRST_MOVES_KEPT) {
        rest = lexer.rest;
        break;
      }
      const MoveToken t = lex_move_text(lexer);
      using K = MoveToken::Kind;
      switch (t.kind) {
        case K::End:
          in_comment = lexer.in_comment;
          return;
        case K::VariationOpen:
          if (depth < UINT32_MAX) ++depth;
          break;
        case K::VariationClose:
          if (depth > 0) --depth;
          break;
        case K::Word: {
          if (depth > 0) break;
          // Draughts and xiangqi words have their own readers; the chess
          // reader serves every other kind.
          std::optional<std::string_view> move;
          if (fields.kind == 5) {
            const XiangqiToken x = read_xiangqi_token(t.text);
            if (x.kind == XiangqiToken::Kind::Move) move = x.text;
          } else {
            const WordReading w = fields.kind == 4 ? read_draughts_word(t.text) : read_chess_word(t.text);
            if (w.kind == WordReading::Kind::Move) move = w.text;
          }
          if (!move) break;
          count_move(fields, *move);
          break;
        }
        default:
          break;
      }
    }
    // The lexer has its own copy of the state, which must be handed back before the loop below
    // relies on it.
    in_comment = lexer.in_comment;
  }
  // Only the comment state of the rest of the line matters now.
  for (;;) {
    if (in_comment) {
      const std::size_t close = rest.find('}');
      // No closing brace on this line: the flag stays true for the next one.
      if (close == std::string_view::npos) return;
      in_comment = false;
      rest.remove_prefix(close + 1);
      continue;
    }
    const std::size_t open = rest.find_first_of("{;");
    // After ";" the rest of the line is comment, so a brace there opens nothing: "e4 ; note {"
    // leaves the flag false, "e4 {note" sets it.
    if (open == std::string_view::npos || rest[open] == ';') return;
    in_comment = true;
    rest.remove_prefix(open + 1);
  }
}

}  // namespace quendral::chess
