/*
 * Converts the filter's year range to and from one line of text and steps the list's sort key.
 * years_text writes the form that apply_years_text reads, so a range with one open side, such as
 * "1990-", comes back unchanged. The two years are not compared with each other.
 */
#include <array>
#include <charconv>

#include "app/boards/game_list.h"
#include "core/base/trim.h"

namespace quendral {

namespace {

std::optional<std::uint16_t> read_year(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digits must reach the end of the text, so "19x0" and "70000" give no year, just as an
  // empty half does.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string years_text(const GameListFilter& filter) {
  if (!filter.year_from && !filter.year_to) return {};
  std::string text = filter.year_from ? std::to_string(*filter.year_from) : std::string();
  text += '-';
  if (filter.year_to) text += std::to_string(*filter.year_to);
  return text;
}

void apply_years_text(GameListFilter& filter, std::string_view text) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    // A lone year sets both bounds: "1972" reads as 1972 to 1972.
    filter.year_from = filter.year_to = read_year(text);
    return;
  }
  filter.year_from = read_year(text.substr(0, dash));
  filter.year_to = read_year(text.substr(dash + 1));
}

std::uint8_t next_sort_key(std::uint8_t key) {
  // File order, White, White's rating, Black, Black's rating, then the
  // columns in their order.
  constexpr std::array<std::uint8_t, 11> kNext{1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 0};
  return key < kNext.size() ? kNext[key] : 0;
}

}  // namespace quendral
