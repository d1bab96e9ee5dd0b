#pragma once
// The games of a text records file of the PGN family, found line by line:
// where each game begins and ends, its header and its main-line moves. The
// scanner keeps what it has seen of the game it is in, so it can be fed a
// stream line after line, or a piece of the text that starts where a game
// does and then be carried on over the next piece.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/chess/game_record.h"

namespace quendral::chess {

class TextGameScanner {
 public:
  // `kind`: 0 chess, 4 draughts, 5 xiangqi. With `keep_text` each game
  // comes with its text (at most 16 MiB, decoded as UTF-8 or else
  // Windows-1252) instead of its row's moves, for a caller that reads the
  // moves itself; with `count_every_move` the ply count covers the whole
  // main line, not only the first moves kept for the opening.
  // `at_text_start`: the first line fed is the first of the file (its
  // byte-order mark is skipped).
  TextGameScanner(std::uint8_t kind, bool keep_text, bool count_every_move, bool at_text_start = true);

  // One line as read (its line feed included, at most its first MiB) that
  // starts at byte `at` of the text. A game that the line ends is handed to
  // `each` (the fields and the text kept), which answers false to stop;
  // false here then.
  template <class Each>
  bool feed_line(std::string_view raw, std::uint64_t at, Each&& each) {
    if (read_line(raw, at)) {
      if (!each(static_cast<const GameRowFields&>(fields_), static_cast<std::string_view>(text_))) return false;
      reset();
    }
    take_line();
    return true;
  }

  // The end of the text at byte `end`: the game still open, if any, is
  // handed to `each`; false when it answered false.
  template <class Each>
  bool finish(std::uint64_t end, Each&& each) {
    if (!has_tags_ && !has_moves_) return true;
    fields_.length = end - fields_.position;
    const bool more = each(static_cast<const GameRowFields&>(fields_), static_cast<std::string_view>(text_));
    reset();
    return more;
  }

  // Whether a line that opens with `[`, fed next, would end the game open
  // now (if any) and leave the scanner as a fresh one would be after it: a
  // piece of the text that starts with that line can then be scanned on its
  // own, from a fresh scanner, with the same games coming out.
  bool next_game_at(std::string_view line) const;

 private:
  // Takes in the line (byte-order mark, encoding, the comment it may end);
  // true when it begins the next game, which closes the one open now.
  bool read_line(std::string_view raw, std::uint64_t at);
  // The line read last, into the game it belongs to.
  void take_line();
  void reset();

  GameRowFields fields_;
  std::string text_;
  std::string decoded_;
  std::string_view line_;  // the line read last, maybe in `decoded_`
  std::string_view body_;  // the line from its first byte that is not blank
  std::uint64_t line_at_ = 0;
  std::uint32_t depth_ = 0;
  std::uint8_t kind_;
  bool keep_text_;
  bool count_every_move_;
  bool first_;
  bool has_tags_ = false, has_moves_ = false, in_comment_ = false;
};

}  // namespace quendral::chess
