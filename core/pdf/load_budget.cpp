/*
 * Charges each stream it is given to a per-thread budget and shrinks what need not be kept. An
 * exhausted byte budget or a passed deadline abandons the load by exception, while an object
 * stream that is too large or costly is merely blanked.
 */
#include "core/pdf/load_budget.h"

#include "core/pdf/stream_filters.h"
#include "core/pdf/syntax_cost.h"

namespace quendral::pdf {

LoadBudget& current_load_budget() {
  // What one load leaves over remains for the next on this thread until the budget is set again.
  thread_local LoadBudget budget;
  return budget;
}

void load_object_filter(ObjectId, PdfObject& object) {
  LoadBudget& budget = current_load_budget();
  if (std::chrono::steady_clock::now() > budget.deadline) throw PdfLoadAbandoned();
  PdfStream* stream = object.as_stream();
  if (stream == nullptr) return;
  const std::uint64_t length = stream->data().size();
  // Checked before subtracting, since the unsigned budget would wrap around.
  if (length > budget.stream_bytes) throw PdfLoadAbandoned();
  budget.stream_bytes -= length;

  if (stream_has_name(*stream, "Subtype", "Image")) {
    stream->set_plain_content("\n");
    return;
  }
  if (!stream_has_name(*stream, "Type", "ObjStm")) return;
  if (budget.hold_object_streams) {
    // The data stays, but tests for ObjStm no longer match.
    stream->dict.set("Type", PdfObject::name("ObjStmHeld"));
    return;
  }
  const DecodedContent decoded = decode_stream_limited(*stream, budget.object_stream_bytes);
  if (decoded.kind != DecodedContent::Kind::Refused) {
    const std::string_view text = decoded.content();
    const std::uint64_t cost = syntax_cost(text, false);
    if (cost <= budget.object_stream_cost) {
      // The decode above stays within object_stream_bytes, so this never
      // goes below zero.
      budget.object_stream_bytes -= std::min<std::uint64_t>(text.size(), budget.object_stream_bytes);
      budget.object_stream_cost -= cost;
      return;
    }
  }
  stream->set_plain_content("\n");
}

}  // namespace quendral::pdf
