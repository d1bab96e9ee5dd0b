// The KIF form of shogi records: Japanese header lines, comment lines, a
// board diagram, numbered move lines and 変化 blocks of variations.

#include <charconv>

#include "core/base/utf8.h"
#include "core/chess/shogi_reading.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// One line of play, either the main line or one 変化 block. The reader keeps them in a vector whose
// first entry is the main line and whose last entry is the one now receiving moves.
struct KifLine {
  // Node id that the next move follows. Empty means the next move is played from the start
  // position.
  std::optional<std::uint32_t> last;
  // Set by a special word such as 投了 or by a move that cannot be played. Later move lines are then
  // skipped until a 変化 line opens a fresh entry.
  bool ended = false;
};

// Promoted kanji give the same letter as their unpromoted piece, so と and 歩 are both 'P'. Board
// diagrams get the promotion separately from kif_promoted_kanji. Empty-square marks and other
// characters give none.
std::optional<char32_t> kif_piece_kind(char32_t c) {
  switch (c) {
    case U'歩': case U'と': return 'P';
    case U'香': case U'杏': return 'L';
    case U'桂': case U'圭': return 'N';
    case U'銀': case U'全': return 'S';
    case U'金': return 'G';
    case U'角': case U'馬': return 'B';
    case U'飛': case U'龍': case U'竜': return 'R';
    case U'玉': case U'王': return 'K';
    default: return std::nullopt;
  }
}

bool kif_promoted_kanji(char32_t c) {
  return c == U'と' || c == U'杏' || c == U'圭' || c == U'全' || c == U'馬' || c == U'龍' || c == U'竜';
}

// Squares emptied (file, rank) by each handicap; white moves first.
struct Handicap {
  std::string_view name;
  std::vector<std::pair<int, int>> emptied;
};

// The squares all lie on ranks 1 and 2, White's side of the board. Names are compared whole, so
// each needs its own entry.
const std::vector<Handicap>& handicaps() {
  static const std::vector<Handicap> table = {
      {"香落ち", {{1, 1}}},
      {"右香落ち", {{9, 1}}},
      {"角落ち", {{2, 2}}},
      {"飛車落ち", {{8, 2}}},
      {"飛香落ち", {{8, 2}, {1, 1}}},
      {"二枚落ち", {{8, 2}, {2, 2}}},
      {"四枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}}},
      {"六枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {2, 1}, {8, 1}}},
      {"八枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {2, 1}, {8, 1}, {3, 1}, {7, 1}}},
      {"十枚落ち", {{8, 2}, {2, 2}, {1, 1}, {9, 1}, {2, 1}, {8, 1}, {3, 1}, {7, 1}, {4, 1}, {6, 1}}},
  };
  return table;
}

// Gives the start position for a 手合割 value. An empty value or 平手 is the even game. An unknown name
// gives none, and the caller then leaves the start position as it was.
std::optional<ShogiPosition> handicap_position(std::string_view value) {
  value = trim_white_space(value);
  if (value.empty() || value == "平手") return ShogiPosition::start();
  for (const Handicap& h : handicaps()) {
    if (h.name != value) continue;
    ShogiPosition p = ShogiPosition::start();
    // The pieces are taken off the board and go to neither hand.
    for (const auto& [file, rank] : h.emptied) p.board[shogi_square(file, rank)] = ShogiPiece{};
    p.black_to_move = false;
    return p;
  }
  return std::nullopt;
}

// An unsigned decimal with an optional leading "+".
bool is_move_number(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return false;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // Both tests are needed: "12手" parses as 12 but stops before the end of the word, and a number
  // too large for 32 bits reports an error.
  return error == std::errc{} && end == word.data() + word.size();
}

// Fills one side's hand from text such as "金二 歩十八". Each item is one piece kanji and an optional
// number. Items that start with another character are skipped, and slots not named keep their
// value.
void read_hand(std::string_view text, std::array<std::uint8_t, 7>& hand) {
  std::string spaced(text);
  // U+3000 takes three bytes in UTF-8. Turning it into one ASCII space lets the loop below split
  // at a single character.
  for (std::size_t at = 0; (at = spaced.find("\u3000", at)) != std::string::npos;) spaced.replace(at, 3, " ");
  std::string_view rest = spaced;
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view item = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    if (item.empty()) continue;
    const Utf8Sequence first = decode_utf8_at(item, 0);
    if (first.length == 0) continue;
    // The order must match the hand slots R B G S N L P of shogi_hand_slot, because the index
    // found here is used directly as the slot.
    static constexpr std::u32string_view kHandKanji = U"飛角金銀桂香歩";
    const std::size_t slot = kHandKanji.find(first.code_point);
    if (slot == std::u32string_view::npos) continue;
    // A kanji without a number means one piece. The cap of 18 is the number of pawns in a set and
    // keeps the value within a byte. 歩十八 gives 18.
    const auto count = parse_kanji_number(item.substr(first.length));
    hand[slot] = static_cast<std::uint8_t>(std::min<std::uint32_t>(count.value_or(1), 18));
  }
}

}  // namespace

std::optional<ShogiPosition> parse_kif_board(const std::vector<std::string>& rows, std::string_view black_hand,
                                             std::string_view white_hand, bool white_to_move) {
  // Rows after the ninth are ignored.
  if (rows.size() < 9) return std::nullopt;
  ShogiPosition p;
  for (int rank = 0; rank < 9; ++rank) {
    std::string_view row = rows[rank];
    while (row.starts_with('|')) row.remove_prefix(1);
    // The cut at the closing bar drops the rank label, so "|v香v桂v銀v金v玉v金v銀v桂v香|一" leaves 18 code
    // points, two for each square.
    row = row.substr(0, row.find('|'));
    const std::u32string points = to_code_points(row);
    // Pair 0 is file 9, since rows are written from White's left edge as seen by Black. A short
    // row leaves its remaining squares empty.
    for (std::size_t pair = 0; pair < 9 && pair * 2 + 1 < points.size(); ++pair) {
      const char32_t owner = points[pair * 2];
      const char32_t kanji = points[pair * 2 + 1];
      const auto kind = kif_piece_kind(kanji);
      if (!kind) continue;
      // Only a 'v' before the kanji marks a white piece. With a space or another character there
      // the piece is black.
      p.board[rank * 9 + pair] = ShogiPiece{*kind, owner != U'v', kif_promoted_kanji(kanji)};
    }
  }
  read_hand(black_hand, p.hands[0]);
  read_hand(white_hand, p.hands[1]);
  p.black_to_move = !white_to_move;
  return p;
}

// Reads either a special word or a move, and returns neither when the text fits no form. The
// position is needed only when the text names no source square. The result still has to pass
// apply_shogi_move, which checks it against the board.
KifMoveReading parse_kif_move(std::string_view text, const ShogiPosition& position,
                              std::optional<std::uint8_t> previous_destination) {
  using Kind = KifSpecial::Kind;
  struct SpecialWord {
    std::string_view word;
    Kind kind;
  };
  static constexpr SpecialWord kSpecials[] = {
      {"投了", Kind::Loss},     {"詰み", Kind::Loss},     {"反則負け", Kind::Loss}, {"切れ負け", Kind::Loss},
      {"反則勝ち", Kind::Loss}, {"千日手", Kind::Draw},   {"持将棋", Kind::Draw},   {"中断", Kind::Undecided},
      {"封じ手", Kind::Undecided},
  };
  for (const SpecialWord& s : kSpecials)
    if (text == s.word) return {std::nullopt, KifSpecial{s.kind}};

  std::u32string points;
  for (char32_t c : to_code_points(text))
    if (c != U' ' && c != U'\u3000') points += c;
  if (points.empty()) return {};

  ShogiMove move;
  std::size_t at = 0;
  if (points[0] == U'同') {
    // 同 repeats the destination of the move before, so it cannot be read on the first move of a
    // game.
    if (!previous_destination) return {};
    move.to = *previous_destination;
    move.same_square = true;
    at = 1;
  } else {
    if (points.size() < 2) return {};
    const auto file = parse_kanji_number(from_code_points(points.substr(0, 1)));
    const auto rank = parse_kanji_number(from_code_points(points.substr(1, 1)));
    if (!file || !rank || *file < 1 || *file > 9 || *rank < 1 || *rank > 9) return {};
    move.to = shogi_square(static_cast<int>(*file), static_cast<int>(*rank));
    at = 2;
  }
  // Skips the 成 in names such as 成銀, where it says that the piece is already promoted. The board
  // supplies that state, so only the kind is read here.
  if (at < points.size() && points[at] == U'成') ++at;
  if (at >= points.size()) return {};
  const auto kind = kif_piece_kind(points[at]);
  if (!kind) return {};
  move.kind = *kind;
  const std::u32string suffix = points.substr(at + 1);
  // Only a 成 directly after the piece asks for promotion. In "２二角成(88)" it does, while 不成 starts
  // with another character and leaves the flag false.
  move.promote = suffix.starts_with(U'成');
  const bool says_drop = suffix.starts_with(U'打');

  std::optional<std::uint8_t> source;
  if (const std::size_t open = suffix.find(U'('); open != std::u32string::npos) {
    const std::size_t close = suffix.find(U')', open);
    const std::u32string digits = suffix.substr(open + 1, close == std::u32string::npos ? close : close - open - 1);
    // The source is file then rank in ASCII digits, so "(77)" is file 7, rank 7. Other contents
    // leave the source empty, and the move goes through the search below.
    if (digits.size() == 2 && digits[0] >= U'1' && digits[0] <= U'9' && digits[1] >= U'1' && digits[1] <= U'9')
      source = shogi_square(static_cast<int>(digits[0] - U'0'), static_cast<int>(digits[1] - U'0'));
  }
  if (says_drop) {
    move.drop = true;
    move.promote = false;
  } else if (source) {
    move.from = *source;
  } else {
    // With neither 打 nor a source square, the board decides. If the side to move has exactly one
    // piece of this kind there, that piece moves. Otherwise the move is taken as a drop, and from
    // is then not used.
    int found = 0;
    for (std::uint8_t square = 0; square < 81; ++square) {
      const ShogiPiece& piece = position.board[square];
      if (piece.kind == move.kind && piece.black == position.black_to_move) {
        ++found;
        move.from = square;
      }
    }
    if (found != 1) {
      move.drop = true;
      move.promote = false;
    }
  }
  return {move, std::nullopt};
}

// Reads the text line by line, in the order comment, diagram row, variation, header, turn, result,
// move. The order matters: a 変化 line also contains a colon and would be taken as a header if that
// test came first.
void read_kif_text(ShogiReading& reading, std::string_view text) {
  GameRecord& record = reading.record;
  // Starts with the main line, so lines.back() is valid from the first text line on.
  std::vector<KifLine> lines{KifLine{}};
  std::vector<std::string> board_rows;
  std::string black_hand, white_hand;
  bool white_to_move_in_diagram = false;

  // Applying the diagram waits until the first move or the end of the text, because the hand and
  // turn lines may stand below it. The rows are cleared in either case, so one diagram is tried
  // once.
  const auto take_board = [&] {
    if (board_rows.empty()) return;
    if (record.nodes.empty())
      if (auto p = parse_kif_board(board_rows, black_hand, white_hand, white_to_move_in_diagram))
        reading.set_start(*p);
    board_rows.clear();
  };
  // The start position counts as ply 0.
  const auto ply_of = [&](std::optional<std::uint32_t> node) -> std::uint32_t {
    return node ? record.nodes[*node].move_number : 0;
  };

  std::size_t line_number = 0;
  bool stop = false;
  while (!text.empty() && !stop) {
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    ++line_number;
    const std::string_view line = shogi_text_line(raw);
    if (line.empty()) continue;
    // Fetched again for every text line, because push_back on lines may move the entries. The
    // variation branch therefore continues right after its push.
    KifLine& current = lines.back();

    if (line.starts_with('#')) continue;
    if (line.starts_with('*')) {
      std::string_view body = line;
      while (body.starts_with('*')) body.remove_prefix(1);
      body = trim_white_space(body);
      // Before the first move of the main line, comments go to the introduction. Directly after a
      // 変化 line they go to the node it branches from.
      if (current.last) append_shogi_comment(record.nodes[*current.last].comment_after, body);
      else append_shogi_comment(record.intro_comment, body);
      continue;
    }
    if (line.starts_with('|')) {
      if (board_rows.size() < 64) board_rows.emplace_back(line);
      continue;
    }
    if (line.starts_with("変化：") || line.starts_with("変化:")) {
      if (lines.size() >= SHOGI_LINE_LIMIT || record.nodes.size() >= MAX_GAME_NODES) {
        stop = true;
        break;
      }
      // The wide colon is three bytes and the ASCII one is one, so the second prefix is 7 bytes
      // long.
      const std::string_view after = line.substr(line.starts_with("変化：") ? std::string_view("変化：").size() : 7);
      const std::uint32_t n = parse_kanji_number(trim_white_space(after)).value_or(0);
      // The number names the first move of the variation, so it branches after the ply before it.
      // "変化：8手" gives n = 8 and target 7.
      const std::uint32_t target = n == 0 ? 0 : n - 1;
      KifLine fresh;
      // The newest line that reaches the target ply is used, so nested variations attach to the
      // closest block above them. From its last node the parents are followed back to the target
      // ply. With target 0 the walk runs past the first move, and last stays empty.
      for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!it->last) {
          if (target == 0) break;
          continue;
        }
        if (ply_of(it->last) < target) continue;
        std::optional<std::uint32_t> node = it->last;
        while (node && ply_of(node) > target) node = record.nodes[*node].parent;
        fresh.last = node;
        break;
      }
      lines.push_back(fresh);
      continue;
    }

    std::size_t colon = line.find("：");
    std::size_t colon_size = 3;
    if (colon == std::string_view::npos) {
      colon = line.find(':');
      colon_size = 1;
    }
    if (colon != std::string_view::npos) {
      const std::string_view key = trim_white_space(line.substr(0, colon));
      // Move lines with clock times also contain a colon, as in "1 ７六歩(77) (0:05/...)". A key that
      // begins with a digit is therefore passed on to the move code.
      if (key.empty() || !(key.front() >= '0' && key.front() <= '9')) {
        const std::string_view value = line.substr(colon + colon_size);
        // The record uses chess names: shogi's Black is stored as White, and "1-0" is a win for 先手
        // or 下手.
        if (key == "先手" || key == "下手") add_shogi_tag(record, "White", value);
        else if (key == "後手" || key == "上手") add_shogi_tag(record, "Black", value);
        else if (key == "棋戦") add_shogi_tag(record, "Event", value);
        else if (key == "場所") add_shogi_tag(record, "Site", value);
        else if (key == "戦型") add_shogi_tag(record, "Opening", value);
        else if (key == "開始日時") add_shogi_tag(record, "Date", first_word_or_all(value));
        else if (key == "手合割") {
          add_shogi_tag(record, "Handicap", value);
          // Once a node exists its positions rest on the old start, so a later header must not
          // change it.
          if (record.nodes.empty())
            if (auto p = handicap_position(value)) reading.set_start(*p);
        } else if (key == "先手の持駒" || key == "下手の持駒") black_hand = value;
        else if (key == "後手の持駒" || key == "上手の持駒") white_hand = value;
        continue;
      }
    }
    if (line.starts_with("後手番") || line.starts_with("上手番")) {
      white_to_move_in_diagram = true;
      continue;
    }
    if (line.starts_with("まで")) {
      // The first result found stays, so a special word in the main line takes precedence over
      // this closing line.
      if (!record.result.empty()) continue;
      if (line.find("先手の勝") != std::string_view::npos || line.find("下手の勝") != std::string_view::npos)
        record.result = "1-0";
      else if (line.find("後手の勝") != std::string_view::npos || line.find("上手の勝") != std::string_view::npos)
        record.result = "0-1";
      else if (line.find("千日手") != std::string_view::npos || line.find("持将棋") != std::string_view::npos)
        record.result = "1/2-1/2";
      continue;
    }

    const std::vector<std::string_view> words = split_at_white_space(line);
    if (words.size() < 2 || !is_move_number(words[0])) continue;
    std::string move_text(words[1]);
    // When white space split 同 from its piece, the next word completes the move.
    if (move_text == "同" && words.size() > 2) move_text += words[2];
    if (record.nodes.empty()) take_board();
    if (current.ended) continue;
    // The reference may point into reading.after, which apply_shogi_move extends. It must not be
    // used after a move has been applied.
    const ShogiPosition& position = reading.position_at(current.last);
    std::optional<std::uint8_t> previous;
    if (current.last) previous = record.nodes[*current.last].to_square;
    const KifMoveReading read = parse_kif_move(move_text, position, previous);
    if (read.move) {
      if (auto id = apply_shogi_move(reading, current.last, *read.move)) {
        current.last = id;
      } else {
        current.ended = true;
        reading.note_failure(move_text);
      }
    } else if (read.special) {
      const bool black_to_move = position.black_to_move;
      current.ended = true;
      // Special words inside variations end their block but do not set the result of the game.
      if (lines.size() == 1 && record.result.empty()) {
        switch (read.special->kind) {
          case KifSpecial::Kind::Draw: record.result = "1/2-1/2"; break;
          case KifSpecial::Kind::Undecided: record.result = "*"; break;
          case KifSpecial::Kind::Loss: record.result = black_to_move ? "0-1" : "1-0"; break;
        }
      }
    }
  }
  // A text with a diagram but no moves gets its start position here.
  if (record.nodes.empty()) take_board();
}

}  // namespace quendral::chess
