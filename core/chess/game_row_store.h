#pragma once
// The row of one game in a game list, and the rows of a list in blocks that
// never move once made. The lister writes each row into the room past the
// rows shown, without the list's lock, and shows what it wrote by raising
// the count under the lock: handing over thousands of rows holds the lock
// no longer than one, and a growing list is never copied into a larger
// room (nor its pages faulted in twice). Others read the rows below the
// count they took under the lock; the blocks are added under it too.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "core/base/indexed_iterator.h"

namespace quendral::chess {

inline constexpr std::uint32_t NO_NAME = 0xFFFFFFFF;

// One game of the list. Text files: the byte offset of its first line in the
// decoded text and its length up to the next game (at most 16 MiB);
// databases: the game's number there and length 0.
struct GameSummary {
  std::uint64_t position = 0;
  std::uint32_t length = 0;
  std::uint32_t white = NO_NAME;  // names-table indices
  std::uint32_t black = NO_NAME;
  std::uint32_t event = NO_NAME;
  std::uint32_t opening = NO_NAME;
  std::uint32_t date = 0;  // year × 10,000 + month × 100 + day, 0 for a missing part
  std::uint32_t result_text = NO_NAME;  // the result as written, for games that are not chess
  std::uint16_t white_rating = 0;       // 0: none
  std::uint16_t black_rating = 0;
  std::uint16_t eco = 0;    // (letter − 'A' + 1) × 100 + number: "A00" 100, "E99" 599; 0 none
  std::uint16_t plies = 0;  // of the main line
  std::uint8_t result = 0;  // 0 none, 1 first player wins, 2 second player wins, 3 draw
};
static_assert(sizeof(GameSummary) == 48, "a game-list row is 48 bytes");

class GameRowStore {
 public:
  static constexpr std::size_t kBlockRows = 8192;
  using Block = std::unique_ptr<GameSummary[]>;

  using const_iterator = IndexedIterator<GameRowStore, GameSummary>;

  // The shown rows.
  std::size_t size() const { return shown_; }
  bool empty() const { return shown_ == 0; }
  const GameSummary& operator[](std::size_t i) const { return blocks_[i / kBlockRows][i % kBlockRows]; }
  const GameSummary& at(std::size_t i) const {
    if (i >= shown_) throw std::out_of_range("game row");
    return (*this)[i];
  }
  const GameSummary& front() const { return (*this)[0]; }
  const GameSummary& back() const { return (*this)[shown_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, shown_}; }

  // Writes the row and shows it at once; by the one writer, under the lock.
  void push_back(const GameSummary& row) {
    if (!has_room()) add_block(new_block());
    write(row);
    show_written();
  }

  // The writer's side. Rows written but not yet shown.
  std::size_t written() const { return written_; }
  // Whether a row can be written without a new block.
  bool has_room() const { return written_ < blocks_.size() * kBlockRows; }
  // A block made (and its pages touched) away from the lock.
  static Block new_block() { return std::make_unique<GameSummary[]>(kBlockRows); }
  // Under the lock: the table of blocks changes.
  void add_block(Block block) { blocks_.push_back(std::move(block)); }
  // Without the lock, only when there is room: the row lies past the shown.
  void write(const GameSummary& row) {
    blocks_[written_ / kBlockRows][written_ % kBlockRows] = row;
    ++written_;
  }
  // Under the lock: the rows written are shown.
  void show_written() { shown_ = written_; }

 private:
  std::vector<Block> blocks_;
  std::size_t shown_ = 0;
  std::size_t written_ = 0;
};

}  // namespace quendral::chess
