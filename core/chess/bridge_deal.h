#pragma once
// Bridge deals in PBN: the tags, the auction rebuilt as one readable tag,
// the four hands, the play trick by trick (each trick one node, the state of
// the deal after it as the node's position text) and the result such as
// "4♠× S −1". Also the pieces the game lists and the bridge table use on
// their own: the summary of a deal, calls, hands and cards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/chess/game_record.h"

namespace quendral::chess {

// Seats 0 North, 1 East, 2 South, 3 West; suits 0 spades, 1 hearts, 2
// diamonds, 3 clubs; ranks 0 (the two) to 12 (the ace).
struct BridgeCard {
  std::uint8_t suit = 0;
  std::uint8_t rank = 0;
  bool operator==(const BridgeCard&) const = default;
};
using BridgeHand = std::vector<BridgeCard>;

struct PlayedCard {
  std::uint8_t seat = 0;
  BridgeCard card;
  bool operator==(const PlayedCard&) const = default;
};

struct DealState {
  std::optional<std::uint8_t> leader;
  std::array<BridgeHand, 4> hands;
  std::vector<PlayedCard> last_trick;
  std::uint8_t north_south_tricks = 0;
  std::uint8_t east_west_tricks = 0;
};

struct NormalizedCall {
  std::string text;
  bool suit_strain = false;
  std::uint8_t suit = 0;
  std::uint8_t level = 0;  // 0: no bid
};

struct DealSummary {
  std::string north_south, east_west, contract;
};

using TagList = std::vector<std::pair<std::string, std::string>>;

// Never fails: what it cannot read it leaves out.
GameRecord parse_pbn(std::string_view text);

DealSummary bridge_deal_summary(const TagList& tags);
NormalizedCall normalize_bridge_call(std::string_view text);
std::string partnership_names(const TagList& tags, std::string_view first, std::string_view second);
BridgeHand parse_pbn_hand(std::string_view text);
std::optional<BridgeCard> parse_bridge_card(std::string_view text);
// "N:AKQJ.AKQ.AKQ.AKQ E:… S:… W:…;W:S2 N:SA E:ST S:S3;N;1;0"
std::string deal_state_text(const DealState& state);
// "♠A", "♥10".
std::string bridge_card_text(const BridgeCard& card);

// One suit of one hand as the bridge table shows it: the suit symbol
// (marked red for hearts and diamonds), then the ranks high to low, or "–"
// for a void; and whether the suit holds a card.
struct BridgeSuitLine {
  std::string symbol;
  bool red = false;
  std::string ranks;  // with its leading space
  bool has_cards = false;
};
BridgeSuitLine bridge_hand_text(const std::array<BridgeHand, 4>& hands, std::uint8_t seat, std::uint8_t suit);

}  // namespace quendral::chess
