/*
 * Glyphs arrive one at a time and are kept as records for the pending line, each with its extent
 * along the writing direction. The first glyph placed after a string starts is compared with the
 * previous one, which adds a gap record, ends the line or does nothing. finish_line then turns the
 * records into UTF-8 in left-to-right or right-to-left fashion, so the caller must call it once
 * more after the last glyph. Filled paths that match the marker's shape carry signals instead of
 * graphics: they switch hidden text on and off and open or close an ActualText span.
 */
#include "core/pdf/pdf_text_device.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/base/utf8.h"
#include "core/pdf/utf16_text.h"
#include "core/text/letter_class.h"

namespace quendral::pdf {
namespace {

constexpr std::uint64_t kTextCap = 4194304;
// Bounds the memory a line that never breaks can hold.
constexpr std::size_t kMaxPendingRecords = 65536;
constexpr std::size_t kDuplicateLookBack = 64;

// Gap records carry a space as their character, so they count as spaces here too.
bool is_space(const GlyphRecord& r) { return r.ch == U' '; }

// The characters a glyph's text stands for: ligatures expanded, the soft
// hyphen as a hyphen, control characters dropped.
std::u32string normalised(std::string_view text) {
  std::u32string out;
  for (const char32_t c : to_code_points(text)) {
    switch (c) {
      case 0xFB00: out += U"ff"; break;
      case 0xFB01: out += U"fi"; break;
      case 0xFB02: out += U"fl"; break;
      case 0xFB03: out += U"ffi"; break;
      case 0xFB04: out += U"ffl"; break;
      case 0xFB05:
      case 0xFB06: out += U"st"; break;
      case 0x00AD: out += U'-'; break;
      default:
        // Text made of control characters alone therefore comes out empty, and place_glyph puts a
        // space there if the glyph has a positive advance.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) break;
        out += c;
    }
  }
  return out;
}

// The total order of floating-point numbers, as a sortable integer.
std::int64_t total_order_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  // Negative doubles have the sign bit set and grow in magnitude with their bits, so the other 63
  // bits are flipped: -2.0 sorts below -1.0, and -0.0 gets -1, just below the 0 of +0.0. NaN gets
  // a fixed place too, where a plain `<` would break the ordering the sort requires.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

bool is_letter_or_digit_ltr(char32_t c) {
  return (c >= U'0' && c <= U'9') || (is_alphabetic(c) && !is_right_to_left(c));
}

}  // namespace

bool is_right_to_left(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

bool PdfTextDevice::device_tick() {
  ++calls_;
  // Pending records count as one byte each, so a long unfinished line is also held to the cap.
  if (out_.size() + delivered_ + records_.size() > kTextCap) return false;
  if (stopped_) return false;
  // The clock is read on one call in 64 to keep the check cheap; `stopped_` makes the result stick
  // for the calls between.
  if (calls_ % 64 == 0 && std::chrono::steady_clock::now() > deadline_) {
    stopped_ = true;
    return false;
  }
  return true;
}

bool PdfTextDevice::string_started() {
  // Stays set until a glyph is really placed, so skipped or hidden glyphs do not use it up.
  new_word_ = true;
  return device_tick();
}

bool PdfTextDevice::glyph_shown(const Matrix& trm, double width, double, double font_size, std::string_view text) {
  return place_glyph(trm, width, font_size, text);
}

bool PdfTextDevice::path_filled(const std::vector<PathElement>& path) {
  // Decoded before the tick, so a signal takes effect even when the tick then asks to stop.
  decode_marker_fill(path);
  return device_tick();
}

bool PdfTextDevice::path_stroked(const std::vector<PathElement>&) { return device_tick(); }

bool PdfTextDevice::place_glyph(const Matrix& trm, double width, double font_size, std::string_view text) {
  if (!device_tick()) return false;
  const double u = std::hypot(trm.a, trm.b);
  // The root of the determinant is the mean scale of both axes: a font size of 12 under a matrix
  // that doubles both gives 24.
  const double size = std::fabs(font_size) * std::sqrt(std::fabs(trm.a * trm.d - trm.b * trm.c));
  // Glyphs smaller than 2 units or without a usable size are left out, but true lets the
  // interpretation go on. Nothing about the previous glyph changes, so the next one is measured
  // from the last glyph placed.
  if (!(std::isfinite(size) && size > 0) || size < 2.0) return true;
  if (hidden_) return true;
  double dir_x = 1, dir_y = 0;
  if (std::isfinite(u) && u > 0) {
    dir_x = trm.a / u;
    dir_y = trm.b / u;
  }
  const double px = trm.e, py = trm.f;
  const double advance = width * font_size * u;
  // The position projected on the writing direction, which lets rotated text be ordered and spaced
  // like horizontal text.
  const double along = dir_x * px + dir_y * py;

  if (new_word_ && has_prev_) {
    const double dx = px - prev_x_, dy = py - prev_y_;
    // The step from the previous glyph is split by that glyph's direction: `perp` is the distance
    // across its line, `rel` the distance along it.
    const double perp = std::fabs(dy * prev_dir_x_ - dx * prev_dir_y_);
    const double rel = dx * prev_dir_x_ + dy * prev_dir_y_;
    // With size 10, a drop of 12 that goes back to the margin is a new line (12 > 5 and `rel` is
    // behind), while a raise of 4 for a superscript stays on the line.
    const bool new_line = perp > 1.5 * size || (rel < prev_advance_ && perp > 0.5 * size);
    if (!new_line) {
      // The first term is the gap when text moves forwards, the second when the new glyph lies
      // before the previous one, as in right-to-left text. With `rel` -12 and an advance of 6, the
      // second gives 6.
      const double gap = std::max(rel - prev_advance_, -(rel + advance));
      if (gap > 0.1 * size) {
        push_gap(gap / size, along, size);
      } else if (size > 1.2 * prev_size_ && (dx * prev_dir_y_ - dy * prev_dir_x_) > 0.25 * prev_size_) {
        push_gap(0.2, along, size);
      }
    } else {
      const std::u32string points = to_code_points(text);
      const char32_t c = points.empty() ? U' ' : points.front();
      const std::size_t n = records_.size();
      bool join = false;
      if (n >= 2 && records_[n - 1].ch == U'-') {
        const char32_t before = records_[n - 2].ch;
        // "exam-" followed by "ple" becomes "example", and "A-" followed by "B" keeps its hyphen
        // and its line break. An empty text counts as a space and does not join.
        join = (is_alphabetic(before) && is_lowercase(c)) || (is_lowercase(before) && is_uppercase(c));
      }
      if (join) {
        records_.pop_back();
        finish_line(false);
      } else {
        finish_line(true);
      }
    }
  }
  // Flushes without a line break; duplicates and right-to-left order are then judged on the later
  // records alone.
  if (records_.size() > kMaxPendingRecords) finish_line(false);

  std::u32string chars = normalised(text);
  if (chars.empty() && advance > 0) chars = U" ";
  if (!actual_text_) {
    lay_out_text(chars, along, advance, size);
  } else {
    // Inside an ActualText span the glyphs only widen the extent over which the replacement text
    // will be laid out.
    at_start_ = std::min(at_start_, along);
    at_end_ = std::max(at_end_, along + advance);
    at_size_ = size;
  }
  new_word_ = false;
  has_prev_ = true;
  prev_x_ = px;
  prev_y_ = py;
  prev_dir_x_ = dir_x;
  prev_dir_y_ = dir_y;
  prev_advance_ = advance;
  prev_size_ = size;
  return true;
}

void PdfTextDevice::push_gap(double gap, double along, double size) {
  // finish_line leaves `max_start_` as it was, so an empty list must start it afresh.
  max_start_ = records_.empty() ? along : std::max(max_start_, along);
  records_.push_back(GlyphRecord{GlyphRecord::Kind::Gap, gap, along, along, size, U' '});
}

void PdfTextDevice::lay_out_text(const std::u32string& text, double start, double advance, double size) {
  const std::size_t n = text.size();
  if (n == 0) return;
  const bool reversed = is_right_to_left(text.front());
  for (std::size_t i = 0; i < n; ++i) {
    // Each character gets an equal share of the advance: "fi" from 100 with advance 10 gives f
    // 100-105 and i 105-110. For right-to-left text the first character takes the rightmost share,
    // so sorting by position works later.
    const std::size_t j = reversed ? n - 1 - i : i;
    const double from = start + static_cast<double>(j) * advance / static_cast<double>(n);
    const double to = start + static_cast<double>(j + 1) * advance / static_cast<double>(n);
    bool duplicate = false;
    // Text that moves on past every pending glyph (the common case) has
    // nothing to look back for.
    const bool beyond = !records_.empty() && from - max_start_ >= 0.05 * size;
    if (advance > 0 && !beyond) {
      const std::size_t look = std::min(records_.size(), kDuplicateLookBack);
      for (std::size_t k = 0; k < look && !duplicate; ++k) {
        const GlyphRecord& r = records_[records_.size() - 1 - k];
        // For size 10, the same character less than 0.5 away from an earlier start is taken as a
        // second print of it.
        duplicate = r.ch == text[i] && std::fabs(r.start - from) < 0.05 * size;
      }
    }
    if (!duplicate) {
      max_start_ = records_.empty() ? from : std::max(max_start_, from);
      records_.push_back(GlyphRecord{GlyphRecord::Kind::Glyph, 0, from, to, size, text[i]});
    }
  }
}

void PdfTextDevice::finish_line(bool newline) {
  // Moved out first, so the pending line is empty for whatever is placed next.
  std::vector<GlyphRecord> records = std::move(records_);
  records_.clear();
  if (std::any_of(records.begin(), records.end(), [](const GlyphRecord& r) { return is_right_to_left(r.ch); }))
    right_to_left_line(records);
  else
    left_to_right_line(records);
  // No line break is added to empty text or after another one, so blank lines do not build up.
  if (newline && !out_.empty() && out_.back() != '\n') out_ += '\n';
  has_prev_ = false;
}

void PdfTextDevice::left_to_right_line(std::vector<GlyphRecord>& records) {
  // Letter-spaced words: small gaps between single characters that are
  // themselves bounded by spaces go, when there are at least two of them.
  const std::size_t count = records.size();
  const auto space_or_absent = [&](std::size_t i) { return i >= count || is_space(records[i]); };
  std::vector<std::size_t> candidates;
  for (std::size_t j = 1; j + 1 < count; ++j) {
    if (records[j].kind != GlyphRecord::Kind::Gap || !(records[j].gap < 0.2)) continue;
    bool candidate = false;
    if (j == 1) {
      candidate = count >= 3 && !is_space(records[0]) && !is_space(records[2]) && space_or_absent(3);
    } else {
      // In the records a, gap, b, gap, c both gaps qualify and "abc" is written. With just a, gap,
      // b there is a single candidate and "a b" stays.
      candidate = is_space(records[j - 2]) && !is_space(records[j - 1]) && !is_space(records[j + 1]) &&
                  space_or_absent(j + 2);
    }
    if (candidate) candidates.push_back(j);
  }
  std::size_t next = 0;
  const bool collapse = candidates.size() >= 2;
  for (std::size_t i = 0; i < count; ++i) {
    if (collapse && next < candidates.size() && candidates[next] == i) {
      ++next;
      continue;
    }
    append_utf8(out_, records[i].ch);
  }
}

void PdfTextDevice::right_to_left_line(std::vector<GlyphRecord>& records) {
  // Gaps were measured in the order glyphs were shown, which sorting undoes; spaces are worked out
  // again below from the sorted positions.
  std::erase_if(records, [](const GlyphRecord& r) { return r.kind == GlyphRecord::Kind::Gap; });
  if (records.empty()) return;
  std::stable_sort(records.begin(), records.end(), [](const GlyphRecord& x, const GlyphRecord& y) {
    return total_order_key(x.start) < total_order_key(y.start);
  });
  std::u32string line(1, records.front().ch);
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (records[i].start - records[i - 1].end > 0.1 * records[i].size) line += U' ';
    line += records[i].ch;
  }
  std::size_t alpha = 0, rtl = 0;
  for (const char32_t c : line) {
    if (is_alphabetic(c)) ++alpha;
    if (is_right_to_left(c)) ++rtl;
  }
  // Reverses the runs that start where `starts` holds, go on while
  // `continues` holds, and end at the last character where `starts` holds.
  const auto reverse_runs = [&](auto starts, auto continues) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (!starts(line[i])) {
        ++i;
        continue;
      }
      std::size_t end = i;
      // `last` keeps trailing spaces and punctuation out of the run. With capitals for
      // right-to-left letters, "FED 12" is first reversed to "21 DEF"; the run from "2" goes on
      // over the space, but only "21" is turned, giving "12 DEF".
      std::size_t last = i;
      while (end < line.size() && continues(line[end])) {
        if (starts(line[end])) last = end;
        ++end;
      }
      std::reverse(line.begin() + static_cast<std::ptrdiff_t>(i), line.begin() + static_cast<std::ptrdiff_t>(last) + 1);
      i = last + 1;
    }
  };
  // Three right-to-left characters among five letters (6 > 5) make the whole line right-to-left;
  // otherwise just its right-to-left runs are turned.
  if (2 * rtl > alpha) {
    std::reverse(line.begin(), line.end());
    // Numbers and left-to-right words read forwards inside a right-to-left
    // line: put each run of them back in order.
    reverse_runs(is_letter_or_digit_ltr, [](char32_t c) { return !is_right_to_left(c); });
  } else {
    reverse_runs(is_right_to_left,
                 [](char32_t c) { return is_right_to_left(c) || !is_alphabetic(c); });
  }
  for (const char32_t c : line) append_utf8(out_, c);
}

void PdfTextDevice::decode_marker_fill(const std::vector<PathElement>& path) {
  const auto payload_of = [&](double x) -> const PathElement* {
    // A marker path is a move to the given x, then four lines to the marker's own points, compared
    // exactly; the elements after these five are the payload.
    if (path.size() < 5 || path[0].kind != PathElement::Kind::MoveTo || path[0].x != x) return nullptr;
    for (std::size_t i = 0; i < 4; ++i) {
      const PathElement& e = path[1 + i];
      if (e.kind != PathElement::Kind::LineTo || e.x != marker_.points[2 * i] || e.y != marker_.points[2 * i + 1])
        return nullptr;
    }
    return path.data() + 5;
  };
  const PathElement* end = path.data() + path.size();
  if (const PathElement* payload = payload_of(marker_.x - 2)) {
    if (end - payload == 1 && payload->kind == PathElement::Kind::LineTo) {
      // A single line with x 1 starts hidden text, and another value ends it.
      hidden_ = payload->x == 1.0;
      return;
    }
  }
  const PathElement* payload = payload_of(marker_.x);
  if (payload == nullptr) return;
  std::u16string units;
  for (const PathElement* e = payload; e != end; ++e) {
    if (e->kind != PathElement::Kind::LineTo) continue;
    // Converting a NaN or an out-of-range double to an integer is undefined, hence the clamp to
    // one UTF-16 unit.
    const double v = std::isnan(e->x) ? 0 : std::clamp(e->x, 0.0, 65535.0);
    units += static_cast<char16_t>(static_cast<std::uint32_t>(v));
  }
  // The single unit 1 closes the span; any other payload opens one with these units as its text.
  if (units == u"\x0001") {
    if (!actual_text_) return;
    const std::string text = std::move(*actual_text_);
    actual_text_.reset();
    // The start is still infinite when no glyph was placed in the span, and then there is no
    // position to lay the text out at.
    if (std::isfinite(at_start_)) lay_out_text(normalised(text), at_start_, at_end_ - at_start_, at_size_);
    return;
  }
  // Text that does not convert becomes an empty string, not an unset optional, so the span's
  // glyphs are still replaced, by nothing.
  actual_text_ = utf8_from_utf16(units).value_or(std::string());
  // An inverted, infinite extent lets the first glyph's min and max set both ends.
  at_start_ = std::numeric_limits<double>::infinity();
  at_end_ = -std::numeric_limits<double>::infinity();
  at_size_ = 1.0;
}

}  // namespace quendral::pdf
