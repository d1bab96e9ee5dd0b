#include "core/chess/game_summary.h"

#include <atomic>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/chess/openings.h"
#include "core/chess/pgn_game.h"
#include "core/chess/record_files.h"
#include "core/chess/cbh_database.h"
#include "core/chess/scid_database.h"
#include "core/chess/shogi_bridge_summary.h"
#include "core/text/white_space.h"
#include "core/text/windows1252.h"

namespace quendral::chess {
namespace {

bool blank_line(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r') return false;
  return true;
}

std::string_view first_non_blank(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\f' || line[i] == '\r'))
    ++i;
  return line.substr(i);
}

void take_tag(GameRowFields& f, const std::string& name, std::string value) {
  struct Field {
    const char* name;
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
  for (const Field& field : kFields)
    if (ascii_equal_any_case(name, field.name)) {
      f.*field.field = std::move(value);
      return;
    }
}

bool part_shown(std::string_view part) { return !part.empty() && part != "?" && part != "????.??.??"; }

}  // namespace

std::string game_summary_line(const GameRowFields& f) {
  std::string line = std::string(trim_white_space(f.white)) + " \u2013 " + std::string(trim_white_space(f.black));
  const auto [eco, name] = opening_of_header(f);
  std::string opening = eco;
  if (!eco.empty() && !name.empty()) opening += ' ';
  opening += name;
  for (std::string_view part : {trim_white_space(f.event), trim_white_space(f.site), trim_white_space(f.date),
                                trim_white_space(opening), trim_white_space(f.result)}) {
    if (!part_shown(part)) continue;
    line += " \u00b7 ";
    line += part;
  }
  return line;
}

bool push_game_summary_line(std::string& out, std::size_t cap, const GameRowFields& fields) {
  const std::string line = game_summary_line(fields);
  if (out.size() + line.size() >= cap) return false;
  out += line;
  out += '\n';
  return true;
}

Status walk_text_games(GameTextStream& stream, std::uint8_t kind, WalkedGame gives, const WalkedGameFn& each,
                       bool count_every_move) {
  const bool keep_text = gives == WalkedGame::Text;
  // Without the row's moves only the comments are followed, so that a tag
  // line inside one is no new game.
  const bool comments_only = gives == WalkedGame::Text;
  GameRowFields fields;
  fields.kind = kind;
  bool has_tags = false, has_moves = false, in_comment = false, stopped = false;
  std::uint32_t depth = 0;
  std::string text;
  std::string raw;
  std::string decoded;
  bool first = true;

  auto finish_game = [&](std::uint64_t end) {
    fields.length = end - fields.position;
    if (!each(fields, text)) stopped = true;
    fields = GameRowFields{};
    fields.kind = kind;
    has_tags = has_moves = in_comment = false;
    depth = 0;
    text.clear();
  };
  auto begin_if_fresh = [&](std::uint64_t at) {
    if (!has_tags && !has_moves) {
      fields.position = at;
      text.clear();
    }
  };
  auto keep = [&](std::string_view line) {
    if (keep_text && text.size() + line.size() <= GAME_TEXT_CAP) text += line;
  };

  while (!stopped) {
    std::uint64_t at = stream.position();
    auto read = read_capped_line_view(stream, raw);
    if (!read) return std::move(read).error();
    std::string_view line = *read;
    if (line.empty()) break;
    if (first && line.starts_with("\xEF\xBB\xBF")) {
      // The first game starts after the byte-order mark.
      line.remove_prefix(3);
      at += 3;
    }
    first = false;
    if (!is_valid_utf8(line)) {
      decoded = decode_cp1252(line);
      line = decoded;
    }
    if (in_comment && line.starts_with("[Event \"")) in_comment = false;
    if (in_comment) {
      keep(line);
      scan_move_text_line(line, fields, in_comment, depth, count_every_move, comments_only);
      continue;
    }
    if (blank_line(line)) {
      keep(line);
      continue;
    }
    const std::string_view body = first_non_blank(line);
    if (body.front() == '[') {
      if (has_moves || (body.starts_with("[Event ") && !fields.event.empty())) finish_game(at);
      if (stopped) break;
      begin_if_fresh(at);
      has_tags = true;
      keep(line);
      if (auto tag = parse_tag_pair(line)) take_tag(fields, tag->first, std::move(tag->second));
      continue;
    }
    begin_if_fresh(at);
    keep(line);
    if (body.front() == '%') {
      // An escape line: neither tag nor move text.
      continue;
    }
    has_moves = true;
    scan_move_text_line(line, fields, in_comment, depth, count_every_move, comments_only);
  }
  if (!stopped && (has_tags || has_moves)) finish_game(stream.position());
  return {};
}

Status walk_game_file(const std::string& path, const GameHeaderFn& each) {
  const std::string lower = ascii_lower(path);
  if (lower.ends_with(".si4") || lower.ends_with(".si5")) {
    auto database = open_scid_index(path);
    if (!database) return std::move(database).error();
    return walk_scid_games(*database, each);
  }
  if (is_chessbase_path(path)) return walk_cbh_games(path, each);
  const std::uint8_t kind = detect_game_variant(path);
  if (kind != 0 && kind != 4 && kind != 5 && kind != 6 && kind != 7 && kind != 8)
    return Error::io(IoKind::InvalidInput, "not a games file");
  std::atomic<std::uint64_t> counter{0};
  auto stream = open_game_text_file(path, counter, SUMMARY_READ_LIMIT);
  if (!stream) return std::move(stream).error();
  if (kind == 6 || kind == 7 || kind == 8) return walk_shogi_bridge_games(*stream, kind, each);
  return walk_text_games(*stream, kind, WalkedGame::RowMoves, [&](const GameRowFields& fields, std::string_view) { return each(fields); });
}

std::optional<std::string> game_file_summary_text(const std::string& path) {
  std::string out;
  const Status walked =
      walk_game_file(path, [&](const GameRowFields& fields) { return push_game_summary_line(out, SUMMARY_TEXT_CAP, fields); });
  if (!walked || out.empty()) return std::nullopt;
  return out;
}

}  // namespace quendral::chess
