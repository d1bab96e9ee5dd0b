#pragma once
// The notes a ChessBase game's text carries when something of it could not
// be read, given by the caller in the reader's language; an empty note is
// left out of the text.

#include <string>

namespace quendral::chess {

struct CbhNotes {
  std::string castling_added;  // castling rights were added to the set-up position
  std::string cut;             // the rest of the game could not be read
};

}  // namespace quendral::chess
