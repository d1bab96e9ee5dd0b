/*
 * Walks a page's operations and reports its strings, glyphs and paths to the device.
 * interpret_page checks the MediaBox, joins the page's content streams and parses them, then hands
 * the operations to a new Interpreter; run feeds them to step one by one. A Do re-enters run with
 * the Form's operations, so page and Forms share the same graphics state, stack, text matrices and
 * path. A false from the device travels back through all these calls as a return value and ends
 * the page as Stopped.
 */
#include "core/pdf/content_interpreter.h"

#include <cmath>
#include <map>
#include <memory>

#include "core/pdf/content_stream.h"
#include "core/pdf/page_tree.h"
#include "core/pdf/stream_filters.h"

namespace quendral::pdf {
namespace {

// The page runs with this depth and each nested Form with one less; at 0, Do draws nothing, which
// also ends a Form that draws itself.
constexpr int kMaxFormDepth = 64;
// Bounds the memory that unbalanced q's can take. draw_xobject pushes without this test, because
// it needs its own entry to return to.
constexpr std::size_t kMaxSavedStates = 4096;
// Elements past this number are dropped, and the part already kept is still painted.
constexpr std::size_t kMaxPathElements = 1 << 20;

struct TextState {
  double char_spacing = 0;
  double word_spacing = 0;
  double scale = 1;  // Tz / 100
  double leading = 0;
  double size = 0;
  double rise = 0;
  std::shared_ptr<const PdfFont> font;
};

// What q saves and Q restores. The text matrices are not in it, so q and Q leave tm_ and tlm_ as
// they are; copies share the font object.
struct GraphicsState {
  Matrix ctm;
  TextState text;
};

// A missing, non-numeric or non-finite operand reads as 0, so step can use operands without
// checking their number first.
double num(const ContentOperation& op, std::size_t i) {
  if (i >= op.operands.size()) return 0;
  const std::optional<double> v = op.operands[i].as_number();
  return v && std::isfinite(*v) ? *v : 0;
}

Matrix matrix_of(const ContentOperation& op) {
  return Matrix{num(op, 0), num(op, 1), num(op, 2), num(op, 3), num(op, 4), num(op, 5)};
}

// Put in front of a matrix, this moves along that matrix's own axes: translation(10, 0) times [2 0
// 0 2 5 5] has its origin at (10 * 2 + 5, 5) = (25, 5).
Matrix translation(double x, double y) { return Matrix{1, 0, 0, 1, x, y}; }

class Interpreter {
 public:
  Interpreter(const PdfDocument& document, ContentDevice& device, FontCache& fonts)
      : document_(document), device_(device), fonts_(fonts) {}

  // False when the device stopped.
  bool run(const std::vector<ContentOperation>& ops, const PdfDict* resources, int depth) {
    for (const ContentOperation& op : ops)
      if (!step(op, resources, depth)) return false;
    return true;
  }

 private:
  // The first letter picks the case and the full name is compared inside it. Operators not handled
  // here change nothing and let the run go on.
  bool step(const ContentOperation& op, const PdfDict* resources, int depth) {
    const std::string& o = op.op;
    if (o.empty()) return true;
    switch (o[0]) {
      case 'q':
        if (o == "q" && saved_.size() < kMaxSavedStates) saved_.push_back(gs_);
        return true;
      case 'Q':
        if (o == "Q" && !saved_.empty()) {
          gs_ = saved_.back();
          saved_.pop_back();
        }
        return true;
      case 'c':
        // The new matrix comes first and the old one second, so coordinates pass through the
        // innermost cm before the outer ones.
        if (o == "cm") gs_.ctm = matrix_of(op).times(gs_.ctm);
        if (o == "c" && op.operands.size() >= 6)
          add_path({PathElement::Kind::CurveTo, num(op, 4), num(op, 5), num(op, 0), num(op, 1), num(op, 2), num(op, 3)});
        return true;
      case 'B':
        // ET has no effect here; the matrices keep their values until the next BT or text move.
        if (o == "BT") tm_ = tlm_ = Matrix{};
        // The even-odd forms are reported like the plain ones; the device is not told which fill
        // rule applies.
        if (o == "B" || o == "B*") return paint(true, true);
        return true;
      case 'b':
        if (o == "b" || o == "b*") {
          add_path({PathElement::Kind::Close});
          return paint(true, true);
        }
        return true;
      case 'T':
        return text_operator(op, resources);
      case 'D':
        if (o == "Do") return draw_xobject(op, resources, depth);
        return true;
      case 'm':
        if (o == "m") add_path({PathElement::Kind::MoveTo, num(op, 0), num(op, 1)});
        return true;
      case 'l':
        if (o == "l") add_path({PathElement::Kind::LineTo, num(op, 0), num(op, 1)});
        return true;
      case 'v':
        if (o == "v") add_path({PathElement::Kind::CurveTo, num(op, 2), num(op, 3), 0, 0, num(op, 0), num(op, 1)});
        return true;
      case 'y':
        if (o == "y") add_path({PathElement::Kind::CurveTo, num(op, 2), num(op, 3), num(op, 0), num(op, 1), 0, 0});
        return true;
      case 'h':
        if (o == "h") add_path({PathElement::Kind::Close});
        return true;
      case 'r':
        if (o == "re") add_path({PathElement::Kind::Rect, num(op, 0), num(op, 1), num(op, 2), num(op, 3)});
        return true;
      case 'f':
      case 'F':
        if (o == "f" || o == "F" || o == "f*") return paint(true, false);
        return true;
      case 'S':
        if (o == "S") return paint(false, true);
        return true;
      case 's':
        if (o == "s") {
          add_path({PathElement::Kind::Close});
          return paint(false, true);
        }
        return true;
      case 'n':
        // The path ends unpainted. Without the clear it would become part of the next path
        // painted.
        if (o == "n") path_.clear();
        return true;
      default:
        return true;
    }
  }

  void add_path(const PathElement& element) {
    if (path_.size() < kMaxPathElements) path_.push_back(element);
  }

  // A device that stops at the fill is not asked to stroke. The path is cleared in either case.
  bool paint(bool fill, bool stroke) {
    bool go_on = true;
    if (fill) go_on = device_.path_filled(path_);
    if (go_on && stroke) go_on = device_.path_stroked(path_);
    path_.clear();
    return go_on;
  }

  // The setters write into gs_.text, so q and Q cover them. Just Tj and TJ reach the device and
  // can return false.
  bool text_operator(const ContentOperation& op, const PdfDict* resources) {
    const std::string& o = op.op;
    TextState& t = gs_.text;
    if (o == "Tj") {
      if (!op.operands.empty())
        if (const std::string* s = op.operands.back().as_string()) return show(*s);
    } else if (o == "TJ") {
      const PdfArray* items = op.operands.empty() ? nullptr : op.operands.back().as_array();
      if (items == nullptr) return true;
      for (const PdfObject& item : *items) {
        if (const std::string* s = item.as_string()) {
          if (!show(*s)) return false;
        } else if (const std::optional<double> n = item.as_number(); n && std::isfinite(*n)) {
          // The number is in thousandths of the font size and is subtracted: -250 at size 12 moves
          // 3 forward, 500 at size 10 moves 5 back. Horizontal scaling applies to horizontal fonts
          // alone.
          const double move = -*n / 1000 * t.size;
          if (t.font != nullptr && t.font->vertical())
            tm_ = translation(0, move).times(tm_);
          else
            tm_ = translation(move * t.scale, 0).times(tm_);
        }
      }
    } else if (o == "Tc") {
      t.char_spacing = num(op, 0);
    } else if (o == "Tw") {
      t.word_spacing = num(op, 0);
    } else if (o == "Tz") {
      t.scale = num(op, 0) / 100;
    } else if (o == "TL") {
      t.leading = num(op, 0);
    } else if (o == "Ts") {
      t.rise = num(op, 0);
    } else if (o == "Tf") {
      t.size = num(op, 1);
      // Cleared before the lookup, so a name that is not found leaves no font rather than the
      // previous one. show then announces strings but no glyphs.
      t.font = nullptr;
      const std::string* name = op.operands.empty() ? nullptr : op.operands.front().as_name();
      const PdfDict* fonts = resources != nullptr ? dict_get_dict(document_, *resources, "Font") : nullptr;
      const PdfObject* entry = fonts != nullptr && name != nullptr ? fonts->get(*name) : nullptr;
      if (entry != nullptr) t.font = fonts_.font(document_, *entry);
    } else if (o == "Td") {
      // Counted from the start of the line, not from tm_, which the glyphs shown since have moved
      // on.
      tlm_ = translation(num(op, 0), num(op, 1)).times(tlm_);
      tm_ = tlm_;
    } else if (o == "TD") {
      // "0 -14 TD" sets a leading of 14, so a following T* moves down another 14.
      t.leading = -num(op, 1);
      tlm_ = translation(num(op, 0), num(op, 1)).times(tlm_);
      tm_ = tlm_;
    } else if (o == "Tm") {
      tlm_ = tm_ = matrix_of(op);
    } else if (o == "T*") {
      tlm_ = translation(0, -t.leading).times(tlm_);
      tm_ = tlm_;
    }
    return true;
  }

  bool show(const std::string& bytes) {
    // Announced before the font is checked, so the device also hears of strings that yield no
    // glyphs.
    if (!device_.string_started()) return false;
    const TextState& t = gs_.text;
    if (t.font == nullptr) return true;
    const PdfFont& font = *t.font;
    // The buffer is a member so that it can be reused from string to string; show does not call
    // itself, so one is enough.
    font.decode(bytes, codes_);
    // Glyph space of a Type 3 font is its own; the others' is a
    // thousandth of text space.
    Matrix glyph_scale;
    if (font.type3()) {
      // A font matrix of 0.001 gives a scale of 1, the same as other fonts; 0.01 gives 10. Its
      // translation is left out.
      const auto& fm = font.font_matrix();
      glyph_scale = Matrix{fm[0] * 1000, fm[1] * 1000, fm[2] * 1000, fm[3] * 1000, 0, 0};
    }
    // The text matrix only moves along its own axes within a string: the
    // glyph at offset (x, y) from where the string began has the
    // rendering matrix [scale 0 0 1 x·scale y+rise] × Tm × CTM.
    const Matrix base = tm_.times(gs_.ctm);
    double x = 0, y = 0;
    bool go_on = true;
    for (const ShownCode& code : codes_) {
      Matrix trm = Matrix{t.scale, 0, 0, 1, x, y + t.rise}.times(base);
      if (font.type3()) trm = glyph_scale.times(trm);
      // `width` moves the text position, `device_width` goes with trm. For a Type 3 width of 50
      // and a font matrix of 0.01, width is 0.5 while device_width is 0.05, as trm already carries
      // the factor 10.
      const double width = font.type3() ? code.width * font.font_matrix()[0] : code.width / 1000;
      // Word spacing belongs to the one-byte code 32; a longer code with the value 32 does not get
      // it.
      const double spacing = t.char_spacing + (code.single_byte && code.code == 32 ? t.word_spacing : 0);
      const double device_width = font.type3() ? code.width / 1000 : width;
      if (!device_.glyph_shown(trm, device_width, spacing, t.size, code.text)) {
        go_on = false;
        break;
      }
      // Vertical text goes down one full font size per glyph, whatever its width. Horizontally,
      // width 0.5 at size 12 with spacing 1 and scale 1 advances 7.
      if (font.vertical())
        y += -t.size + spacing;
      else
        x += (width * t.size + spacing) * t.scale;
    }
    // Done once, after the loop: x and y are offsets from the matrix that `base` was built on.
    tm_ = translation(x, y).times(tm_);
    return go_on;
  }

  // An XObject that cannot be drawn (no resources, unknown name, not a Form, refused content) is
  // passed over with true, since false would stop the whole page.
  bool draw_xobject(const ContentOperation& op, const PdfDict* resources, int depth) {
    if (depth <= 0 || op.operands.empty() || resources == nullptr) return true;
    const std::string* name = op.operands.back().as_name();
    const PdfDict* xobjects = dict_get_dict(document_, *resources, "XObject");
    const PdfObject* entry = xobjects != nullptr && name != nullptr ? xobjects->get(*name) : nullptr;
    const std::optional<StreamRef> x = entry != nullptr ? stream_by_reference(document_, *entry) : std::nullopt;
    if (!x || !stream_has_name(*x->stream, "Subtype", "Form")) return true;
    const std::vector<ContentOperation>* ops = form_operations(*x);
    if (ops == nullptr) return true;
    const PdfDict* form_resources = dict_get_dict(document_, x->stream->dict, "Resources");
    const std::size_t level = saved_.size();
    // Saved before the Form's Matrix is applied, so that the saved copy holds the caller's ctm.
    saved_.push_back(gs_);
    if (const PdfObject* m = x->stream->dict.get("Matrix"); m != nullptr && resolve_all(document_, *m) != nullptr) {
      const PdfObject* target = resolve_all(document_, *m);
      if (target->as_array() != nullptr && target->as_array()->size() == 6) {
        // Wrapped as a cm operation so that matrix_of reads it by the same rules, with 0 for an
        // entry that is not a number.
        ContentOperation as_op{"cm", *target->as_array()};
        gs_.ctm = matrix_of(as_op).times(gs_.ctm);
      }
    }
    // A Form without Resources looks up its names in those of its caller.
    const bool go_on = run(*ops, form_resources != nullptr ? form_resources : resources, depth - 1);
    // What the form left unbalanced ends with it.
    saved_.resize(level + 1);
    gs_ = saved_.back();
    saved_.pop_back();
    return go_on;
  }

  // Parses a Form once per page however often it is drawn; a refused one is remembered as null.
  // draw_xobject holds the returned pointer while nested Forms add entries, which works because a
  // std::map does not move its elements. Another container would need the same guarantee.
  const std::vector<ContentOperation>* form_operations(const StreamRef& x) {
    auto it = forms_.find(x.id);
    if (it != forms_.end()) return it->second.get();
    const DecodedContent decoded = decode_stream_limited(*x.stream, kContentDecodeLimit);
    std::unique_ptr<std::vector<ContentOperation>> ops;
    if (decoded.kind != DecodedContent::Kind::Refused)
      ops = std::make_unique<std::vector<ContentOperation>>(parse_content_prefix(decoded.content()));
    return forms_.emplace(x.id, std::move(ops)).first->second.get();
  }

  const PdfDocument& document_;
  ContentDevice& device_;
  FontCache& fonts_;
  GraphicsState gs_;
  std::vector<GraphicsState> saved_;
  Matrix tm_, tlm_;
  std::vector<PathElement> path_;
  std::vector<ShownCode> codes_;
  std::map<ObjectId, std::unique_ptr<std::vector<ContentOperation>>> forms_;
};

// Tests for four numbers, each possibly behind a reference, and not for a sensible size: a box of
// zeros passes, and entries after the fourth are ignored.
bool usable_media_box(const PdfDocument& document, const PdfDict& page) {
  const PdfObject* box = inherited_entry(document, page, "MediaBox");
  const PdfObject* target = box != nullptr ? resolve_all(document, *box) : nullptr;
  if (target == nullptr || target->as_array() == nullptr || target->as_array()->size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    const PdfObject* n = resolve_all(document, (*target->as_array())[i]);
    if (n == nullptr || !n->as_number()) return false;
  }
  return true;
}

}  // namespace

InterpretOutcome interpret_page(const PdfDocument& document, const PdfDict& page, ContentDevice& device,
                                FontCache& fonts) {
  if (!usable_media_box(document, page)) return InterpretOutcome::Failed;
  std::string content;
  for (const ObjectId id : page_content_streams(document, page)) {
    const DecodedContent decoded = decode_stream_limited(*document.find(id)->as_stream(), kContentDecodeLimit);
    // A refused stream is left out and the rest of the page still runs.
    if (decoded.kind == DecodedContent::Kind::Refused) continue;
    content += decoded.content();
    // Keeps the last token of one stream from merging with the first of the next.
    content += '\n';
  }
  const std::vector<ContentOperation> ops = parse_content_prefix(content);
  // Frees the joined text before the run, so the parsed operations must not point into it.
  content.clear();
  content.shrink_to_fit();
  // State, path and parsed Forms start afresh on each page; the font cache is what pages share.
  Interpreter interpreter(document, device, fonts);
  return interpreter.run(ops, inherited_resources(document, page), kMaxFormDepth) ? InterpretOutcome::Done
                                                                                   : InterpretOutcome::Stopped;
}

InterpretOutcome interpret_document(const PdfDocument& document, ContentDevice& device, FontCache& fonts) {
  for (const ObjectId id : document_pages(document, SIZE_MAX)) {
    const PdfObject* page = document.find(id);
    // An id that leads to no dictionary is skipped and does not fail the walk.
    if (page == nullptr || page->as_dict() == nullptr) continue;
    const InterpretOutcome outcome = interpret_page(document, *page->as_dict(), device, fonts);
    if (outcome != InterpretOutcome::Done) return outcome;
  }
  return InterpretOutcome::Done;
}

}  // namespace quendral::pdf
