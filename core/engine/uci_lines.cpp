/*
 * Turns the text a UCI engine sends about itself into values. Both entry points split their line
 * at white space and put words back together with single spaces through append_word, so runs of
 * blanks inside a name or value shrink to one. The option parser walks the words once, the last
 * keyword seen deciding where the words after it go; the name function works backwards from the
 * end.
 */
#include "core/engine/uci_lines.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "core/text/white_space.h"

namespace quendral {

namespace {

// The value after a "min" or "max" word: a signed decimal with an optional
// sign; none when it does not read.
std::optional<std::int64_t> option_number(std::string_view word) {
  // std::from_chars reads a minus but no plus, so "+5" must lose its sign first; a second plus is
  // refused.
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  if (word.empty() || word.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

void append_word(std::string& text, std::string_view word) {
  if (!text.empty()) text += ' ';
  text += word;
}

}  // namespace

std::optional<EngineOption> parse_option_line(std::string_view line) {
  std::vector<std::string_view> words = split_at_white_space(line);
  std::size_t i = 0;
  if (!words.empty() && words[0] == "option") i = 1;
  EngineOption option;
  std::string_view keyword;
  bool any_default = false;
  for (; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const bool is_keyword =
        word == "name" || word == "type" || word == "default" || word == "min" || word == "max" || word == "var";
    // Within a name only "type" counts as a keyword, so "name min depth type spin" gives the name
    // "min depth".
    if (is_keyword && (keyword != "name" || word == "type")) {
      keyword = word;
      // Each "var" opens its own choice, and the words up to the next keyword join it.
      if (word == "var") option.choices.emplace_back();
      continue;
    }
    if (keyword == "name") append_word(option.name, word);
    else if (keyword == "default") {
      append_word(option.default_value, word);
      any_default = true;
    } else if (keyword == "var") append_word(option.choices.back(), word);
    else if (keyword == "type") option.type = std::string(word);
    else if (keyword == "min") option.min = option_number(word);
    else if (keyword == "max") option.max = option_number(word);
  }
  if (any_default && option.default_value == "<empty>") option.default_value.clear();
  if (option.name.empty() || option.type.empty()) return std::nullopt;
  return option;
}

std::string engine_name_and_version(std::string_view id_name) {
  std::vector<std::string_view> words = split_at_white_space(id_name);
  while (words.size() > 1) {
    std::string_view last = words.back();
    std::size_t v = 0;
    while (v < last.size() && (last[v] == 'v' || last[v] == 'V')) ++v;
    // A word of nothing but v's is no version, and stopping here keeps rest[0] in range.
    if (v == last.size()) break;
    const std::string_view rest = last.substr(v);
    const bool version = (rest[0] >= '0' && rest[0] <= '9') || (rest.size() >= 3 && rest.starts_with("dev"));
    if (!version) break;
    words.pop_back();
  }
  std::string name;
  for (std::string_view word : words) append_word(name, word);
  return name.empty() ? std::string("engine") : name;
}

}  // namespace quendral
