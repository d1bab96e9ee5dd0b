#pragma once
// The device the content interpreter reports glyphs to, which makes them
// words and lines: a space where a string starts clearly apart from the
// previous one, a line break where it starts on another line, a hyphen at a
// line end joined away when a word goes on, ligatures expanded, glyphs
// printed twice for a bold effect kept once, right-to-left lines put into
// logical order, the glyphs of an ActualText span replaced by its text,
// and text the hidden-text markers frame left out. It also stops the
// interpretation at the 4 MiB text cap and, read every 64 events, at the
// run's deadline.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/pdf/content_interpreter.h"
#include "core/pdf/signal_marker.h"

namespace quendral::pdf {

struct GlyphRecord {
  enum class Kind { Glyph, Gap };
  Kind kind = Kind::Glyph;
  double gap = 0;  // gap records: the gap in units of the glyph size
  double start = 0;
  double end = 0;
  double size = 0;
  char32_t ch = U' ';
};

class PdfTextDevice : public ContentDevice {
 public:
  PdfTextDevice(std::string& out, std::uint64_t delivered, PdfDeadline deadline, const SignalMarker& marker)
      : out_(out), delivered_(delivered), deadline_(deadline), marker_(marker) {}

  bool string_started() override;
  bool glyph_shown(const Matrix& trm, double width, double spacing, double font_size, std::string_view text) override;
  bool path_filled(const std::vector<PathElement>& path) override;
  bool path_stroked(const std::vector<PathElement>& path) override;

  // Hands the pending line to the text, with a line break when `newline`.
  void finish_line(bool newline);

 private:
  bool device_tick();
  bool place_glyph(const Matrix& trm, double width, double font_size, std::string_view text);
  void lay_out_text(const std::u32string& text, double start, double advance, double size);
  void push_gap(double gap, double along, double size);
  void left_to_right_line(std::vector<GlyphRecord>& records);
  void right_to_left_line(std::vector<GlyphRecord>& records);
  void decode_marker_fill(const std::vector<PathElement>& path);

  std::string& out_;
  std::uint64_t delivered_;
  PdfDeadline deadline_;
  SignalMarker marker_;

  bool has_prev_ = false;
  double prev_x_ = 0, prev_y_ = 0;
  double prev_dir_x_ = 1, prev_dir_y_ = 0;
  double prev_advance_ = 0;
  double prev_size_ = 0;
  std::vector<GlyphRecord> records_;
  double max_start_ = 0;  // the largest start among the pending records
  std::optional<std::string> actual_text_;
  double at_start_ = std::numeric_limits<double>::infinity();
  double at_end_ = -std::numeric_limits<double>::infinity();
  double at_size_ = 1.0;
  std::uint64_t calls_ = 0;
  bool new_word_ = true;
  bool hidden_ = false;
  bool stopped_ = false;  // the deadline passed: every later check stops too
};

// Whether `c` is written right to left (U+0590-U+08FF, U+FB1D-U+FDFF,
// U+FE70-U+FEFF).
bool is_right_to_left(char32_t c);

}  // namespace quendral::pdf
