/*
 * Finds the game a snippet was taken from by comparing words, not raw text: snippet and games go
 * through the same splitter, so case and punctuation do not matter. One matcher is fed game after
 * game and carries its state between them. A run of words equal to the whole snippet ends the
 * search at once; until then the game sharing the most words with it is remembered as second
 * choice.
 */
#include "core/chess/game_of_hit.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/utf8.h"
#include "core/chess/game_summary.h"
#include "core/text/letter_class.h"
#include "core/text/unicode_case.h"

namespace quendral::chess {
namespace {

bool is_word_character(char32_t c) {
  // The bounds spare the calls for signs that are neither: beyond ASCII the first letter is U+00AA
  // and the first numeric U+00B2.
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c > 0xA9 && is_alphabetic(c)) return true;
  return c > 0xB1 && is_numeric(c);
}

}  // namespace

std::vector<SearchWord> split_search_words(std::string_view text) {
  std::vector<SearchWord> words;
  SearchWord current;
  bool highlight = false;
  const auto end_word = [&] {
    if (!current.text.empty()) words.push_back(std::move(current));
    current = SearchWord{};
  };
  for (const char32_t c : to_code_points(text)) {
    if (c == 0x01) {
      highlight = true;
      continue;
    }
    if (c == 0x02) {
      highlight = false;
      continue;
    }
    if (c == 0xAD || c == 0x200B || c == 0x2060 || c == 0xFEFF) continue;
    if (!is_word_character(c)) {
      end_word();
      continue;
    }
    if (c < 0xC0) {
      current.text += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      // The one-byte cast is right for ASCII alone; above it the byte is taken back and UTF-8
      // written instead.
      if (c >= 0x80) {
        current.text.pop_back();
        append_utf8(current.text, c);
      }
    } else {
      std::string one;
      append_utf8(one, c);
      current.text += lower_case(one);
    }
    // Markers do not end a word, so one highlighted character marks all of it.
    if (highlight) current.highlighted = true;
  }
  end_word();
  return words;
}

std::optional<HitMatcher> new_hit_matcher(std::string_view snippet) {
  HitMatcher m;
  m.snippet = split_search_words(snippet);
  // The window comparison needs at least one word: with none it would read from an empty window.
  if (m.snippet.empty()) return std::nullopt;
  bool first = true;
  for (std::size_t i = 0; i < m.snippet.size(); ++i) {
    if (!m.snippet[i].highlighted) continue;
    m.highlighted.push_back(m.snippet[i].text);
    if (first) m.first_highlighted = i;
    first = false;
  }
  return m;
}

bool feed_hit_matcher(HitMatcher& m, std::string_view game_text) {
  const std::vector<SearchWord> words = split_search_words(game_text);
  std::unordered_set<std::string_view> present;
  for (const SearchWord& w : words) present.insert(w.text);
  if (std::all_of(m.highlighted.begin(), m.highlighted.end(), [&](const std::string& w) { return present.contains(w); })) {
    // Starting at 1 lets a game qualify on its highlighted words alone; 3 further snippet words
    // present make 4. On equal scores the earlier game stays.
    std::uint64_t score = 1;
    for (const SearchWord& w : m.snippet) score += present.contains(w.text) ? 1 : 0;
    if (score > m.best_score) {
      m.best_score = score;
      m.partial = m.current_game;
    }
  }
  const std::size_t n = m.snippet.size();
  for (const SearchWord& w : words) {
    // The window is kept across games, since a snippet may run from one game's line into the next.
    m.window.emplace_back(w.text, m.current_game);
    if (m.window.size() > n) m.window.pop_front();
    if (m.window.size() != n) continue;
    bool same = true;
    for (std::size_t i = 0; i < n && same; ++i) same = m.window[i].first == m.snippet[i].text;
    if (same) {
      // Of a window from games 4, 5, 5 with the first highlighted word at 1, the answer is 5.
      m.exact = m.window[m.first_highlighted].second;
      return false;
    }
  }
  ++m.current_game;
  return true;
}

std::optional<std::uint32_t> find_game_of_hit(const std::string& path, std::string_view snippet) {
  std::optional<HitMatcher> matcher = new_hit_matcher(snippet);
  if (!matcher) return std::nullopt;
  const Status walked =
      walk_game_file(path, [&](const GameRowFields& fields) { return feed_hit_matcher(*matcher, game_summary_line(fields)); });
  if (!walked) return std::nullopt;
  if (matcher->exact) return matcher->exact;
  return matcher->partial;
}

}  // namespace quendral::chess
