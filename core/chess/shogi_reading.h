#pragma once
// What the KIF and CSA readers share while they read one record: the
// record being built, the start position and the position after every node,
// the move of a line applied with its label, and the tags.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/chess/shogi_record.h"

namespace quendral::chess {

struct ShogiMove {
  bool drop = false;
  std::uint8_t from = 0;  // board moves only
  std::uint8_t to = 0;
  char32_t kind = 'P';
  bool promote = false;
  bool same_square = false;
};

struct ShogiReading {
  GameRecord record;
  ShogiPosition start = ShogiPosition::start();
  std::vector<ShogiPosition> after;  // by node id

  ShogiReading() { record.start_fen = SHOGI_START_SFEN; }
  const ShogiPosition& position_at(std::optional<std::uint32_t> node) const { return node ? after[*node] : start; }
  void set_start(const ShogiPosition& position);
  // Sets the note for the first move that cannot be played.
  void note_failure(std::string_view move_text);
};

// Plays the move after `last` (none: from the start position); the new
// node's id, or none when it cannot be played.
std::optional<std::uint32_t> apply_shogi_move(ShogiReading& reading, std::optional<std::uint32_t> last,
                                              const ShogiMove& move);

void add_shogi_tag(GameRecord& record, std::string_view name, std::string_view value);

// Appends to a comment, one space between, while it is shorter than 64 KiB.
void append_shogi_comment(std::string& comment, std::string_view text);

// The hand slot of a kind (R B G S N L P), or none for the king.
std::optional<std::size_t> shogi_hand_slot(char32_t kind);

// A line of the text: at most its first 4,096 characters, trailing white
// space removed.
std::string_view shogi_text_line(std::string_view line);

// The first word of a header value, or the whole value when it has one word.
std::string_view first_word_or_all(std::string_view value);

void read_kif_text(ShogiReading& reading, std::string_view text);
void read_csa_text(ShogiReading& reading, std::string_view text);

// KIF move text and board diagrams.
struct KifSpecial {
  enum class Kind : std::uint8_t { Loss, Draw, Undecided };
  Kind kind = Kind::Undecided;
};
struct KifMoveReading {
  std::optional<ShogiMove> move;
  std::optional<KifSpecial> special;
};
KifMoveReading parse_kif_move(std::string_view text, const ShogiPosition& position,
                              std::optional<std::uint8_t> previous_destination);
std::optional<ShogiPosition> parse_kif_board(const std::vector<std::string>& rows, std::string_view black_hand,
                                             std::string_view white_hand, bool white_to_move);

struct CsaPiece {
  char32_t kind = 'P';
  bool promoted = false;
};
std::optional<CsaPiece> csa_piece(std::string_view code);

}  // namespace quendral::chess
