#pragma once
// The top-level game trees of SGF text read straight from its bytes, piece
// by piece as a file is read: for each tree what the event walk of
// go_game_walk.h finds (its byte range, number, first node and main-line
// moves), without an event per token. The bytes between the tokens that
// matter are passed over in runs, and only the first node's values are
// kept.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/games/go_game_summary.h"

namespace quendral {

class GoTreeScan {
 public:
  // Reads the next piece of the text (the pieces in order, without gaps).
  // `each` gets every tree that closes in the piece and answers false to
  // stop: then the rest is not read and feed answers false.
  bool feed(std::string_view piece, const std::function<bool(GoGameSummary&)>& each);

 private:
  enum class State : std::uint8_t { Between, Identifier, Gap, Value, Escaped };

  void enter_tree(std::uint64_t offset);
  void keep_bytes(const unsigned char* from, const unsigned char* to);  // of the value kept
  void keep_property(std::uint64_t identifier, unsigned size);       // of the first node
  // Within a tree; false when `each` answered false.
  bool leave_tree(std::uint64_t offset, const std::function<bool(GoGameSummary&)>& each);

  State state_ = State::Between;
  std::uint64_t base_ = 0;  // offset of the next piece's first byte
  std::size_t depth_ = 0;
  std::size_t nodes_ = 0;  // of the current top-level tree
  std::uint64_t found_ = 0;
  bool counting_ = false;  // still on the main line
  // The property being read: its upper-case letters (at most 8, the first
  // in the lowest byte), its values so far and the first value when the
  // first node keeps it.
  std::uint64_t identifier_ = 0;
  std::uint8_t identifier_size_ = 0;
  std::size_t values_ = 0;
  bool keeping_ = false;
  std::string value_;
  GoGameSummary summary_;
  SgfRootProperties root_;
};

}  // namespace quendral
