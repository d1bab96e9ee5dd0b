/*
 * Fills a game's summary from the raw properties of its first node and joins the two players into
 * one line. The character set is looked up before anything else, because the other values are
 * decoded with it wherever CA stands among them. When a text property occurs twice the later value
 * stays, and identifiers without a field are passed over.
 */
#include "core/games/go_game_summary.h"

#include <optional>

#include "core/games/sgf_events.h"
#include "core/text/utf8_cut.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

// The limit applies to the decoded text, whose length can differ from that of the raw bytes.
std::string field_text(std::string_view raw, std::string_view charset) {
  std::string text = sgf_property_text(raw, charset, true);
  if (text.size() > GO_TEXT_FIELD_LIMIT) text.resize(utf8_cut(text, GO_TEXT_FIELD_LIMIT));
  return text;
}

// Accepts 1 to 52, as many points as the letters a-z and A-Z can name. The length check comes
// first and keeps the sum below 1000.
std::optional<std::uint8_t> board_side(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 52) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void decode_sgf_node(GoGameSummary& summary, const SgfRootProperties& properties) {
  for (const auto& [id, value] : properties)
    if (id == "CA") {
      summary.charset = field_text(value, "");
      // Only the first CA counts.
      break;
    }
  for (const auto& [id, value] : properties) {
    std::string* field = nullptr;
    if (id == "PB") field = &summary.black;
    else if (id == "PW") field = &summary.white;
    else if (id == "BR") field = &summary.black_rank;
    else if (id == "WR") field = &summary.white_rank;
    else if (id == "RE") field = &summary.result;
    else if (id == "DT") field = &summary.date;
    else if (id == "EV") field = &summary.event;
    else if (id == "RO") field = &summary.round;
    else if (id == "PC") field = &summary.place;
    else if (id == "GN") field = &summary.game_name;
    else if (id == "KM") field = &summary.komi;
    else if (id == "HA") field = &summary.handicap;
    else if (id == "RU") field = &summary.rules;
    if (field != nullptr) {
      *field = field_text(value, summary.charset);
    } else if (id == "SZ") {
      const std::string size = field_text(value, summary.charset);
      // "19" has no colon and gives a square board; "13:9" gives width 13 and height 9.
      const std::size_t colon = size.find(':');
      const std::string_view text(size);
      const auto width = board_side(colon == std::string::npos ? text : text.substr(0, colon));
      const auto height = board_side(colon == std::string::npos ? text : text.substr(colon + 1));
      // Both sides must be valid, otherwise neither changes: "19:x" leaves the size as it was, 19
      // by 19 by default.
      if (width && height) {
        summary.width = *width;
        summary.height = *height;
      }
    }
  }
}

std::string go_players_line(const GoGameSummary& summary) {
  const auto side = [](const std::string& name, const std::string& rank) {
    return rank.empty() ? name : name + " " + rank;
  };
  return side(summary.black, summary.black_rank) + " \u2013 " + side(summary.white, summary.white_rank);
}

}  // namespace quendral
