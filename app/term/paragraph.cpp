/*
 * Breaks styled text into rows that fit a width and draws them into a buffer. A line is cut into
 * grapheme clusters that remember their span, wrap_line collects them into rows, and to_line turns
 * each row back into spans with the source's styles. Rows are not stored, so counting and drawing
 * each lay the text out anew.
 */
#include "app/term/paragraph.h"

#include "app/term/width.h"

namespace quendral::term {

namespace {

struct Piece {
  std::string_view text;
  size_t width = 0;
  size_t span = 0;
  bool space = false;
};

Line to_line(const Line& source, const std::vector<Piece>& pieces) {
  Line out;
  out.style = source.style;
  out.alignment = source.alignment;
  // No span has this index, so the first piece opens one; after that, neighbours from the same
  // source span share it.
  size_t span = SIZE_MAX;
  for (const auto& p : pieces) {
    if (p.span != span) {
      out.spans.push_back(Span{std::string(), source.spans[p.span].style});
      span = p.span;
    }
    out.spans.back().content.append(p.text);
  }
  return out;
}

}  // namespace

std::vector<Line> wrap_line(const Line& line, size_t width, bool trim) {
  std::vector<Line> out;
  if (width == 0) return out;

  // The line as a row of clusters, grouped into runs of spaces and of the rest.
  std::vector<Piece> pieces;
  for (size_t s = 0; s < line.spans.size(); ++s) {
    GraphemeIterator it(line.spans[s].content);
    for (Grapheme g; it.next(g);)
      pieces.push_back(Piece{g.text, static_cast<size_t>(g.valid ? g.width : 1), s, g.text == " "});
  }

  // Spaces wait in `pending` until the next word shows whether the row goes on. With width 5, "ab
  // cd ef" becomes "ab cd" and "ef": 2 + 1 + 2 fits, 5 + 1 + 2 does not, and the second space is
  // dropped.
  std::vector<Piece> row, pending;
  size_t row_w = 0, pending_w = 0;
  bool first_row = true;
  auto finish = [&] {
    out.push_back(to_line(line, row));
    row.clear();
    row_w = 0;
    first_row = false;
  };
  auto commit_pending = [&] {
    row.insert(row.end(), pending.begin(), pending.end());
    row_w += pending_w;
    pending.clear();
    pending_w = 0;
  };
  auto drop_pending = [&] {
    pending.clear();
    pending_w = 0;
  };

  for (size_t i = 0; i < pieces.size();) {
    size_t j = i;
    size_t run_w = 0;
    while (j < pieces.size() && pieces[j].space == pieces[i].space) run_w += pieces[j++].width;
    if (pieces[i].space) {
      if (!(row.empty() && !first_row && trim)) {
        pending.insert(pending.end(), pieces.begin() + static_cast<long>(i), pieces.begin() + static_cast<long>(j));
        pending_w += run_w;
      }
      i = j;
      continue;
    }
    if (row_w + pending_w + run_w <= width) {
      commit_pending();
      row.insert(row.end(), pieces.begin() + static_cast<long>(i), pieces.begin() + static_cast<long>(j));
      row_w += run_w;
    } else if (run_w <= width) {
      // The spaces the line is broken at go with the break: the next line
      // starts at its word.
      if (!row.empty()) finish();
      drop_pending();
      row.insert(row.end(), pieces.begin() + static_cast<long>(i), pieces.begin() + static_cast<long>(j));
      row_w += run_w;
    } else {
      // Too wide for any line: break it between characters.
      if (row_w + pending_w < width) {
        // The word starts on the current row when a cell is left after the spaces: with width 4,
        // "a bcdefgh" gives "a bc", "defg" and "h".
        commit_pending();
      } else {
        if (!row.empty()) finish();
        drop_pending();
      }
      for (size_t k = i; k < j; ++k) {
        // A cluster wider than the whole width still gets a row, without an empty one before it.
        if (row_w + pieces[k].width > width && !row.empty()) finish();
        row.push_back(pieces[k]);
        row_w += pieces[k].width;
      }
    }
    i = j;
  }
  if (!trim && !pending.empty()) {
    for (const auto& p : pending) {
      // Trailing spaces open no new row: "ab" and three spaces at width 4 keep two.
      if (row_w + p.width > width) break;
      row.push_back(p);
      row_w += p.width;
    }
  }
  // An empty line still gives one row, so blank lines keep their height.
  if (!row.empty() || out.empty()) finish();
  return out;
}

// Empty text makes one empty line, and a final newline adds an empty line after it.
Paragraph::Paragraph(std::string_view text, Style style) {
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    lines_.emplace_back(std::string(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start)),
                        style);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

std::vector<Line> Paragraph::laid_out(uint16_t width) const {
  if (!wrap_) return lines_;
  std::vector<Line> out;
  for (const auto& l : lines_) {
    auto rows = wrap_line(l, width, trim_);
    out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return out;
}

// To match what render draws, `width` must be the room inside the block.
size_t Paragraph::line_count(uint16_t width) const { return laid_out(width).size(); }

void Paragraph::render(Rect area, Buffer& buf) const {
  area = area.intersection(buf.area());
  if (block_) {
    block_->render(area, buf);
    area = block_->inner(area);
  }
  if (area.empty()) return;
  buf.set_style(area, style_);
  auto rows = laid_out(area.width);
  // The scroll offset counts laid-out rows, not source lines; one past the end draws nothing.
  for (size_t r = scroll_, y = area.y; r < rows.size() && y < area.bottom(); ++r, ++y) {
    const Line& l = rows[r];
    size_t w = l.width();
    // A line as wide as the area or wider stays at 0, as the unsigned difference would wrap. A
    // line of 5 in 10 cells is centred at 2.
    size_t offset = 0;
    switch (l.alignment.value_or(alignment_)) {
      case Alignment::Left: break;
      case Alignment::Center: offset = w < area.width ? (area.width - w) / 2 : 0; break;
      case Alignment::Right: offset = w < area.width ? area.width - w : 0; break;
    }
    buf.set_line(static_cast<uint16_t>(area.x + offset), static_cast<uint16_t>(y), l, area.width - offset);
  }
}

}  // namespace quendral::term
