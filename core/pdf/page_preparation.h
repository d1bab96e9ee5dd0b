#pragma once
// Each page is prepared before the interpreter reads it: the objects it can
// reach have their fonts and colour profiles prepared; every reachable
// stream is handled once per run (images, embedded files and metadata
// emptied, the rest decoded under a cap, pre-scanned for hidden text and
// weighed); quote operators and ActualText spans are rewritten; and the
// text the hidden-text analysis finds is framed by marker paths that the
// text device obeys.

#include <cstdint>
#include <map>
#include <set>

#include "core/pdf/content_stats.h"
#include "core/pdf/font_preparation.h"
#include "core/pdf/hidden_text.h"
#include "core/pdf/pdf_document.h"
#include "core/pdf/signal_marker.h"

namespace quendral::pdf {

struct PreparationState {
  std::set<ObjectId> content_streams;  // of the document's first 10,000 pages
  std::set<ObjectId> prepared;         // handed to the font preparation
  std::set<ObjectId> decoded;          // handled by the stream step
  std::map<ObjectId, ContentStats> content_stats;
  std::set<ObjectId> hidden_candidates;  // streams that may draw invisible text
  std::uint64_t rewrite_budget = 67108864;
  StreamReplacements replacements;
  std::map<ObjectId, AppliedMask> applied_masks;
  HiddenTextAnalysis analysis;  // working data, emptied for every page
  PdfDeadline deadline{};
  SignalMarker marker;
};

struct PageOutcome {
  bool stop = false;     // the run ends
  bool changed = false;  // a stream handled on an earlier page changed
};

// Prepares page `page` (`synthetic` for a page the run made from an
// annotation's appearance stream).
PageOutcome prepare_page(PreparationState& state, PdfDocument& document, ObjectId page, bool synthetic);

}  // namespace quendral::pdf
