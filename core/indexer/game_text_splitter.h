#pragma once
// Cuts the text of a chess game file (PGN) into games, line by line: a game
// begins at its tags and ends where the next game's tags begin, brace
// comments may run over lines (and may hold "[" at a line's start), a
// byte-order mark before the first line is dropped, and a game keeps at
// most 16 MiB of text.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quendral {

inline constexpr std::size_t GAME_TEXT_LIMIT = 16777216;  // 16 MiB

class GameTextSplitter {
 public:
  // Receives each complete game's text; answers false to stop.
  using GameFn = std::function<bool(std::string_view game)>;
  explicit GameTextSplitter(GameFn each_game) : each_game_(std::move(each_game)) {}

  // One line with its line break, if it has one. False once the receiver
  // asked to stop.
  bool feed_line(std::string_view line);
  // The end of the file ends the last game.
  bool finish();

 private:
  bool end_game();
  void append(std::string_view line);

  GameFn each_game_;
  std::string text_;
  bool first_line_ = true;
  bool has_tags_ = false;
  bool has_moves_ = false;
  bool has_event_ = false;    // an Event tag with a value
  bool in_comment_ = false;   // a brace comment is still open
  bool full_ = false;        // the game reached its text limit
  bool stopped_ = false;
};

// Every game of `text` (a whole file's text) in order, for callers that
// hold it in memory.
void split_game_text(std::string_view text, const GameTextSplitter::GameFn& each_game);

}  // namespace quendral
