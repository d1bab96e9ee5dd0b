#pragma once
// The tag lines at the head of a game's text, and the building of a move
// tree from the tokens of its move text as the PGN family places them: a
// variation is an alternative to the move just read, a comment goes after
// the move it follows or before the next one, a glyph to the move before it,
// and variations nested too deep are left out whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/chess/game_record.h"
#include "core/chess/move_text_lexer.h"

namespace quendral::chess {

// Reads the tag lines at the start of the text (byte-order marks and white
// space before each passed over; a line `parse_tag_pair` refuses is
// dropped) into `tags`; gives the rest, the move text.
std::string_view read_tag_section(std::string_view text, std::vector<std::pair<std::string, std::string>>& tags);

class MoveTreeBuilder {
 public:
  explicit MoveTreeBuilder(GameRecord& record) : record_(record) {}

  void open_variation();
  void close_variation();
  // Inside a variation left out: every token but "(" and ")" is passed over.
  bool skipping() const { return skipped_ > 0; }
  // White space collapsed; an empty comment is dropped.
  void comment(std::string_view text);
  void glyph(std::uint8_t nag);
  // Takes what the tree itself keeps: a variation's bounds, a comment, a
  // glyph, and every token of a variation left out. False for a word the
  // reader is to play.
  bool take(const MoveToken& token);

  std::optional<std::uint32_t> current() const { return current_; }
  std::uint32_t depth() const { return depth_; }
  // Appends the move after the current one, with the pending comment before
  // it; it becomes the current move. Its id.
  std::uint32_t add(MoveNode node);

 private:
  GameRecord& record_;
  std::optional<std::uint32_t> current_;
  std::vector<std::optional<std::uint32_t>> saved_;
  std::uint32_t depth_ = 0;
  std::uint32_t skipped_ = 0;
  bool after_move_ = false;
  std::string pending_;
};

}  // namespace quendral::chess
