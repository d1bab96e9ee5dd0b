/*
 * Peels the tag lines off a game's text, then grows the move tree of a GameRecord token by token.
 * A caller hands each token to take, and only when that gives false does it read the word itself
 * and call add. current_ marks the move the next one hangs from, saved_ holds the places to return
 * to, one per open variation, and skipped_ counts the open parentheses of a variation left out.
 */
#include "core/chess/move_tree_builder.h"

#include "core/chess/pgn_game.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

void append_after_space(std::string& to, std::string_view text) {
  if (!to.empty()) to += ' ';
  to += text;
}

}  // namespace

std::string_view read_tag_section(std::string_view text, std::vector<std::pair<std::string, std::string>>& tags) {
  while (true) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string_view rest = trim_white_space_start(text);
    // Goes round again after white space, since another byte-order mark may stand behind it.
    if (rest.size() != text.size()) {
      text = rest;
      continue;
    }
    if (!text.starts_with('[')) return text;
    const std::size_t nl = text.find('\n');
    if (auto tag = parse_tag_pair(text.substr(0, nl))) tags.push_back(std::move(*tag));
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
  }
}

void MoveTreeBuilder::open_variation() {
  // At the depth limit "( a ( b ) c )" takes skipped_ through 1, 2, 1, 0, so only the matching ")"
  // ends the skip.
  if (skipped_ > 0 || depth_ >= MAX_VARIATION_DEPTH) {
    ++skipped_;
    return;
  }
  saved_.push_back(current_);
  // The variation replaces the current move, so its first move hangs from that move's parent.
  current_ = current_ ? record_.nodes[*current_].parent : std::nullopt;
  ++depth_;
  after_move_ = false;
}

void MoveTreeBuilder::close_variation() {
  if (skipped_ > 0) {
    --skipped_;
    return;
  }
  // A ")" without its "(" finds nothing saved and leaves the place and depth alone.
  if (!saved_.empty()) {
    current_ = saved_.back();
    saved_.pop_back();
    --depth_;
  }
  after_move_ = false;
}

void MoveTreeBuilder::comment(std::string_view text) {
  std::string words;
  for (std::string_view word : split_at_white_space(text)) append_after_space(words, word);
  if (words.empty()) return;
  if (current_ && after_move_) append_after_space(record_.nodes[*current_].comment_after, words);
  else if (depth_ == 0 && record_.nodes.empty()) append_after_space(record_.intro_comment, words);
  else append_after_space(pending_, words);
}

void MoveTreeBuilder::glyph(std::uint8_t nag) {
  if (current_) record_.nodes[*current_].nags.push_back(nag);
}

std::uint32_t MoveTreeBuilder::add(MoveNode node) {
  node.comment_before = std::move(pending_);
  pending_.clear();
  node.parent = current_;
  node.depth = depth_;
  const auto id = static_cast<std::uint32_t>(record_.nodes.size());
  record_.nodes.push_back(std::move(node));
  if (current_) record_.nodes[*current_].children.push_back(id);
  else record_.root_moves.push_back(id);
  current_ = id;
  after_move_ = true;
  return id;
}

bool MoveTreeBuilder::take(const MoveToken& token) {
  switch (token.kind) {
    // Parentheses come before the skipping test because they are what counts a skip down to its
    // end.
    case MoveToken::Kind::VariationOpen: open_variation(); return true;
    case MoveToken::Kind::VariationClose: close_variation(); return true;
    default: break;
  }
  if (skipping()) return true;
  if (token.kind == MoveToken::Kind::Comment) {
    comment(token.text);
    return true;
  }
  if (token.kind == MoveToken::Kind::Glyph) {
    glyph(token.glyph);
    return true;
  }
  return false;
}

}  // namespace quendral::chess
