/*
 * Prepares one page at a time against state that lasts for the whole run. prepare_page collects
 * the objects the page reaches, prepares their fonts, passes each new stream through handle_stream
 * and finally lets filter_hidden_text mark hidden text. The prepared and decoded sets keep later
 * pages from repeating work on shared objects, while rewrite_budget is drawn down by both the
 * operator rewrite and the markers. The order matters: font preparation can queue replacements for
 * the stream step, and the stream step finds the candidates the hidden-text step starts from.
 */
#include "core/pdf/page_preparation.h"

#include <algorithm>
#include <vector>

#include "core/pdf/content_rewrite.h"
#include "core/pdf/page_tree.h"
#include "core/pdf/stream_filters.h"

namespace quendral::pdf {
namespace {

// A stream weighing more than this is still decoded and measured, but its operators are not
// rewritten.
constexpr std::uint64_t kMaxRewrittenWeight = 2097152;
constexpr int kFontDepth = 128;
constexpr int kAnalysisDepth = 64;
constexpr int kMaxAncestorsWalked = 64;

bool deadline_passed(PdfDeadline deadline) { return std::chrono::steady_clock::now() > deadline; }
// Differs from deadline_passed only at the exact instant of the deadline, which already counts as
// reached.
bool reached(PdfDeadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

// Step 2: the objects the page reaches, the page first; none when the
// deadline passed during the walk.
std::optional<std::vector<ObjectId>> reach_walk(const PreparationState& state, const PdfDocument& document,
                                                ObjectId page, const PdfDict& page_dict) {
  // The page heads the list even when it was prepared before; objects below it from earlier pages
  // are left out.
  std::vector<ObjectId> order{page};
  std::set<ObjectId> visited{page};
  std::vector<const PdfObject*> stack;
  // Following Parent from here would lead through the tree's Kids to the other pages, so ancestors
  // are handled separately below.
  for (const auto& [key, value] : page_dict.entries())
    if (key != "B" && key != "AA" && key != "Parent" && key != "Annots") stack.push_back(&value);
  const PdfDict* node = &page_dict;
  for (int step = 0; step < kMaxAncestorsWalked; ++step) {
    const PdfObject* parent = node->get("Parent");
    if (parent == nullptr || parent->as_ref() == nullptr) break;
    const ObjectId id = *parent->as_ref();
    const PdfObject* ancestor = document.find(id);
    if (ancestor == nullptr) break;
    const PdfDict* dict = ancestor->dict_of();
    if (dict == nullptr) break;
    if (const PdfObject* resources = dict->get("Resources")) stack.push_back(resources);
    // Only the ancestor's Resources are walked. Marking the node itself as visited keeps a later
    // reference to it from pulling in its Kids. The step limit also ends a Parent chain that
    // loops.
    if (!state.prepared.contains(id) && visited.insert(id).second) order.push_back(id);
    node = dict;
  }
  std::uint64_t popped = 0;
  while (!stack.empty()) {
    const PdfObject* item = stack.back();
    stack.pop_back();
    // The clock is read once every 4096 items to keep the walk cheap.
    if (++popped % 4096 == 0 && deadline_passed(state.deadline)) return std::nullopt;
    if (const PdfArray* array = item->as_array()) {
      for (const PdfObject& element : *array) stack.push_back(&element);
    } else if (const PdfDict* dict = item->dict_of()) {
      for (const auto& [key, value] : dict->entries()) stack.push_back(&value);
    } else if (const ObjectId* ref = item->as_ref()) {
      // Checking references against both sets ends cycles and stops at objects that an earlier
      // page already covered.
      if (state.prepared.contains(*ref) || visited.contains(*ref)) continue;
      const PdfObject* target = document.find(*ref);
      if (target == nullptr) continue;
      visited.insert(*ref);
      order.push_back(*ref);
      stack.push_back(target);
    }
  }
  return order;
}

// Empty bytes mean that nothing is waiting, either because none were supplied or because
// handle_stream has used them.
bool has_pending_replacement(const PreparationState& state, ObjectId id) {
  auto it = state.replacements.entries.find(id);
  return it != state.replacements.entries.end() && !it->second.bytes.empty() && !state.replacements.applied.contains(id);
}

// The stream step for one stream; true when a pending replacement was
// written into it.
bool handle_stream(PreparationState& state, ObjectId id, PdfStream& stream) {
  bool replaced = false;
  // A replacement takes precedence over the emptying rules below, and its new content still goes
  // through decoding and weighing.
  if (has_pending_replacement(state, id)) {
    stream.set_plain_content(std::move(state.replacements.entries.at(id).bytes));
    // A moved-from string has no guaranteed content, so it is cleared explicitly;
    // has_pending_replacement relies on that.
    state.replacements.entries.at(id).bytes.clear();
    state.replacements.applied.insert(id);
    replaced = true;
  } else if (stream_has_name(stream, "Subtype", "Image")) {
    stream.set_plain_content("\n");
  } else if (stream_has_name(stream, "Type", "EmbeddedFile") || stream_has_name(stream, "Type", "Metadata")) {
    stream.set_plain_content("\n");
    // Unlike images, these get no content_stats entry.
    return false;
  }
  // Past the deadline, streams are emptied instead of decoded, so the remaining ones cost almost
  // nothing.
  if (reached(state.deadline)) {
    stream.set_plain_content("\n");
    return replaced;
  }
  const DecodedContent decoded = decode_stream_limited(stream, kContentDecodeLimit);
  if (decoded.kind == DecodedContent::Kind::Refused) {
    stream.set_plain_content("\n");
    return replaced;
  }
  const std::string_view content = decoded.content();
  if (content_may_hide_text(content)) state.hidden_candidates.insert(id);
  ContentStats stats = content_stats(content);
  const bool rewritable = stats.weight <= kMaxRewrittenWeight &&
                          (state.content_streams.contains(id) || stream_has_name(stream, "Subtype", "Form"));
  if (rewritable && needs_operation_rewrite(content)) {
    std::optional<std::string> rewritten = rewrite_operations(content, state.marker);
    // When the rewrite does not fit the remaining budget, the stream keeps its content and its
    // first stats.
    if (rewritten && state.rewrite_budget >= rewritten->size()) {
      state.rewrite_budget -= rewritten->size();
      // Measured before the move below takes the string away.
      stats = content_stats(*rewritten);
      stream.set_plain_content(std::move(*rewritten));
    }
  }
  state.content_stats[id] = std::move(stats);
  return replaced;
}

bool has_hidden_byte(const HiddenTextMask& mask) {
  return std::find(mask.begin(), mask.end(), 1) != mask.end();
}

// Step 5 for one analysed stream; true when its content changed.
bool apply_mask(PreparationState& state, PdfDocument& document, ObjectId id, const HiddenTextMask& mask) {
  auto applied = state.applied_masks.find(id);
  // The same mask is already in the content; writing it again would only spend budget.
  if (applied != state.applied_masks.end() && applied->second.mask == mask) return false;
  if (!has_hidden_byte(mask) && applied == state.applied_masks.end()) return false;
  PdfObject* object = document.find(id);
  PdfStream* stream = object != nullptr ? object->as_stream() : nullptr;
  if (stream == nullptr) return false;
  std::string unmasked;
  // Starting from the saved text, not the stream's present content, keeps markers from piling up
  // when another page gives the same stream a different mask.
  if (applied != state.applied_masks.end()) {
    unmasked = applied->second.unmasked;
  } else {
    const DecodedContent decoded = decode_stream_limited(*stream, kContentDecodeLimit);
    if (decoded.kind == DecodedContent::Kind::Refused) return false;
    unmasked = std::string(decoded.content());
  }
  std::optional<std::string> masked;
  if (has_hidden_byte(mask)) masked = write_hidden_markers(unmasked, mask, state.marker);
  // Both strings are charged because both are kept. Testing them in turn avoids overflow in the
  // sum: with 100 left, 60 masked bytes fit, but 50 unmasked ones do not fit in the remaining 40.
  if (masked && state.rewrite_budget >= masked->size() &&
      state.rewrite_budget - masked->size() >= unmasked.size()) {
    state.rewrite_budget -= masked->size() + unmasked.size();
    state.content_stats[id] = content_stats(*masked);
    stream->set_plain_content(std::move(*masked));
    state.applied_masks[id] = AppliedMask{mask, std::move(unmasked)};
    return true;
  }
  // No hidden text now, or the markers cannot be written: the content as
  // it was before any mask.
  if (applied == state.applied_masks.end()) return false;
  // Restoring the old content gives no budget back. Dropping the entry makes the next mask start
  // from the stream itself.
  state.content_stats[id] = content_stats(unmasked);
  stream->set_plain_content(std::move(unmasked));
  state.applied_masks.erase(id);
  return true;
}

bool filter_hidden_text(PreparationState& state, PdfDocument& document, ObjectId page) {
  const PdfObject* page_object = document.find(page);
  const PdfDict* page_dict = page_object != nullptr ? page_object->as_dict() : nullptr;
  if (page_dict == nullptr) return false;
  const std::vector<ObjectId> streams = page_content_streams(document, *page_dict);
  const PdfDict* resources = inherited_resources(document, *page_dict);
  // The page's own streams are checked first; the search through its resources runs only when none
  // of them is a candidate.
  bool candidate = std::any_of(streams.begin(), streams.end(),
                               [&](ObjectId s) { return state.hidden_candidates.contains(s); });
  if (!candidate) {
    std::set<ObjectId> visited;
    candidate = page_may_hide_text(document, resources, state.hidden_candidates, visited, kAnalysisDepth, state.deadline);
  }
  if (!candidate) return false;

  HiddenTextAnalysis& analysis = state.analysis;
  // Results of the previous page must not leak into this one, as a shared stream can be hidden on
  // one page and visible on another.
  analysis.analysed.clear();
  analysis.memo.clear();
  analysis.masks.clear();
  analysis.deadline = state.deadline;
  analysis.document = &document;
  analysis.content_stats = &state.content_stats;
  analysis.applied_masks = &state.applied_masks;
  VisibilityState visibility;
  PaintFlags flags;
  // The streams are analysed in Contents order with one pair of state objects, since PDF reads
  // them as a single sequence.
  for (const ObjectId stream : streams) analyse_visibility(analysis, stream, resources, visibility, flags, kAnalysisDepth);

  bool changed = false;
  std::set<ObjectId> handled;
  const std::vector<ObjectId> analysed = analysis.analysed;
  for (const ObjectId id : analysed) {
    // A stream can be listed more than once; its mask is applied a single time.
    if (!handled.insert(id).second) continue;
    auto mask = analysis.masks.find(id);
    if (mask == analysis.masks.end()) continue;
    const HiddenTextMask copy = mask->second;
    // The mask is passed as a copy because apply_mask changes the state that owns the original.
    // The |= form still calls it for each stream after one has changed.
    changed |= apply_mask(state, document, id, copy);
  }
  return changed;
}

}  // namespace

PageOutcome prepare_page(PreparationState& state, PdfDocument& document, ObjectId page, bool synthetic) {
  if (document.objects.empty()) return {true, false};
  const PdfObject* page_object = document.find(page);
  if (page_object == nullptr) return {true, false};
  const PdfDict* page_dict = page_object->dict_of();
  static const PdfDict kEmpty;
  // An object without a dictionary is walked as an empty page, which reaches only itself.
  std::optional<std::vector<ObjectId>> order =
      reach_walk(state, document, page, page_dict != nullptr ? *page_dict : kEmpty);
  if (!order) return {true, false};

  const std::size_t entries_before = state.replacements.entries.size();
  for (const ObjectId id : *order) {
    // A synthetic page goes through font preparation again even if its id is already in the
    // prepared set.
    const bool again = synthetic && id == page;
    if (!state.prepared.insert(id).second && !again) continue;
    // The object is out of the document while its fonts are prepared, so the two arguments never
    // overlap. Pointers taken earlier, such as page_dict, may no longer hold after this loop.
    std::optional<PdfObject> taken = document.remove(id);
    if (!taken) continue;
    prepare_object_fonts(*taken, document, state.replacements, kFontDepth);
    document.insert(id, std::move(*taken));
  }

  PageOutcome outcome;
  std::vector<ObjectId> handle;
  for (const ObjectId id : *order)
    if (state.decoded.insert(id).second) handle.push_back(id);
  const std::size_t fresh = handle.size();
  if (state.replacements.entries.size() != entries_before) {
    const std::set<ObjectId> fresh_ids(handle.begin(), handle.end());
    // New replacements may concern streams handled on earlier pages; these are queued after the
    // fresh ones.
    for (const ObjectId id : state.decoded)
      if (has_pending_replacement(state, id) && !fresh_ids.contains(id)) handle.push_back(id);
  }
  for (std::size_t i = 0; i < handle.size(); ++i) {
    PdfObject* object = document.find(handle[i]);
    PdfStream* stream = object != nullptr ? object->as_stream() : nullptr;
    if (stream == nullptr) continue;
    const bool replaced = handle_stream(state, handle[i], *stream);
    // With three fresh streams, indexes 0 to 2 are new to the run, and a replacement from index 3
    // on alters a stream an earlier page has used.
    if (replaced && i >= fresh) outcome.changed = true;
  }

  // Runs last because masks are made for the content as the stream step leaves it, after any
  // rewrite.
  if (!synthetic && filter_hidden_text(state, document, page)) outcome.changed = true;
  return outcome;
}

}  // namespace quendral::pdf
