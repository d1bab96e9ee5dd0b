/*
 * Gathers what is known of the position on the board and turns it into short text rows. One path
 * settles a single score, from a preview, the stored review or the live analysis, and draws it as
 * a bar. The other walks the review's plies and draws one block character per sampled position.
 * Both put centipawns through the same curve, so bar and graph agree on what an advantage looks
 * like. The engine state hangs off the view and may be absent at several levels, so the helpers
 * turn each gap into an empty result and the row is dropped.
 */
#include "app/boards/lines_under_board.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/boards/board_engine.h"
#include "app/ui/text_fit.h"
#include "core/engine/engine_lines.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// Scores beyond ten pawns either way look alike, so one huge score cannot flatten the curve.
constexpr std::int32_t kEvalClamp = 1000;

// White's share of the position, from 0 to 1.
double white_share(std::int32_t score) {
  const double clamped = std::clamp(score, -kEvalClamp, kEvalClamp);
  // A logistic curve: 0 gives 0.5, 250 gives about 0.73, and the clamped ends 1000 and -1000 give
  // about 0.98 and 0.02.
  return 1.0 / (1.0 + std::exp(-clamped / 250.0));
}

// The pointer leads into the view's own result, so it must not be kept once that result is
// replaced or cleared.
const EngineAnalysis* analysis_of(const BoardView& view) {
  if (!view.engine || !view.engine->result || !view.engine->result->analysis) return nullptr;
  return &*view.engine->result->analysis;
}

std::optional<Review> review_of(const BoardView& view) {
  if (!view.engine || !view.engine->review) return std::nullopt;
  return review_snapshot(*view.engine->review);
}

// A played line whose cursor is at 0 does not count: the board then still stands on the game's
// position.
bool own_line_on_board(const BoardView& view) { return view.played && view.played->cursor > 0; }

// Squares run from a1 = 0 along the ranks to h8 = 63; 28 gives 28 % 8 = 4, "e", and 28 / 8 = 3,
// "4", so "e4".
std::string square_name(std::uint8_t square) {
  return {static_cast<char>('a' + square % 8), static_cast<char>('1' + square / 8)};
}

std::optional<term::Line> arrows_line(const std::vector<chess::BoardMark>* marks, const BoardStyles& styles) {
  if (!marks) return std::nullopt;
  term::Line line;
  for (const chess::BoardMark& mark : *marks) {
    // A mark that starts and ends on one square is no arrow. The leading sign waits for the first
    // real arrow, so a list without arrows leaves no spans and gives no line.
    if (mark.from == mark.to) continue;
    if (line.spans.empty()) line.spans.push_back({"→", styles.label});
    term::Style style = styles.label;
    style.with_fg(mark_colour(mark.colour)).with(term::Modifier::Bold);
    line.spans.push_back({" " + square_name(mark.from) + "–" + square_name(mark.to), style});
  }
  if (line.spans.empty()) return std::nullopt;
  return line;
}

term::Line eval_bar(Evaluation score, const BoardStyles& styles, std::uint16_t board_width) {
  // Eight of the ten columns held back go to the padded score and its space. The subtraction is
  // done in int, so a narrow board gives 0 and not a huge length.
  const int length = std::max(0, board_width - 10);
  // With a board 34 wide and a score of 250, length is 24 and white gets 24 * 0.73, rounded to 18;
  // the other 6 are dark.
  const long white = std::lround(length * white_share(score.cp));
  std::string text = format_eval(score);
  const std::size_t columns = text_width(text);
  if (columns < 7) text.insert(0, 7 - columns, ' ');
  term::Line line;
  line.spans.push_back({text + " ", styles.title});
  term::Style light;
  light.fg = term::Color::rgb(240, 240, 240);
  light.bg = term::Color::rgb(30, 30, 30);
  term::Style dark;
  dark.fg = term::Color::rgb(30, 30, 30);
  std::string blocks;
  for (long i = 0; i < white; ++i) blocks += "█";
  line.spans.push_back({blocks, light});
  blocks.clear();
  for (long i = white; i < length; ++i) blocks += "█";
  line.spans.push_back({blocks, dark});
  return line;
}

std::optional<term::Line> review_graph(const BoardView& view, const Review& review, const BoardStyles& styles,
                                       std::uint16_t square_width) {
  if (!review.start) return std::nullopt;
  struct Entry {
    std::optional<std::uint32_t> node;
    std::int32_t eval;
  };
  // The start position goes first without a node, just as the view has no node there, so the
  // comparison below can mark it too.
  std::vector<Entry> entries{{std::nullopt, *review.start}};
  for (const Ply& ply : review.plies) entries.push_back({ply.node, ply.cp});
  const std::size_t count = entries.size();
  const std::size_t columns = std::min<std::size_t>(count, std::max<std::size_t>(1, 8 * std::size_t{square_width}));
  const bool marked = !own_line_on_board(view) && !view.preview;
  static constexpr const char* kBars[] = {"▁", "▂", "▃", "▄", "▅", "▆", "▇", "█"};
  term::Line line;
  line.spans.push_back({"  ", styles.label});
  for (std::size_t i = 0; i < columns; ++i) {
    // Spreads the entries evenly over the columns: 100 entries in 40 columns take 0, 2, 5, 7 and
    // so on. When they all fit, each column is its own entry.
    const Entry& entry = entries[i * count / columns];
    // The factor 7.99 keeps a share near 1 below 8: an even 0.5 gives level 3, and 250 gives level
    // 5.
    const auto level = std::min<std::size_t>(7, static_cast<std::size_t>(std::floor(7.99 * white_share(entry.eval))));
    const bool here = marked && entry.node == view.node;
    const term::Style style = here ? styles.highlight : styles.label;
    // Bars of one style join the last span; the indent pushed before the loop makes sure there is
    // one.
    if (line.spans.back().style == style)
      line.spans.back().content += kBars[level];
    else
      line.spans.push_back({kBars[level], style});
  }
  return line;
}

}  // namespace

std::optional<Evaluation> shown_score(const BoardView& view) {
  const EngineAnalysis* analysis = analysis_of(view);
  const std::optional<ShownPosition> current = current_position(view);
  // A preview counts only while its base is still the current position; an outdated one falls
  // through to the other sources.
  if (view.preview && current && view.preview->base_fen == current->fen) {
    // A previewed line the analysis no longer has gives no score, rather than that of another
    // line.
    if (!analysis || view.preview->line >= analysis->lines.size()) return std::nullopt;
    return line_evaluation(analysis->lines[view.preview->line]);
  }
  if (!own_line_on_board(view)) {
    if (const std::optional<Review> review = review_of(view)) {
      if (!view.node) {
        if (review->start) return review->start_evaluation();
      } else {
        const auto ply = std::find_if(review->plies.begin(), review->plies.end(),
                                      [&](const Ply& p) { return p.node == *view.node; });
        // A move the review has not reached falls through to the analysis.
        if (ply != review->plies.end()) return ply->evaluation();
      }
    }
  }
  const std::optional<ShownPosition> shown = shown_position(view);
  // The result may belong to a position left behind, so its FEN must match the one shown before
  // its first line is used.
  if (analysis && shown && view.engine->result->fen == shown->fen && !analysis->lines.empty())
    return line_evaluation(analysis->lines.front());
  return std::nullopt;
}

std::vector<term::Line> lines_under_board(const BoardView& view, const BoardStyles& styles,
                                          const std::optional<ShownPosition>& shown,
                                          const std::vector<chess::BoardMark>* marks, const BoardLayout& layout) {
  std::vector<term::Line> lines;
  // A line of a positions file that is no position has no side to move.
  const std::string_view side = shown ? second_word(shown->fen) : std::string_view();
  if (side == "w" || side == "b")
    lines.emplace_back(tr(side == "w" ? "chess.white_to_move" : "chess.black_to_move"), styles.label);
  if (auto arrows = arrows_line(marks, styles)) lines.push_back(std::move(*arrows));
  if (const std::optional<Evaluation> score = shown_score(view))
    lines.push_back(eval_bar(*score, styles, layout.board_width));
  if (const std::optional<Review> review = review_of(view))
    if (auto graph = review_graph(view, *review, styles, layout.square_width)) lines.push_back(std::move(*graph));
  return lines;
}

}  // namespace quendral
