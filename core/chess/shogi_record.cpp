/*
 * Turns the text of a shogi record into a tree of moves, and converts positions to and from SFEN.
 * parse_shogi_record hands the text to the reader for its form and takes the finished record out
 * of the shared ShogiReading. Moves enter through apply_shogi_move, which copies the position
 * before the move, changes the copy, and stores the new node and position under one id. A start
 * position must be set before the first node, since stored positions are not recomputed. The other
 * helpers decode bytes, read numbers, and limit lines, tags and comments.
 */
#include "core/chess/shogi_record.h"

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/chess/shogi_reading.h"
#include "core/text/encoding_label.h"
#include "core/text/first_characters.h"
#include "core/text/stream_decoder.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// The index of a letter here is its slot in ShogiPosition::hands. The KIF hand reader lists its
// kanji in the same order, so both must change together.
constexpr std::string_view kHandKinds = "RBGSNLP";
constexpr std::uint8_t kHandCapFromText = 18;
constexpr std::size_t kNodeLimit = MAX_GAME_NODES;
// Keeps the number reader from overflowing: even 100000 * 10 + 9 fits easily in 32 bits.
constexpr std::uint32_t kKanjiNumberCap = 100000;

const char* const kRankKanji[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};

std::string piece_kanji(const ShogiPiece& piece) {
  switch (piece.kind) {
    case 'K': return piece.black ? "玉" : "王";
    case 'G': return "金";
    case 'P': return piece.promoted ? "と" : "歩";
    case 'L': return piece.promoted ? "杏" : "香";
    case 'N': return piece.promoted ? "圭" : "桂";
    case 'S': return piece.promoted ? "全" : "銀";
    case 'B': return piece.promoted ? "馬" : "角";
    case 'R': return piece.promoted ? "龍" : "飛";
    default: return "";
  }
}

char sfen_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// Dereferences the result without a test, so SHOGI_START_SFEN must remain a string that parse_sfen
// accepts.
ShogiPosition ShogiPosition::start() { return *parse_sfen(SHOGI_START_SFEN); }

std::optional<std::size_t> shogi_hand_slot(char32_t kind) {
  const std::size_t at = kHandKinds.find(static_cast<char>(kind));
  // The range test matters because the cast above keeps only the low byte: U+0150 would become
  // 0x50, which is 'P'. The king is not in the list and gives none.
  if (kind > 0x7F || at == std::string_view::npos) return std::nullopt;
  return at;
}

// Text that is valid UTF-8, plain ASCII included, is kept as it is after a byte order mark is
// removed. Other bytes are decoded as Shift_JIS.
std::string decode_shogi_text(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (is_valid_utf8(bytes)) return std::string(bytes);
  const auto shift_jis = encoding_for_label("shift_jis");
  if (!shift_jis) return to_valid_utf8(bytes);
  return decode_bytes(*shift_jis, bytes, false);
}

// Reads the board, the side to move and the hands; later fields are ignored. The board must have
// nine rows without overlong ones or unknown letters. Missing turn and hand fields mean Black to
// move and empty hands.
std::optional<ShogiPosition> parse_sfen(std::string_view text) {
  const std::vector<std::string_view> fields = split_at_white_space(text);
  if (fields.empty()) return std::nullopt;
  ShogiPosition p;
  std::string_view board = fields[0];
  int rank = 0;
  while (true) {
    const std::size_t slash = board.find('/');
    const std::string_view row = board.substr(0, slash);
    // Tested before the row is read, so a tenth row cannot write past the 81 squares.
    if (rank >= 9) return std::nullopt;
    int column = 0;
    bool promoted = false;
    for (char c : row) {
      if (c == '+') {
        promoted = true;
      } else if (c >= '0' && c <= '9') {
        // A digit skips that many empty squares. In "1r5b1" the rook lands in column 1 and the
        // bishop in column 7, and the row ends at 9.
        column += c - '0';
        if (column > 9) return std::nullopt;
      } else {
        const char upper = sfen_upper(c);
        if (std::string_view("BGKLNPRS").find(upper) == std::string_view::npos) return std::nullopt;
        if (column >= 9) return std::nullopt;
        // Upper case is Black. The '+' read before the letter applies to this piece alone and is
        // reset afterwards.
        p.board[rank * 9 + column] = ShogiPiece{static_cast<char32_t>(upper), upper == c, promoted};
        promoted = false;
        ++column;
      }
    }
    ++rank;
    if (slash == std::string_view::npos) break;
    board.remove_prefix(slash + 1);
  }
  if (rank != 9) return std::nullopt;
  p.black_to_move = !(fields.size() > 1 && fields[1] == "w");
  if (fields.size() > 2) {
    std::optional<unsigned> pending;
    for (char c : fields[2]) {
      if (c >= '0' && c <= '9') {
        // Collects a count of several digits: "10p" goes from 1 to 10 before the letter uses it.
        // The limit of 99 keeps long digit runs from overflowing.
        pending = std::min(99u, pending.value_or(0) * 10 + static_cast<unsigned>(c - '0'));
        continue;
      }
      const char upper = sfen_upper(c);
      if (const auto slot = shogi_hand_slot(static_cast<unsigned char>(upper)); slot && (c >= 'A' && c <= 'z')) {
        std::uint8_t& count = p.hands[upper == c ? 0 : 1][*slot];
        // A letter without a count adds one. Counts are added up, so a repeated letter raises the
        // slot until the cap of 18.
        const unsigned raised = std::min(255u, count + pending.value_or(1));
        count = static_cast<std::uint8_t>(std::min<unsigned>(raised, kHandCapFromText));
        pending.reset();
      }
    }
  }
  return p;
}

// Writes three fields, board, turn and hands, in the form parse_sfen reads. No move number is
// added.
std::string shogi_position_sfen(const ShogiPosition& position) {
  std::string out;
  for (int rank = 0; rank < 9; ++rank) {
    if (rank > 0) out += '/';
    int empty = 0;
    for (int column = 0; column < 9; ++column) {
      const ShogiPiece& piece = position.board[rank * 9 + column];
      if (piece.kind == 0) {
        ++empty;
        continue;
      }
      // A run of empty squares is written as one digit when a piece or the end of the row closes
      // it, so an empty row becomes "9".
      if (empty > 0) out += static_cast<char>('0' + empty);
      empty = 0;
      if (piece.promoted) out += '+';
      out += piece.black ? static_cast<char>(piece.kind) : ascii_lower(static_cast<char>(piece.kind));
    }
    if (empty > 0) out += static_cast<char>('0' + empty);
  }
  out += position.black_to_move ? " b " : " w ";
  std::string hands;
  for (int side = 0; side < 2; ++side)
    for (std::size_t slot = 0; slot < kHandKinds.size(); ++slot) {
      const unsigned count = position.hands[side][slot];
      if (count == 0) continue;
      // A single piece is written without a count: one black pawn is "P", two are "2P".
      if (count >= 2) hands += std::to_string(count);
      hands += side == 0 ? kHandKinds[slot] : ascii_lower(kHandKinds[slot]);
    }
  out += hands.empty() ? "-" : hands;
  return out;
}

std::optional<std::uint8_t> is_shogi_record_path(std::string_view name) {
  const std::string lower = ascii_lower(name);
  if (lower.ends_with(".kif") || lower.ends_with(".kifu")) return SHOGI_KIF;
  if (lower.ends_with(".csa")) return SHOGI_CSA;
  return std::nullopt;
}

// Reads leading digits in ASCII, full-width or kanji form and stops at the first other character,
// so "8手" gives 8. Text without a leading number gives none, which callers can tell from zero.
std::optional<std::uint32_t> parse_kanji_number(std::string_view text) {
  const std::u32string points = to_code_points(text);
  std::uint32_t value = 0;
  bool any = false;
  bool after_ten = false;
  for (char32_t c : points) {
    std::optional<std::uint32_t> digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= U'０' && c <= U'９') digit = c - U'０';
    else {
      static constexpr char32_t kKanji[] = U"一二三四五六七八九";
      for (std::uint32_t i = 0; i < 9; ++i)
        if (kKanji[i] == c) digit = i + 1;
    }
    if (digit) {
      // After 十 a digit is added; elsewhere it shifts the value by one decimal place. 二十三 goes 2,
      // 20, 23, while "23" goes 2, 23.
      value = after_ten ? value + *digit : value * 10 + *digit;
      after_ten = false;
    } else if (c == U'十') {
      // A 十 with nothing before it counts as one ten, so 十八 is 10 + 8 = 18.
      value = std::max<std::uint32_t>(value, 1) * 10;
      after_ten = true;
    } else {
      break;
    }
    value = std::min(value, kKanjiNumberCap);
    any = true;
  }
  if (!any) return std::nullopt;
  return value;
}

void ShogiReading::set_start(const ShogiPosition& position) {
  start = position;
  // The usual start keeps the constant's own text; other positions are written out by
  // shogi_position_sfen.
  record.start_fen = position == ShogiPosition::start() ? std::string(SHOGI_START_SFEN) : shogi_position_sfen(position);
}

void ShogiReading::note_failure(std::string_view move_text) {
  // Keeps the first failure; later ones, such as those in variations, do not replace it.
  if (record.error_note) return;
  record.error_note = std::to_string(record.nodes.size() + 1) + " " + std::string(move_text);
}

// Checks that the mover owns the piece, that a drop has a piece in hand and an empty square, and
// that a capture does not hit an own piece. How the piece travels is not tested. Each refusal
// returns before the record is touched.
std::optional<std::uint32_t> apply_shogi_move(ShogiReading& reading, std::optional<std::uint32_t> last,
                                              const ShogiMove& move) {
  GameRecord& record = reading.record;
  if (record.nodes.size() >= kNodeLimit || move.to >= 81) return std::nullopt;
  // Must be a copy: the old position stays valid for variations that branch from it.
  ShogiPosition p = reading.position_at(last);
  const bool black = p.black_to_move;
  const int side = black ? 0 : 1;
  ShogiPiece moved;
  bool promotes = false;
  if (move.drop) {
    const auto slot = shogi_hand_slot(move.kind);
    if (!slot || p.hands[side][*slot] == 0 || p.board[move.to].kind != 0) return std::nullopt;
    --p.hands[side][*slot];
    moved = ShogiPiece{move.kind, black, false};
    p.board[move.to] = moved;
  } else {
    if (move.from >= 81) return std::nullopt;
    moved = p.board[move.from];
    if (moved.kind == 0 || moved.black != black) return std::nullopt;
    const ShogiPiece target = p.board[move.to];
    if (target.kind != 0) {
      if (target.black == black) return std::nullopt;
      // A captured piece joins the mover's hand by kind alone, which drops its promotion. A king
      // has no slot and goes to no hand. The limit of 255 stops the byte from wrapping to zero.
      if (const auto slot = shogi_hand_slot(target.kind))
        p.hands[side][*slot] = static_cast<std::uint8_t>(std::min(255, p.hands[side][*slot] + 1));
    }
    // A piece that is already promoted gets no 成 in its label, even if the text asks for it.
    promotes = move.promote && !moved.promoted;
    ShogiPiece landed = moved;
    landed.promoted = moved.promoted || move.promote;
    p.board[move.from] = ShogiPiece{};
    p.board[move.to] = landed;
  }
  p.black_to_move = !black;

  MoveNode node;
  node.san = black ? "▲" : "△";
  if (move.same_square) {
    node.san += "同\u3000";
  } else {
    // Squares count from file 9 of rank 1. Square 10 is file 9 - 1 = 8 and rank 10 / 9 + 1 = 2,
    // written ８二.
    const int file = 9 - move.to % 9;
    const int rank = move.to / 9 + 1;
    append_utf8(node.san, U'０' + static_cast<char32_t>(file));
    node.san += kRankKanji[rank - 1];
  }
  // Uses the piece as it was before the move, so a promoting bishop reads 角成 and not 馬.
  node.san += piece_kanji(moved);
  if (move.drop) node.san += "打";
  else if (promotes) node.san += "成";
  node.fen_after = shogi_position_sfen(p);
  node.parent = last;
  if (last) {
    // This reference is valid only until the push_back below, which may move the nodes.
    const MoveNode& parent = record.nodes[*last];
    node.move_number = parent.move_number + 1;
    // The first child continues its parent's line at the same depth; each later child is a
    // variation one level deeper. Root moves follow the same rule.
    node.depth = parent.depth + (parent.children.empty() ? 0 : 1);
  } else {
    node.move_number = 1;
    node.depth = record.root_moves.empty() ? 0 : 1;
  }
  if (!move.drop) node.from_square = move.from;
  node.to_square = move.to;
  node.white = true;
  const auto id = static_cast<std::uint32_t>(record.nodes.size());
  // Both vectors must grow together, since position_at looks up a node's position by the node's
  // id.
  record.nodes.push_back(std::move(node));
  reading.after.push_back(p);
  if (last) record.nodes[*last].children.push_back(id);
  else record.root_moves.push_back(id);
  return id;
}

void add_shogi_tag(GameRecord& record, std::string_view name, std::string_view value) {
  value = trim_white_space(value);
  if (value.empty() || record.tags.size() >= SHOGI_TAG_LIMIT) return;
  record.tags.emplace_back(std::string(name), std::string(first_characters_of(value, SHOGI_TEXT_CHARACTERS)));
}

void append_shogi_comment(std::string& comment, std::string_view text) {
  // The size is tested before appending, so the last text added may carry the comment past the
  // limit.
  if (text.empty() || comment.size() >= SHOGI_COMMENT_BYTES) return;
  if (!comment.empty()) comment += ' ';
  comment += text;
}

std::string_view shogi_text_line(std::string_view line) {
  line = first_characters_of(line, SHOGI_TEXT_CHARACTERS);
  const std::string_view trimmed = trim_white_space(line);
  if (trimmed.empty()) return {};
  // Leading white space is kept: the offset of the trimmed view plus its length marks where the
  // text ends.
  return line.substr(0, static_cast<std::size_t>(trimmed.data() - line.data()) + trimmed.size());
}

std::string_view first_word_or_all(std::string_view value) {
  const auto words = split_at_white_space(value);
  return words.empty() ? trim_white_space(value) : words.front();
}

// A form other than SHOGI_CSA is read as KIF. A record whose text gave no result ends as "*".
GameRecord parse_shogi_record(std::string_view text, std::uint8_t form) {
  ShogiReading reading;
  if (form == SHOGI_CSA) read_csa_text(reading, text);
  else read_kif_text(reading, text);
  if (reading.record.result.empty()) reading.record.result = "*";
  return std::move(reading.record);
}

}  // namespace quendral::chess
