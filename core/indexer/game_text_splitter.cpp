/*
 * Cuts game text fed line by line into single games. Tag lines and move text set flags that
 * decide, at a later tag line, whether the collected game is finished and goes to the callback;
 * the last game goes only when `finish` is called. Once the callback answers false, further lines
 * are refused.
 */
#include "core/indexer/game_text_splitter.h"

namespace quendral {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view without_leading_blanks(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_blank(line[at])) ++at;
  return line.substr(at);
}

// The value of a tag line `[Name "value"]` when the name is `name`.
bool tag_has_value(std::string_view line, std::string_view name) {
  line = without_leading_blanks(line);
  if (line.empty() || line[0] != '[') return false;
  line.remove_prefix(1);
  // `[EventDate "x"]` passes this prefix test for "Event" but fails below, where a quote is
  // expected instead of "D".
  if (line.substr(0, name.size()) != name) return false;
  line.remove_prefix(name.size());
  line = without_leading_blanks(line);
  if (line.empty() || line[0] != '"') return false;
  return line.size() > 1 && line[1] != '"';
}

// Move text: whether a brace comment is still open at the line's end. A ";"
// outside a comment comments out the rest of the line.
bool comment_open_after(std::string_view line, bool open) {
  // Braces do not nest: "{a {b} c" is closed at the first "}".
  for (char c : line) {
    if (open) {
      if (c == '}') open = false;
    } else if (c == '{') {
      open = true;
    } else if (c == ';') {
      break;
    }
  }
  return open;
}

}  // namespace

void GameTextSplitter::append(std::string_view line) {
  if (full_) return;
  if (text_.size() + line.size() <= GAME_TEXT_LIMIT) text_.append(line);
  else full_ = true;  // the rest of this game is left out
}

bool GameTextSplitter::end_game() {
  const bool had_game = has_tags_ || has_moves_;
  // The state is cleared before the callback runs; text with neither tags nor moves is dropped.
  std::string game = std::move(text_);
  text_.clear();
  has_tags_ = has_moves_ = has_event_ = in_comment_ = full_ = false;
  if (had_game && !each_game_(game)) stopped_ = true;
  return !stopped_;
}

bool GameTextSplitter::feed_line(std::string_view line) {
  if (stopped_) return false;
  if (first_line_) {
    first_line_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  const std::string_view content = without_leading_blanks(line);
  const bool event_line = content.starts_with("[Event \"");
  // A new event tag ends a comment left open, so a missing "}" cannot swallow the games after it.
  if (event_line && in_comment_) in_comment_ = false;

  if (in_comment_) {
    has_moves_ = true;
    in_comment_ = comment_open_after(line, true);
    append(line);
    return true;
  }
  if (content.empty()) {
    if (has_tags_ || has_moves_) append(line);
    return true;
  }
  if (content[0] == '[') {
    // A tag after moves starts a new game. Without moves only a second event line does, so `[Event
    // "A"]` and `[Event "B"]` in a row make two games.
    if (has_moves_ || (event_line && has_event_)) {
      if (!end_game()) return false;
    }
    // Before a game begins the text can hold only "%" lines, which are dropped here.
    if (!has_tags_ && !has_moves_) {
      text_.clear();
      full_ = false;
    }
    has_tags_ = true;
    if (tag_has_value(content, "Event")) has_event_ = true;
    append(line);
    return true;
  }
  if (!has_tags_ && !has_moves_) {
    text_.clear();
    full_ = false;
  }
  if (content[0] == '%') {
    append(line);
    return true;
  }
  has_moves_ = true;
  in_comment_ = comment_open_after(line, false);
  append(line);
  return true;
}

bool GameTextSplitter::finish() {
  if (stopped_) return false;
  return end_game();
}

void split_game_text(std::string_view text, const GameTextSplitter::GameFn& each_game) {
  GameTextSplitter splitter(each_game);
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::size_t take = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!splitter.feed_line(text.substr(0, take))) return;
    text.remove_prefix(take);
  }
  (void)splitter.finish();
}

}  // namespace quendral
