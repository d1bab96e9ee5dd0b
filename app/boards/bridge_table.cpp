// A bridge deal as a table of text: North's hand at the top, West and East
// beside the trick being played, South's hand at the bottom; under it the
// contract, dealer and vulnerability, the tricks won and the auction.

#include <algorithm>
#include <array>

#include "app/boards/game_boards.h"
#include "app/ui/text_fit.h"
#include "core/text/first_characters.h"
#include "core/chess/bridge_deal.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

constexpr std::size_t kSide = 16;  // columns of West's and the trick's part
constexpr std::size_t kCell = 6;   // columns of a trick card and an auction call
constexpr term::Color kRedSuit = term::Color::rgb(190, 20, 30);
// Seats are numbered clockwise from North: 0 North, 1 East, 2 South, 3 West. The keys, tags,
// letters, hands and trick cards share this index, so their orders must stay the same.
constexpr std::array<const char*, 4> kSeatKeys{"bridge.north", "bridge.east", "bridge.south", "bridge.west"};
constexpr std::array<const char*, 4> kSeatTags{"North", "East", "South", "West"};
constexpr std::string_view kSeatLetters = "NESW";

// The seat is the letter's place in "NESW", in either case: 's' less 32 is 'S', which gives 2.
// Other characters give none.
std::optional<std::uint8_t> seat_of(char letter) {
  const std::size_t at = kSeatLetters.find(static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter));
  return at == std::string_view::npos ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(at));
}

// Empty parts are kept, so "a;;b" gives three, and even an empty text gives one part, which is why
// the first field can be read without a test. The parts are views into `text`, which has to
// outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// Runs of blanks and tabs leave empty parts in split; they are dropped here, so a word has at
// least one character.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::string_view w : split(text, ' '))
    for (std::string_view part : split(w, '\t'))
      if (!part.empty()) out.push_back(part);
  return out;
}

std::string tag_text(const chess::GameRecord& record, std::string_view name) {
  const auto value = record.tag(name);
  // A tag holding "?" or "#" is treated like a missing one and shows as nothing.
  if (!value || *value == "?" || *value == "#") return {};
  return std::string(*value);
}

// A count of tricks: at most two digits after an optional "+"; 0 otherwise.
unsigned trick_count(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  // The sign is gone by now, so "+9" gives 9, while "123" and "1x" give 0.
  if (field.empty() || field.size() > 2) return 0;
  unsigned n = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  return n;
}

// Widths are counted in columns, not bytes, as a suit symbol takes several bytes in UTF-8. Text
// that is too wide comes back uncut.
std::string padded(std::string text, std::size_t width) {
  const std::size_t w = text_width(text);
  return w >= width ? text : text + std::string(width - w, ' ');
}

std::string centred(const std::string& text, std::size_t width) {
  const std::size_t w = text_width(text);
  if (w >= width) return text;
  // An odd column left over goes after the text: 3 columns in 6 get 1 blank before and 2 after.
  const std::size_t before = (width - w) / 2;
  return std::string(before, ' ') + text + std::string(width - w - before, ' ');
}

std::string right_aligned(const std::string& text, std::size_t width) {
  const std::size_t w = text_width(text);
  return w >= width ? text : std::string(width - w, ' ') + text;
}

// One suit of a hand as spans: the symbol (red suits in red), the ranks.
std::vector<term::Span> suit_spans(const std::array<chess::BridgeHand, 4>& hands, std::uint8_t seat, std::uint8_t suit,
                                   const BoardStyles& styles) {
  const chess::BridgeSuitLine line = chess::bridge_hand_text(hands, seat, suit);
  term::Style symbol = styles.normal;
  if (line.red) symbol.with_fg(kRedSuit);
  return {{line.symbol, symbol}, {line.ranks, styles.normal}};
}

std::size_t spans_width(const std::vector<term::Span>& spans) {
  std::size_t w = 0;
  for (const auto& s : spans) w += text_width(s.content);
  return w;
}

}  // namespace

// The shown position is a text of fields parted by ";": the hands, the trick, the leader and the
// two trick counts. Missing fields leave their part of the table blank or at 0, and stepping
// through the game changes the table through this text alone.
DrawnBoard draw_bridge_table(const BoardView& view, const BoardStyles& styles) {
  DrawnBoard out;
  // Three parts of kSide columns: West, the trick and East.
  out.width = 48;
  if (!view.game) return out;
  const chess::GameRecord& record = view.game->record;
  const auto shown = shown_position(view);
  // The fields are views into the text of `shown`, which therefore has to live as long as they are
  // read.
  const std::vector<std::string_view> fields = split(shown ? std::string_view(shown->fen) : std::string_view(), ';');

  std::array<chess::BridgeHand, 4> hands;
  for (std::string_view word : words(fields[0])) {
    // A hand is a seat letter, a colon and the cards; words of another form are passed over, and
    // their seat keeps an empty hand.
    if (word.size() < 2 || word[1] != ':') continue;
    if (const auto seat = seat_of(word[0])) hands[*seat] = chess::parse_pbn_hand(word.substr(2));
  }
  std::array<std::string, 4> trick;
  if (fields.size() > 1)
    for (std::string_view word : words(fields[1])) {
      // At least one character must follow the colon. A card that does not parse leaves its seat's
      // place in the trick blank.
      if (word.size() < 3 || word[1] != ':') continue;
      const auto seat = seat_of(word[0]);
      const auto card = chess::parse_bridge_card(word.substr(2));
      if (seat && card) trick[*seat] = chess::bridge_card_text(*card);
    }
  // The fields after the trick: the leader, then the tricks of North–South
  // and of East–West.
  const unsigned north_south = fields.size() > 3 ? trick_count(fields[3]) : 0;
  const unsigned east_west = fields.size() > 4 ? trick_count(fields[4]) : 0;

  const auto name = [&](std::uint8_t seat) { return tr(kSeatKeys[seat]) + " " + tag_text(record, kSeatTags[seat]); };
  const std::string indent(kSide, ' ');
  // Adds five lines, the name and four suits, all moved in by kSide so that North and South stand
  // in the middle part.
  const auto seat_block = [&](std::uint8_t seat) {
    out.lines.emplace_back(std::vector<term::Span>{{indent, styles.normal}, {name(seat), styles.label}});
    for (std::uint8_t suit = 0; suit < 4; ++suit) {
      auto spans = suit_spans(hands, seat, suit, styles);
      spans.insert(spans.begin(), term::Span{indent, styles.normal});
      out.lines.emplace_back(std::move(spans));
    }
  };

  seat_block(0);
  // West's name fills 16 columns and the indent 16 more, so East's name starts at column 32, above
  // East's cards.
  out.lines.emplace_back(std::vector<term::Span>{
      {padded(name(3), kSide) + indent, styles.label}, {name(1), styles.label}});
  term::Style bold = styles.normal;
  bold.with(term::Modifier::Bold);
  // One row for each suit line of West and East: North's card on top, West's and East's facing
  // each other, South's below. A trick needs three rows, so the fourth is empty.
  const std::array<std::string, 4> trick_rows{
      "   " + centred(trick[0], kCell) + "   ",
      padded(trick[3], kCell) + "  " + right_aligned(trick[1], kCell),
      "   " + centred(trick[2], kCell) + "   ",
      std::string(),
  };
  for (std::uint8_t suit = 0; suit < 4; ++suit) {
    auto west = suit_spans(hands, 3, suit, styles);
    const std::size_t w = spans_width(west);
    // A short suit is filled up to kSide, which keeps the trick and East's cards in their columns.
    if (w < kSide) west.push_back({std::string(kSide - w, ' '), styles.normal});
    west.push_back({padded(trick_rows[suit], kSide), bold});
    for (auto& span : suit_spans(hands, 1, suit, styles)) west.push_back(std::move(span));
    out.lines.emplace_back(std::move(west));
  }
  seat_block(2);

  const chess::NormalizedCall contract = chess::normalize_bridge_call(tag_text(record, "contract"));
  // A deal without a contract gets no contract line, while the facts and tricks lines below are
  // written in any case.
  if (!contract.text.empty())
    out.lines.emplace_back(tr("bridge.contract", {{"contract", contract.text}, {"declarer", tag_text(record, "declarer")}}),
                           styles.label);
  out.lines.emplace_back(
      tr("bridge.facts", {{"dealer", tag_text(record, "dealer")}, {"vulnerable", tag_text(record, "Vulnerable")}}),
      styles.label);
  out.lines.emplace_back(
      tr("bridge.tricks", {{"ns", std::to_string(north_south)}, {"ew", std::to_string(east_west)}}), styles.label);

  if (const auto auction = record.tag("Auction")) {
    out.lines.emplace_back(tr("bridge.auction"), styles.title);
    std::string heading;
    // The auction's columns run West, North, East, South, unlike the seat numbers.
    for (std::uint8_t seat : {3, 0, 1, 2}) {
      const std::string seat_name = tr(kSeatKeys[seat]);
      // Five characters in a cell of six leave a gap between the headings.
      heading += padded(std::string(first_characters_of(seat_name, 5)), kCell);
    }
    out.lines.emplace_back(heading, styles.label);
    const std::vector<std::string_view> calls = words(*auction);
    std::size_t cells = 0;
    if (!calls.empty()) {
      // The first word of the auction names the dealer and is not a call, so the loop below starts
      // at 1.
      const auto first = calls[0].size() == 1 ? seat_of(calls[0][0]) : std::nullopt;
      // Counts the empty cells before the dealer's first call: West (3) gives 0, North (0) gives 1
      // and South (2) gives 3. A first word that names no seat counts as North.
      cells = (first.value_or(0) + 1) % 4;  // West leads a row
    }
    std::string row(cells * kCell, ' ');
    for (std::size_t i = 1; i < calls.size(); ++i) {
      row += padded(std::string(calls[i]), kCell);
      // The empty cells count as well: with South as dealer, 3 blanks and one call fill the first
      // row, and the next call starts under West.
      if (++cells % 4 == 0) {
        out.lines.emplace_back(row, styles.normal);
        row.clear();
      }
    }
    // The last row is written even when the auction stops before South's column.
    if (!row.empty()) out.lines.emplace_back(row, styles.normal);
  }
  return out;
}

}  // namespace quendral
