/*
 * Cuts a shogi or bridge file into games while reading it line by line, and gives a header row for
 * each. The walk gathers lines into one text, and at a boundary that depends on the kind it parses
 * the text, adds the byte range and calls the receiver. Bridge deals share a map of earlier tag
 * values, so they must be parsed in file order.
 */
#include "core/chess/shogi_bridge_summary.h"

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/chess/bridge_deal.h"
#include "core/chess/game_summary.h"
#include "core/chess/record_files.h"
#include "core/chess/shogi_record.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kRememberedTags = 64;

bool only_blanks(std::string_view text) {
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

// Names match in any ASCII case; a tag that comes twice leaves its last value, and names outside
// the table are ignored.
void take_summary_tag(GameRowFields& f, std::string_view name, const std::string& value) {
  struct Field {
    const char* name;
    std::string GameRowFields::*field;
  };
  static constexpr Field kFields[] = {
      {"White", &GameRowFields::white},       {"Black", &GameRowFields::black},
      {"WhiteElo", &GameRowFields::white_elo}, {"BlackElo", &GameRowFields::black_elo},
      {"Result", &GameRowFields::result},     {"Date", &GameRowFields::date},
      {"Event", &GameRowFields::event},       {"Site", &GameRowFields::site},
      {"ECO", &GameRowFields::eco},           {"Opening", &GameRowFields::opening},
      {"Variation", &GameRowFields::variation},
  };
  for (const Field& field : kFields)
    if (ascii_equal_any_case(name, field.name)) f.*field.field = value;
}

}  // namespace

std::optional<GameRowFields> shogi_game_fields(std::uint8_t kind, std::string_view game_text) {
  if (only_blanks(game_text)) return std::nullopt;
  const GameRecord record = parse_shogi_record(decode_shogi_text(game_text), kind);
  GameRowFields fields;
  for (const auto& [name, value] : record.tags) take_summary_tag(fields, name, value);
  // The parsed result replaces whatever a "Result" tag put there.
  fields.result = record.result;
  fields.kind = kind;
  // The main line: the first child from the root on.
  if (!record.root_moves.empty()) {
    std::uint32_t node = record.root_moves.front();
    // The step bound ends the walk even if the child links formed a loop. A root move with one
    // reply counts 2: one for each node before the childless one breaks the loop.
    for (std::size_t steps = 0; steps < record.nodes.size(); ++steps) {
      ++fields.plies;
      if (node >= record.nodes.size() || record.nodes[node].children.empty()) break;
      node = record.nodes[node].children.front();
    }
  }
  return fields;
}

std::optional<GameRowFields> bridge_deal_fields(std::map<std::string, std::string>& previous,
                                                std::string_view deal_text) {
  if (only_blanks(deal_text)) return std::nullopt;
  GameRecord record = parse_pbn(is_valid_utf8(deal_text) ? std::string(deal_text) : decode_cp1252(deal_text));
  for (auto& [name, value] : record.tags) {
    // "#" stands for the value the same tag had in an earlier deal, or an empty one if it had
    // none. With "Event" remembered as "Cup", a later "#" becomes "Cup"; the map is left alone, so
    // the next "#" works too.
    if (value == "#") {
      const auto it = previous.find(name);
      // At the limit new names are no longer remembered, while known ones still get their newer
      // values.
      value = it == previous.end() ? std::string{} : it->second;
    } else if (previous.contains(name) || previous.size() < kRememberedTags) {
      previous[name] = value;
    }
  }
  const DealSummary summary = bridge_deal_summary(record.tags);
  GameRowFields fields;
  // The row has no fields for partnerships or contracts, so the pairs go into the player fields
  // and the contract into the opening.
  fields.white = summary.north_south;
  fields.black = summary.east_west;
  fields.opening = summary.contract;
  fields.event = std::string(record.tag("Event").value_or(""));
  fields.site = std::string(record.tag("Site").value_or(""));
  fields.date = std::string(record.tag("Date").value_or(""));
  fields.result = record.result;
  fields.kind = 8;
  return fields;
}

Status walk_shogi_bridge_games(GameTextStream& stream, std::uint8_t kind, const ShogiBridgeGameFn& each) {
  std::string game;
  std::string line;
  std::map<std::string, std::string> previous;
  // True from the start, as the beginning of the file counts like a blank line.
  bool after_blank = true;
  bool first = true;
  std::uint64_t start = 0;
  // A line that would pass the cap is left out of the parsed text, but the byte range still covers
  // it.
  const auto keep = [&] {
    if (game.size() + line.size() <= GAME_TEXT_CAP) game += line;
  };
  // Hands over the game read so far, which ends at `end`; false to stop.
  const auto emit = [&](std::uint64_t end) {
    std::optional<GameRowFields> fields =
        kind == 8 ? bridge_deal_fields(previous, game) : shogi_game_fields(kind, game);
    game.clear();
    // A stretch of only blanks is no game; true keeps the walk going.
    if (!fields) return true;
    fields->position = start;
    fields->length = end - start;
    return each(*fields);
  };
  while (true) {
    // Read before the line is, because a boundary line's start is where the game before it ends.
    std::uint64_t at = stream.position();
    if (Status read = read_capped_line(stream, line); !read) return read;
    if (line.empty()) break;
    // The first game's range begins after the byte order mark.
    if (first && line.starts_with("\xEF\xBB\xBF")) at += 3;
    if (first) start = at;
    first = false;
    if (kind == SHOGI_KIF) {
      keep();
    } else if (kind == SHOGI_CSA) {
      std::string_view body = line;
      while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\f' ||
                               body.front() == '\r' || body.front() == '\n'))
        body.remove_prefix(1);
      while (!body.empty() && (body.back() == ' ' || body.back() == '\t' || body.back() == '\f' ||
                               body.back() == '\r' || body.back() == '\n'))
        body.remove_suffix(1);
      // The separator belongs to neither game: with "/" and its line break at byte 100, one game
      // ends at 100 and the next starts at 102.
      if (body == "/") {
        if (!emit(at)) return {};
        start = stream.position();
        continue;
      }
      keep();
    } else {
      const bool blank = only_blanks(line);
      const std::size_t first_byte = line.find_first_not_of(" \t\n\f\r");
      // All three conditions matter: tag lines in a row stay in one deal, and blank lines alone do
      // not cut one.
      if (first_byte != std::string::npos && line[first_byte] == '[' && after_blank && !game.empty()) {
        if (!emit(at)) return {};
        start = at;
      }
      after_blank = blank;
      keep();
    }
  }
  // The last game has no boundary after it. The answer is ignored, since nothing is left to stop.
  if (!first) emit(stream.position());
  return {};
}

}  // namespace quendral::chess
