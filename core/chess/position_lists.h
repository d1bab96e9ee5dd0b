#pragma once
// Position lists (EPD and FEN files): one item per line that holds
// something, with the position written back as FEN when the line reads as
// one, the rest of the line as its operations, and the line's number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::chess {

struct PositionLine {
  std::string operations;
  std::optional<std::string> position;
  std::uint64_t line = 0;
};

// Reads the caller's text in place, one item per request, at most `limit`.
class PositionLines {
 public:
  PositionLines(std::string_view text, std::uint64_t limit) : rest_(text), left_(limit) {}
  std::optional<PositionLine> next();

 private:
  std::string_view rest_;
  std::uint64_t left_;
  std::uint64_t line_ = 0;
  bool done_ = false;
};

inline PositionLines positions_from_lines(std::string_view text, std::uint64_t limit) {
  return PositionLines(text, limit);
}

}  // namespace quendral::chess
