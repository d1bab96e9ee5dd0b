#pragma once
// Our own interpreter of page content for the text layer: it keeps the
// graphics and text state (q Q cm, BT ET, Tc Tw Tz TL Tf Tr Ts, Td TD Tm
// T*), shows the strings of Tj and TJ glyph by glyph, draws Form XObjects
// (their Matrix and Resources, 64 deep), and reports paths as written,
// untransformed (m l c v y h re, then f F f* B B* b b* S s). What it sees
// goes to a ContentDevice, which may stop it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/pdf/pdf_document.h"
#include "core/pdf/pdf_font.h"

namespace quendral::pdf {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix, then `then` (row vectors: p * this * then).
  Matrix times(const Matrix& m) const {
    return Matrix{a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c,
                  c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
  }
};

struct PathElement {
  enum class Kind { MoveTo, LineTo, CurveTo, Close, Rect };
  Kind kind = Kind::MoveTo;
  // MoveTo, LineTo: the point. CurveTo: the end point in x, y and the
  // control points in x1..y2. Rect: the corner in x, y and the size in
  // x1, y1.
  double x = 0, y = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class ContentDevice {
 public:
  virtual ~ContentDevice() = default;
  // Each answers false to stop the interpretation.
  virtual bool string_started() = 0;
  // `trm`: text space to device space (horizontal scaling and rise
  // applied, not the font size); `width`: the glyph's width in text space
  // (the font's width / 1000); `text`: its characters (UTF-8, may be empty).
  virtual bool glyph_shown(const Matrix& trm, double width, double spacing, double font_size, std::string_view text) = 0;
  virtual bool path_filled(const std::vector<PathElement>& path) = 0;
  virtual bool path_stroked(const std::vector<PathElement>& path) = 0;
};

enum class InterpretOutcome { Done, Stopped, Failed };

// Runs the page's content. Failed: the page has no usable MediaBox (it
// and its ancestors hold none with four numbers).
InterpretOutcome interpret_page(const PdfDocument& document, const PdfDict& page, ContentDevice& device,
                                FontCache& fonts);

// The document walk: every page under the catalog's Pages, in order, each
// run by interpret_page. Stops at the first page that stops; a failed page
// fails the walk.
InterpretOutcome interpret_document(const PdfDocument& document, ContentDevice& device, FontCache& fonts);

}  // namespace quendral::pdf
