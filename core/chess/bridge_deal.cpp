/*
 * Reads a bridge deal in PBN text into the same game record that chess games use, and formats
 * calls, cards and hands for display. parse_pbn first goes through the lines, gathering tags,
 * comment text, auction calls and rows of play; after that it deals the hands from the tags and
 * plays the rows out trick by trick. One DealState is changed along the way, and its text is
 * stored as the record's start_fen and as each node's fen_after, so the order of those steps
 * matters. Seats, suits and ranks are small numbers throughout, each an index into the letter
 * tables.
 */
#include "core/chess/bridge_deal.h"

#include <algorithm>
#include <charconv>

#include "core/base/ascii_case.h"
#include "core/chess/move_text_lexer.h"
#include "core/chess/pgn_game.h"
#include "core/text/first_characters.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

// A rank is its position here: '2' is 0, 'T' is 8, 'A' is 12. Tricks are decided by comparing
// these numbers, and bridge_card_text tests for 8, so the order must stay.
constexpr std::string_view kRanks = "23456789TJQKA";
// In playing order: adding 1 modulo 4 gives the next seat, and the even seats are North and South.
constexpr std::string_view kSeatLetters = "NESW";
// Must keep the same order as kSuitSymbols and the "SHDC" in normalize_bridge_call, as one suit
// number indexes them all.
constexpr std::string_view kSuitLetters = "SHDC";
constexpr const char* kSuitSymbols[] = {"\u2660", "\u2665", "\u2666", "\u2663"};
// These limits bound the work and memory spent on a text of any size; what goes beyond them is
// dropped without an error.
constexpr std::size_t kLineLimit = 10000;
constexpr std::size_t kLineCharacters = 4096;
constexpr std::size_t kTagLimit = 128;
constexpr std::size_t kCallLimit = 320;
constexpr std::size_t kPlayRowLimit = 13;
constexpr std::size_t kCommentBytes = 4096;

// The first tag of that name wins, in any letter case. The view points into `tags`, so it must not
// be used after that list has changed.
std::optional<std::string_view> first_tag(const TagList& tags, std::string_view name) {
  for (const auto& [n, v] : tags)
    if (ascii_equal_any_case(n, name)) return std::string_view(v);
  return std::nullopt;
}

bool absent_value(std::string_view v) { return v.empty() || v == "#" || v == "?"; }

// Only the first character counts, so "N", "north" and "North" all give 0. Anything that doesn't
// begin with a seat's letter gives none.
std::optional<std::uint8_t> seat_of_letter(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char c = text.front() >= 'a' && text.front() <= 'z' ? static_cast<char>(text.front() - 'a' + 'A') : text.front();
  const std::size_t at = kSeatLetters.find(c);
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<std::uint8_t>(at);
}

std::string ascii_upper_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Gives a call as shown, or empty text for a word that is no call, which the caller drops. Marks
// at the end go first, so "1S!" becomes "1♠".
std::string auction_call(std::string_view word) {
  while (!word.empty() && (word.back() == '!' || word.back() == '?')) word.remove_suffix(1);
  if (word.empty()) return {};
  const std::string upper = ascii_upper_text(word);
  if (upper == "-") return "\u2013";
  if (upper == "P" || upper == "PASS") return "Pass";
  if (upper == "X" || upper == "DBL") return "\u00d7";
  if (upper == "XX" || upper == "RDBL") return "\u00d7\u00d7";
  if (upper == "AP") return "AP";
  // No bid takes more than three characters, as in "3NT".
  if (word.size() > 3) return {};
  NormalizedCall call = normalize_bridge_call(word);
  // A text that ends in a digit got no strain: "1Z" is normalised to "1" and dropped here.
  if (call.level == 0 || call.text.empty() || (call.text.back() >= '0' && call.text.back() <= '9')) return {};
  return call.text;
}

// Goes by rank from the ace down, so the result is sorted whatever the order of the hand.
std::string suit_ranks(const BridgeHand& hand, std::uint8_t suit) {
  std::string out;
  for (int rank = 12; rank >= 0; --rank)
    if (std::find(hand.begin(), hand.end(), BridgeCard{suit, static_cast<std::uint8_t>(rank)}) != hand.end())
      out += kRanks[rank];
  return out;
}

std::optional<std::int32_t> signed_number(std::string_view text) {
  // from_chars doesn't accept a plus sign, so it is taken off first.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text == "-") return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be a number; "10x" gives none.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Puts contract, declarer and outcome into one line. Contract "4HX", declarer "S" and result "9"
// give "4♥× S −1", because 4 + 6 = 10 tricks were needed.
std::string result_text(const TagList& tags) {
  const NormalizedCall contract = normalize_bridge_call(first_tag(tags, "Contract").value_or(""));
  // Without a level there is no number of tricks to measure against, so a passed-out deal gives
  // "Pass" alone.
  if (contract.level == 0) return contract.text;
  std::string out = contract.text;
  const std::string_view declarer = trim_white_space(first_tag(tags, "Declarer").value_or(""));
  if (const auto seat = seat_of_letter(declarer)) {
    out += ' ';
    out += kSeatLetters[*seat];
  }
  const auto taken = signed_number(trim_white_space(first_tag(tags, "Result").value_or("")));
  // A result that is missing, unreadable or not between 0 and 13 leaves out the outcome and keeps
  // the rest.
  if (taken && *taken >= 0 && *taken <= 13) {
    const int t = *taken - (contract.level + 6);
    out += ' ';
    if (t == 0) out += "=";
    else if (t > 0) out += "+" + std::to_string(t);
    else out += "\u2212" + std::to_string(-t);
  }
  return out;
}

}  // namespace

// Splits a call into level, strain and doubling and writes it in one form: "3ntx" has level 3 and
// rest "NTX", and becomes "3NT×". Empty text gives an empty call, and "pass" in any case gives
// "Pass" with no level set.
NormalizedCall normalize_bridge_call(std::string_view text) {
  text = trim_white_space(text);
  NormalizedCall call;
  if (text.empty()) return call;
  if (text.size() == 4 && ascii_equal_any_case(text, "pass")) {
    call.text = "Pass";
    return call;
  }
  if (text.front() >= '1' && text.front() <= '7') call.level = static_cast<std::uint8_t>(text.front() - '0');
  std::string rest;
  // Skipped when the first byte is part of a longer UTF-8 character, which would otherwise be cut
  // in two.
  if (text.size() > 1 && static_cast<unsigned char>(text.front()) < 0x80) rest = ascii_upper_text(text.substr(1));
  std::string strain;
  // A lone "N" counts as no trumps, so "1N" and "1NT" come out the same. No suit is set for it.
  if (rest.starts_with("NT") || rest.starts_with('N')) {
    strain = "NT";
  } else if (!rest.empty()) {
    const std::size_t suit = std::string_view("SHDC").find(rest.front());
    if (suit != std::string_view::npos) {
      strain = kSuitSymbols[suit];
      call.suit_strain = true;
      call.suit = static_cast<std::uint8_t>(suit);
    }
  }
  std::string marks;
  // "XX" is tested first, since a text that ends in it also ends in 'X'.
  if (rest.size() >= 2 && rest.ends_with("XX")) marks = "\u00d7\u00d7";
  else if (rest.ends_with('X')) marks = "\u00d7";
  call.text = std::to_string(call.level) + strain + marks;
  return call;
}

std::string partnership_names(const TagList& tags, std::string_view first, std::string_view second) {
  std::string out;
  for (std::string_view name : {first, second}) {
    const std::string_view value = first_tag(tags, name).value_or("");
    if (absent_value(value)) continue;
    if (!out.empty()) out += ", ";
    out += value;
  }
  return out;
}

DealSummary bridge_deal_summary(const TagList& tags) {
  DealSummary s;
  s.north_south = partnership_names(tags, "North", "South");
  s.east_west = partnership_names(tags, "East", "West");
  const std::string_view contract = first_tag(tags, "Contract").value_or("");
  // A placeholder is turned into empty text first, so the summary shows nothing for it.
  const NormalizedCall call = normalize_bridge_call(absent_value(contract) ? "" : contract);
  s.contract = call.text;
  const std::string_view declarer = first_tag(tags, "Declarer").value_or("");
  // A declarer is added only to a contract with a level; a passed-out deal has none.
  if (!absent_value(declarer) && call.level != 0) s.contract += " " + std::string(declarer);
  return s;
}

// Reads the suits in the order of kSuitLetters, divided by dots: "AK.T9..32" has two spades, two
// hearts, no diamonds and two clubs. Characters that are no rank are skipped.
BridgeHand parse_pbn_hand(std::string_view text) {
  BridgeHand hand;
  for (std::uint8_t suit = 0; suit < 4; ++suit) {
    // The clubs take all that is left, so a further dot ends nothing and is passed over as an
    // unknown rank.
    const std::size_t dot = suit < 3 ? text.find('.') : std::string_view::npos;
    const std::string_view part = text.substr(0, dot).substr(0, 13);
    for (char c : part) {
      const std::size_t rank = kRanks.find(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      if (rank == std::string_view::npos) continue;
      const BridgeCard card{suit, static_cast<std::uint8_t>(rank)};
      // A card named twice is kept once.
      if (std::find(hand.begin(), hand.end(), card) == hand.end()) hand.push_back(card);
    }
    // With fewer than three dots, the suits not named stay empty.
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return hand;
}

// Expects the suit first, then the rank: "SA" gives suit 0 and rank 12, while "h10" and "HT" both
// give suit 1 and rank 8.
std::optional<BridgeCard> parse_bridge_card(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char s = text.front() >= 'a' && text.front() <= 'z' ? static_cast<char>(text.front() - 'a' + 'A') : text.front();
  const std::size_t suit = kSuitLetters.find(s);
  if (suit == std::string_view::npos) return std::nullopt;
  std::string rest = ascii_upper_text(text.substr(1));
  if (rest == "10") rest = "T";
  if (rest.size() != 1) return std::nullopt;
  const std::size_t rank = kRanks.find(rest.front());
  if (rank == std::string_view::npos) return std::nullopt;
  return BridgeCard{static_cast<std::uint8_t>(suit), static_cast<std::uint8_t>(rank)};
}

// Writes the ten as "10" for reading, unlike deal_state_text, where each rank takes one character.
// The remainders keep odd numbers inside the tables.
std::string bridge_card_text(const BridgeCard& card) {
  std::string out = kSuitSymbols[card.suit % 4];
  if (card.rank == 8) out += "10";
  else out += kRanks[card.rank % 13];
  return out;
}

// Writes a state as five fields with semicolons between: the hands, the last trick, the leader and
// the two trick counts. With no cards, leader or tricks it is "N:... E:... S:... W:...;;-;0;0". A
// played card is written as seat, colon, suit and rank, as in "W:SA".
std::string deal_state_text(const DealState& state) {
  std::string out;
  for (std::uint8_t seat = 0; seat < 4; ++seat) {
    if (seat > 0) out += ' ';
    out += kSeatLetters[seat];
    out += ':';
    for (std::uint8_t suit = 0; suit < 4; ++suit) {
      if (suit > 0) out += '.';
      out += suit_ranks(state.hands[seat], suit);
    }
  }
  out += ';';
  for (std::size_t i = 0; i < state.last_trick.size(); ++i) {
    const PlayedCard& p = state.last_trick[i];
    if (i > 0) out += ' ';
    out += kSeatLetters[p.seat % 4];
    out += ':';
    out += kSuitLetters[p.card.suit % 4];
    out += kRanks[p.card.rank % 13];
  }
  out += ';';
  out += state.leader ? kSeatLetters[*state.leader % 4] : '-';
  out += ';' + std::to_string(state.north_south_tricks) + ';' + std::to_string(state.east_west_tricks);
  return out;
}

BridgeSuitLine bridge_hand_text(const std::array<BridgeHand, 4>& hands, std::uint8_t seat, std::uint8_t suit) {
  BridgeSuitLine line;
  line.symbol = kSuitSymbols[suit % 4];
  // Hearts and diamonds.
  line.red = suit % 4 == 1 || suit % 4 == 2;
  const std::string ranks = suit_ranks(hands[seat % 4], suit % 4);
  line.has_cards = !ranks.empty();
  // A void shows a dash, and has_cards stays false so that it can be told from real ranks.
  if (ranks.empty()) {
    line.ranks = " \u2013";
    return line;
  }
  for (char c : ranks) {
    line.ranks += ' ';
    if (c == 'T') line.ranks += "10";
    else line.ranks += c;
  }
  return line;
}

GameRecord parse_pbn(std::string_view text) {
  GameRecord record;
  record.start_fen.clear();
  enum class Section { None, Play, Auction } section = Section::None;
  std::string comment;
  std::vector<std::string> calls;
  std::vector<std::vector<std::string>> rows;
  bool in_comment = false;

  for (std::size_t count = 0; count < kLineLimit && !text.empty(); ++count) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_white_space(first_characters_of(line, kLineCharacters));
    // Inside a comment left open by an earlier line, an empty line or one that begins with '%' or
    // '[' is comment text, so these tests are skipped.
    if (!in_comment) {
      if (line.empty() || line.starts_with('%')) continue;
      if (line.starts_with('[')) {
        auto tag = parse_tag_pair(line);
        // A line that begins with '[' but is no tag is dropped and leaves the section as it was.
        if (!tag) continue;
        // A tag decides what the lines after it mean, and any other tag ends a play or auction
        // section. This is done before the tag limit, so sections still change once no more tags
        // are kept.
        if (ascii_equal_any_case(tag->first, "Play")) section = Section::Play;
        else if (ascii_equal_any_case(tag->first, "Auction")) section = Section::Auction;
        else section = Section::None;
        if (record.tags.size() < kTagLimit) record.tags.push_back(std::move(*tag));
        continue;
      }
    }
    MoveTextLexer lexer{line, in_comment, true};
    std::vector<std::string_view> words;
    for (MoveToken t = lex_move_text(lexer); t.kind != MoveToken::Kind::End; t = lex_move_text(lexer)) {
      if (t.kind == MoveToken::Kind::Comment) {
        // Tested before adding, so the last piece may take the text past the limit but is never
        // cut.
        if (comment.size() < kCommentBytes) {
          comment += trim_white_space(t.text);
          comment += ' ';
        }
      } else if (t.kind == MoveToken::Kind::Word) {
        // Words such as "=1=" are references to notes and not calls or cards.
        if (t.text.starts_with('=') && t.text.ends_with('=')) continue;
        words.push_back(t.text);
      }
    }
    // Carries an open comment over to the next line.
    in_comment = lexer.in_comment;
    if (section == Section::Play) {
      // A row of nothing but "*" names no cards and would only use up one of the thirteen rows.
      const bool all_stars = std::all_of(words.begin(), words.end(), [](std::string_view w) { return w == "*"; });
      if (!words.empty() && !all_stars && rows.size() < kPlayRowLimit)
        rows.emplace_back(words.begin(), words.end());
    } else if (section == Section::Auction) {
      for (std::string_view w : words) {
        if (calls.size() >= kCallLimit) break;
        std::string call = auction_call(w);
        if (!call.empty()) calls.push_back(std::move(call));
      }
    }
  }
  record.intro_comment = std::string(trim_white_space(comment));

  // Folds the calls into the value of one Auction tag: with dealer N, the calls 1NT and three
  // passes become "N 1NT Pass Pass Pass". The seat comes from the Auction tag, then from Dealer,
  // and is '-' when neither names one.
  if (!calls.empty()) {
    std::optional<std::uint8_t> first = seat_of_letter(first_tag(record.tags, "Auction").value_or(""));
    if (!first) first = seat_of_letter(first_tag(record.tags, "Dealer").value_or(""));
    // The seat has to be read before this, as the tag that held it is removed here.
    std::erase_if(record.tags, [](const auto& tag) { return ascii_equal_any_case(tag.first, "Auction"); });
    std::string value(1, first ? kSeatLetters[*first] : '-');
    for (const std::string& call : calls) value += " " + call;
    record.tags.emplace_back("Auction", std::move(value));
  }

  DealState state;
  // This view points into record.tags, so it is taken only after the Auction tag has been
  // replaced; the tags don't change from here on.
  std::string_view deal = trim_white_space(first_tag(record.tags, "Deal").value_or(""));
  std::uint8_t first_seat = 0;
  if (const std::size_t colon = deal.find(':'); colon != std::string_view::npos) {
    const std::string_view seat = trim_white_space(deal.substr(0, colon));
    const auto named = seat_of_letter(seat);
    // Without a readable seat the first hand is North's.
    first_seat = named.value_or(0);
    deal = deal.substr(colon + 1);
  }
  const std::vector<std::string_view> hand_texts = split_at_white_space(deal);
  // Hands go round from the named seat: after "E:" they belong to East, South, West and North. A
  // "-" leaves a hand empty.
  for (std::size_t i = 0; i < hand_texts.size() && i < 4; ++i)
    state.hands[(first_seat + i) % 4] = hand_texts[i] == "-" ? BridgeHand{} : parse_pbn_hand(hand_texts[i]);

  const NormalizedCall contract = normalize_bridge_call(first_tag(record.tags, "Contract").value_or(""));
  // No trumps and a missing contract both leave this empty, and the suit led then decides each
  // trick.
  const std::optional<std::uint8_t> trump =
      contract.suit_strain ? std::optional<std::uint8_t>(contract.suit) : std::nullopt;

  const std::optional<std::uint8_t> play_seat = seat_of_letter(first_tag(record.tags, "Play").value_or(""));
  // The Play tag names the leader directly. Failing that, the lead belongs to the seat after the
  // declarer: for South, (2 + 1) % 4 = 3, which is West.
  if (play_seat) {
    state.leader = play_seat;
  } else if (const auto declarer = seat_of_letter(first_tag(record.tags, "Declarer").value_or(""))) {
    state.leader = static_cast<std::uint8_t>((*declarer + 1) % 4);
  }
  // Must be taken before the tricks below remove cards from the hands.
  record.start_fen = deal_state_text(state);

  // Without a seat in the Play tag it isn't known whose card each column holds, so the rows are
  // left out and no nodes are made.
  if (play_seat) {
    std::optional<std::uint32_t> previous;
    for (const auto& row : rows) {
      std::vector<PlayedCard> trick;
      // A column belongs to the same seat in every row, whoever led the trick. An unreadable card
      // is skipped, but `c` still counts it, so the cards after it keep their seats.
      for (std::size_t c = 0; c < 4 && c < row.size(); ++c)
        if (const auto card = parse_bridge_card(row[c]))
          trick.push_back(PlayedCard{static_cast<std::uint8_t>((*play_seat + c) % 4), *card});
      // The first row without a readable card ends the play.
      if (trick.empty()) break;
      const std::uint8_t leader = state.leader.value_or(*play_seat);
      // Puts the cards in the order they were played. When West (3) leads, the keys are West 0,
      // North 1, East 2 and South 3.
      std::stable_sort(trick.begin(), trick.end(), [&](const PlayedCard& a, const PlayedCard& b) {
        return (a.seat + 4 - leader) % 4 < (b.seat + 4 - leader) % 4;
      });
      // The first card is the one led only after the sort above.
      std::uint8_t winning_suit = trick.front().card.suit;
      if (trump && std::any_of(trick.begin(), trick.end(), [&](const PlayedCard& p) { return p.card.suit == *trump; }))
        winning_suit = *trump;
      // The highest card of the winning suit takes the trick. A winner is always found, because
      // that suit comes from a card in this trick.
      std::optional<PlayedCard> winner;
      for (const PlayedCard& p : trick)
        if (p.card.suit == winning_suit && (!winner || p.card.rank >= winner->card.rank)) winner = p;
      // A card that isn't in the hand, as when the deal was not given, removes nothing.
      for (const PlayedCard& p : trick) std::erase(state.hands[p.seat], p.card);
      state.last_trick = trick;
      // The winner leads to the next trick, which the sort for the next row relies on.
      state.leader = winner->seat;
      std::uint8_t& won = winner->seat % 2 == 0 ? state.north_south_tricks : state.east_west_tricks;
      if (won < 255) ++won;

      MoveNode node;
      for (const PlayedCard& p : trick) {
        if (!node.san.empty()) node.san += ' ';
        node.san += bridge_card_text(p.card);
      }
      // Taken after the cards, the leader and the counts have been updated, so it shows the table
      // with this trick finished.
      node.fen_after = deal_state_text(state);
      node.parent = previous;
      node.move_number = static_cast<std::uint32_t>(record.nodes.size() + 1);
      // The node's index, counted from 0 and read before the push; the move number above counts
      // from 1.
      const auto id = static_cast<std::uint32_t>(record.nodes.size());
      record.nodes.push_back(std::move(node));
      // Each trick is the only child of the one before, so the play is a single line; the first
      // trick becomes the root move.
      if (previous) record.nodes[*previous].children.push_back(id);
      else record.root_moves.push_back(id);
      previous = id;
    }
  }
  record.result = result_text(record.tags);
  return record;
}

}  // namespace quendral::chess
