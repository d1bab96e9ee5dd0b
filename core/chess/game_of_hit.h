#pragma once
// The game a search hit came from: the hit's snippet (matched words between
// U+0001 and U+0002) is matched against the summary lines of the file's
// games, walked in the order of its game list, so the answer is the game's
// row there.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral::chess {

struct SearchWord {
  std::string text;  // lower case
  bool highlighted = false;
  bool operator==(const SearchWord&) const = default;
};

// Runs of letters and digits in lower case; U+0001 and U+0002 switch the
// highlight on and off; soft hyphens and zero-width characters are skipped.
std::vector<SearchWord> split_search_words(std::string_view text);

struct HitMatcher {
  std::vector<SearchWord> snippet;
  std::vector<std::string> highlighted;
  std::size_t first_highlighted = 0;
  std::deque<std::pair<std::string, std::uint32_t>> window;  // word, game
  std::optional<std::uint32_t> exact;
  std::uint64_t best_score = 0;
  std::optional<std::uint32_t> partial;
  std::uint32_t current_game = 0;
};

// None when the snippet holds no word.
std::optional<HitMatcher> new_hit_matcher(std::string_view snippet);
// Feeds the text of the next game; false once the snippet is found.
bool feed_hit_matcher(HitMatcher& matcher, std::string_view game_text);
// The game's number in file order, from 0; none when no game holds the
// snippet's highlighted words or the file cannot be read.
std::optional<std::uint32_t> find_game_of_hit(const std::string& path, std::string_view snippet);

}  // namespace quendral::chess
