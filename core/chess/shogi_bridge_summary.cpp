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

bool summarize_shogi_game(std::uint8_t kind, std::string& out, std::size_t cap, std::string& game_text) {
  const bool blank = only_blanks(game_text);
  const GameRecord record = parse_shogi_record(decode_shogi_text(game_text), kind);
  game_text.clear();
  if (blank) return true;
  GameRowFields fields;
  for (const auto& [name, value] : record.tags) take_summary_tag(fields, name, value);
  fields.result = record.result;
  fields.kind = kind;
  return push_game_summary_line(out, cap, fields);
}

bool summarize_bridge_deal(std::map<std::string, std::string>& previous, std::string& out, std::size_t cap,
                           std::string& deal_text) {
  if (only_blanks(deal_text)) {
    deal_text.clear();
    return true;
  }
  GameRecord record = parse_pbn(is_valid_utf8(deal_text) ? deal_text : decode_cp1252(deal_text));
  deal_text.clear();
  for (auto& [name, value] : record.tags) {
    if (value == "#") {
      const auto it = previous.find(name);
      value = it == previous.end() ? std::string{} : it->second;
    } else if (previous.contains(name) || previous.size() < kRememberedTags) {
      previous[name] = value;
    }
  }
  const DealSummary summary = bridge_deal_summary(record.tags);
  GameRowFields fields;
  fields.white = summary.north_south;
  fields.black = summary.east_west;
  fields.opening = summary.contract;
  fields.event = std::string(record.tag("Event").value_or(""));
  fields.site = std::string(record.tag("Site").value_or(""));
  fields.date = std::string(record.tag("Date").value_or(""));
  fields.result = record.result;
  fields.kind = 8;
  return push_game_summary_line(out, cap, fields);
}

Status walk_shogi_bridge_text(GameTextStream& stream, std::uint8_t kind, std::string& out, std::size_t cap) {
  std::string game;
  std::string line;
  std::map<std::string, std::string> previous;
  bool after_blank = true;
  const auto keep = [&] {
    if (game.size() + line.size() <= GAME_TEXT_CAP) game += line;
  };
  while (true) {
    if (Status read = read_capped_line(stream, line); !read) return read;
    if (line.empty()) break;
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
      if (body == "/") {
        if (!summarize_shogi_game(kind, out, cap, game)) return {};
        continue;
      }
      keep();
    } else {
      const bool blank = only_blanks(line);
      const std::size_t first = line.find_first_not_of(" \t\n\f\r");
      if (first != std::string::npos && line[first] == '[' && after_blank && !game.empty())
        if (!summarize_bridge_deal(previous, out, cap, game)) return {};
      after_blank = blank;
      keep();
    }
  }
  if (kind == 8) summarize_bridge_deal(previous, out, cap, game);
  else summarize_shogi_game(kind, out, cap, game);
  return {};
}

}  // namespace quendral::chess
