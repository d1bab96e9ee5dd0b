/*
 * Splits PGN-like lines into games, gathering each game's tags, move summary and byte range. A
 * line passes through two steps in a fixed order: read_line decodes it and tells whether it closes
 * the open game, then take_line adds it to the game now open. Between the two, the finished game
 * is handed over and reset, so the line that closes one game is the first of the next.
 */
#include "core/chess/text_game_scanner.h"

#include "core/base/utf8.h"
#include "core/chess/pgn_game.h"
#include "core/chess/game_summary.h"
#include "core/base/ascii_case.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view first_non_blank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && blank_char(line[i])) ++i;
  return line.substr(i);
}

void take_tag(GameRowFields& f, std::string_view name, std::string_view value) {
  struct Field {
    std::string_view name;
    std::string GameRowFields::*field;
  };
  static constexpr Field kFields[] = {
      {"White", &GameRowFields::white},       {"Red", &GameRowFields::white},
      {"Black", &GameRowFields::black},       {"WhiteElo", &GameRowFields::white_elo},
      {"BlackElo", &GameRowFields::black_elo}, {"Result", &GameRowFields::result},
      {"Date", &GameRowFields::date},         {"Event", &GameRowFields::event},
      {"Site", &GameRowFields::site},         {"ECO", &GameRowFields::eco},
      {"Opening", &GameRowFields::opening},   {"Variation", &GameRowFields::variation},
  };
  // Most tags are none of these: their lengths tell.
  if (name.size() < 3 || name.size() > 9) return;
  for (const Field& field : kFields)
    if (ascii_equal_any_case(name, field.name)) {
      // The field keeps its room from the game before.
      (f.*field.field).assign(value);
      return;
    }
}

}  // namespace

TextGameScanner::TextGameScanner(std::uint8_t kind, bool keep_text, bool count_every_move, bool at_text_start)
    : kind_(kind), keep_text_(keep_text), count_every_move_(count_every_move), first_(at_text_start) {
  fields_.kind = kind;
}

// Makes the same decision as read_line but changes no state, so the two tests must stay in step.
bool TextGameScanner::next_game_at(std::string_view line) const {
  if (!has_tags_ && !has_moves_) return true;
  // A line that opens a new game's tags closes a comment left open.
  if (in_comment_ && !line.starts_with("[Event \"")) return false;
  return has_moves_ || (line.starts_with("[Event ") && !fields_.event.empty());
}

bool TextGameScanner::read_line(std::string_view raw, std::uint64_t at) {
  if (first_ && raw.starts_with("\xEF\xBB\xBF")) {
    // The first game starts after the byte-order mark.
    raw.remove_prefix(3);
    at += 3;
  }
  first_ = false;
  if (!is_valid_utf8(raw)) {
    // `line_` and `body_` still point into this text after the return, so it lives in a member.
    // Offsets count the bytes as read, so decoding shifts no position.
    decoded_ = decode_cp1252(raw);
    raw = decoded_;
  }
  line_ = raw;
  line_at_ = at;
  if (in_comment_ && raw.starts_with("[Event \"")) in_comment_ = false;
  // `body_` is stale on this path; take_line handles an open comment before it would look at it.
  if (in_comment_) return false;
  body_ = first_non_blank(raw);
  if (body_.empty() || body_.front() != '[') return false;
  // A second Event tag closes a game that has no moves yet, provided the first Event had a value.
  // A game from byte 120 closed by a line at byte 500 gets length 380.
  if (has_moves_ || (body_.starts_with("[Event ") && !fields_.event.empty())) {
    fields_.length = at - fields_.position;
    return true;
  }
  return false;
}

void TextGameScanner::take_line() {
  const std::string_view line = line_;
  const auto keep = [&] {
    if (keep_text_ && text_.size() + line.size() <= GAME_TEXT_CAP) text_ += line;
  };
  // Blank lines ahead of a game may already be in the text, so its first other line clears them.
  // An escape line sets neither flag, so the line after it starts the game again.
  const auto begin_if_fresh = [&] {
    if (!has_tags_ && !has_moves_) {
      fields_.position = line_at_;
      text_.clear();
    }
  };
  if (in_comment_) {
    keep();
    scan_move_text_line(line, fields_, in_comment_, depth_, count_every_move_, keep_text_);
    return;
  }
  // Read by read_line, which found no comment open before the line.
  const std::string_view body = body_;
  if (body.empty()) {
    keep();
    return;
  }
  begin_if_fresh();
  keep();
  if (body.front() == '[') {
    has_tags_ = true;
    std::string_view name, value;
    if (read_plain_tag_pair(body, name, value)) take_tag(fields_, name, value);
    else if (auto tag = parse_tag_pair(line)) take_tag(fields_, tag->first, tag->second);
    return;
  }
  // An escape line: neither tag nor move text.
  if (body.front() == '%') return;
  // A line with just a comment counts too, so the next tag line outside a comment ends the game.
  has_moves_ = true;
  scan_move_text_line(line, fields_, in_comment_, depth_, count_every_move_, keep_text_);
}

// `line_` and `body_` must survive this: feed_line calls take_line right afterwards with the line
// that closed the game.
void TextGameScanner::reset() {
  // The strings keep their room for the next game.
  for (std::string* s : {&fields_.white, &fields_.black, &fields_.white_elo, &fields_.black_elo, &fields_.result,
                         &fields_.date, &fields_.event, &fields_.site, &fields_.eco, &fields_.opening,
                         &fields_.variation})
    s->clear();
  fields_.first_moves.clear();
  fields_.position = fields_.length = 0;
  fields_.plies = 0;
  has_tags_ = has_moves_ = in_comment_ = false;
  depth_ = 0;
  text_.clear();
}

}  // namespace quendral::chess
