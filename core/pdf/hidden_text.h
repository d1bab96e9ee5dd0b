#pragma once
// Finding the text of a page that no reader sees: drawn fully transparent,
// white on a page where nothing was painted beneath it, or invisible
// (render mode 3 or 7) with no picture beneath it. Invisible text over an
// image is the OCR layer of a scan and counts as visible. A cheap check of
// the page's resources decides whether the analysis runs; the analysis runs
// the operations of each content stream, and of every Form they draw, over
// a small model of the graphics state and records one byte per
// text-showing operation. Whenever a budget, the depth or the deadline runs
// out, or something cannot be read, text counts as visible.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/pdf/content_stats.h"
#include "core/pdf/content_stream.h"
#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

enum class ColourSpaceKind { Gray, Rgb, Cmyk, Spot, Other };

struct VisibilityState {
  std::int64_t render_mode = 0;
  bool fill_invisible = false;    // the last ca set was 0.01 or less
  bool stroke_invisible = false;  // the same for CA
  ColourSpaceKind fill_space = ColourSpaceKind::Gray;
  bool fill_white = false;  // the fill colour puts no ink on the page
  ColourSpaceKind stroke_space = ColourSpaceKind::Gray;
  bool stroke_white = false;
  auto operator<=>(const VisibilityState&) const = default;
};

// Shared by a page's content streams and every Form reached from them.
struct PaintFlags {
  bool painted = false;      // visible paint was drawn earlier on the page
  bool image_drawn = false;  // an image was drawn earlier
  auto operator<=>(const PaintFlags&) const = default;
};

// A stream the page preparation has rewritten with markers, and its content
// before that.
struct AppliedMask {
  HiddenTextMask mask;
  std::string unmasked;
};

struct HiddenTextAnalysis {
  std::vector<ObjectId> analysed;  // one entry per analysis, in order
  std::set<std::tuple<VisibilityState, ObjectId, PaintFlags>> memo;
  std::map<ObjectId, HiddenTextMask> masks;
  PdfDeadline deadline{};
  const PdfDocument* document = nullptr;
  const std::map<ObjectId, ContentStats>* content_stats = nullptr;
  const std::map<ObjectId, AppliedMask>* applied_masks = nullptr;
};

// Whether the page may hide text: a graphics state with ca or CA of 0.01 or
// less, or an XObject (at any depth down to `depth`) among `candidates`.
// True as well at depth 0 or past the deadline.
bool page_may_hide_text(const PdfDocument& document, const PdfDict* resources, const std::set<ObjectId>& candidates,
                        std::set<ObjectId>& visited, int depth, PdfDeadline deadline);

// Analyses stream `id` from `state` and `flags`, recording its mask.
void analyse_visibility(HiddenTextAnalysis& analysis, ObjectId id, const PdfDict* resources, VisibilityState& state,
                        PaintFlags& flags, int depth);

// 1 when text drawn in `state` on a page with `flags` is hidden.
std::uint8_t text_hidden(const VisibilityState& state, const PaintFlags& flags);

// Whether colour operands of `kind` put no ink on the page.
bool is_white(ColourSpaceKind kind, const std::vector<PdfObject>& operands);

ColourSpaceKind colour_space_kind(const std::string* name, const PdfDocument& document, const PdfDict* resources);

enum class Alpha { NotSet, Visible, Hidden };
Alpha graphics_state_alpha(const PdfDocument& document, const PdfDict& state, std::string_view key);

// The entry `name` of the resource category `category` (as written: for an
// XObject a reference is expected).
const PdfObject* resource_entry(const PdfDocument& document, const PdfDict* resources, std::string_view category,
                                const std::string* name);

// Records `mask` for `id`; a second mask of the same stream is ANDed in.
void record_mask(HiddenTextAnalysis& analysis, ObjectId id, const HiddenTextMask& mask);

}  // namespace quendral::pdf
