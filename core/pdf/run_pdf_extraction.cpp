/*
 * Loads the document, repairing it if needed, and turns it into text one item at a time, an item
 * being a page or the appearance of one of its annotations. The catalog's Pages entry is
 * redirected to a one-page tree that is rewritten for each item, so interpret_document sees just
 * that item. Each item is prepared, its cost estimated and, if affordable, interpreted into
 * `page_text`, which is then cut to the text cap and delivered. The page list must be taken before
 * the redirection, since the real tree cannot be reached from the catalog afterwards.
 */
#include "core/pdf/run_pdf_extraction.h"

#include <limits>

#include "core/extract/text_sink.h"
#include "core/pdf/content_cost.h"
#include "core/pdf/content_interpreter.h"
#include "core/pdf/load_pdf_document.h"
#include "core/pdf/page_preparation.h"
#include "core/pdf/page_tree.h"
#include "core/pdf/pdf_text_device.h"
#include "core/pdf/repair_pdf.h"
#include "core/pdf/syntax_precheck.h"

namespace quendral::pdf {
namespace {

constexpr std::uint64_t kCostUnbounded = std::numeric_limits<std::uint64_t>::max();
constexpr int kCostDepth = 64;

// Tests against the room left before adding, so the sum stops at the maximum and cannot wrap to a
// small, affordable-looking cost.
std::uint64_t add_capped(std::uint64_t a, std::uint64_t b) { return a > kCostUnbounded - b ? kCostUnbounded : a + b; }

// The appearance pages of page `page`'s annotations, in order.
std::vector<PdfDict> appearance_pages(const PdfDocument& document, const PdfDict& page) {
  std::vector<PdfDict> pages;
  const PdfObject* annots_entry = page.get("Annots");
  const PdfObject* annots = annots_entry != nullptr ? document.resolve(*annots_entry) : nullptr;
  if (annots == nullptr || annots->as_array() == nullptr) return pages;
  const PdfObject* form_resources = nullptr;
  if (const PdfDict* catalog = document_catalog(document))
    if (const PdfDict* form = dict_get_dict(document, *catalog, "AcroForm")) form_resources = form->get("DR");
  const PdfArray& list = *annots->as_array();
  // The limit counts list entries, including those skipped below.
  for (std::size_t i = 0; i < list.size() && i < kMaxAnnotations; ++i) {
    const PdfObject* annotation = document.resolve(list[i]);
    if (annotation == nullptr || annotation->as_dict() == nullptr) continue;
    const PdfDict* appearances = dict_get_dict(document, *annotation->as_dict(), "AP");
    const PdfObject* normal = appearances != nullptr ? appearances->get("N") : nullptr;
    const std::optional<StreamRef> stream = normal != nullptr ? stream_by_reference(document, *normal) : std::nullopt;
    // An N that does not lead to a stream by reference gives no page, and neither does an
    // annotation without one.
    if (!stream) continue;
    PdfDict appearance;
    appearance.set("Type", PdfObject::name("Page"));
    appearance.set("MediaBox", PdfObject(PdfArray{PdfObject(std::int64_t{0}), PdfObject(std::int64_t{0}),
                                                  PdfObject(std::int64_t{612}), PdfObject(std::int64_t{792})}));
    // The appearance's own resources come first, then the form's DR; an empty dictionary at the
    // end means the page always has an entry of its own.
    if (const PdfObject* own = stream->stream->dict.get("Resources"))
      appearance.set("Resources", *own);
    else if (form_resources != nullptr)
      appearance.set("Resources", *form_resources);
    else
      appearance.set("Resources", PdfObject(PdfDict{}));
    // Refers to the existing stream by its id, so its content is not copied.
    appearance.set("Contents", PdfObject(stream->id));
    pages.push_back(std::move(appearance));
  }
  return pages;
}

// The second estimate: each stream's own weight and 8 per Do.
std::uint64_t flat_cost(const PreparationState& state, const std::vector<ObjectId>& streams) {
  if (state.content_stats.empty()) return 0;
  std::uint64_t total = 0;
  for (const ObjectId id : streams) {
    auto it = state.content_stats.find(id);
    if (it == state.content_stats.end()) continue;
    // From 2^61 on, the product with 8 would pass 64 bits. A stream of weight 100 with 3 Do
    // operators costs 124.
    const std::uint64_t dos = it->second.do_count > (std::uint64_t{1} << 61) - 1 ? kCostUnbounded : 8 * it->second.do_count;
    total = add_capped(total, add_capped(it->second.weight, dos));
  }
  return total;
}

// Empties every XObject the resources name; gives back what was taken.
std::vector<std::pair<ObjectId, PdfObject>> empty_xobjects(PdfDocument& document, const PdfDict* resources) {
  std::vector<std::pair<ObjectId, PdfObject>> taken;
  if (resources == nullptr) return taken;
  const PdfDict* xobjects = dict_get_dict(document, *resources, "XObject");
  if (xobjects == nullptr) return taken;
  // The ids are collected first because the loop below removes and inserts objects while
  // `xobjects` points into the document.
  std::vector<ObjectId> ids;
  for (const auto& [name, value] : xobjects->entries())
    if (const std::optional<StreamRef> x = stream_by_reference(document, value)) ids.push_back(x->id);
  for (const ObjectId id : ids) {
    std::optional<PdfObject> original = document.remove(id);
    if (!original || original->as_stream() == nullptr) {
      // Something other than a stream goes back untouched and is not reported as taken.
      if (original) document.insert(id, std::move(*original));
      continue;
    }
    PdfStream empty;
    // The dictionary is kept, so a Do still finds its XObject but runs a content of one line feed.
    empty.dict = original->as_stream()->dict;
    empty.set_plain_content("\n");
    document.insert(id, PdfObject(std::move(empty)));
    taken.emplace_back(id, std::move(*original));
  }
  return taken;
}

// The text within what the cap still allows, cut at a character boundary.
std::string_view within_cap(std::string_view text, std::uint64_t delivered) {
  const std::uint64_t room = delivered >= DOCUMENT_TEXT_CAP ? 0 : DOCUMENT_TEXT_CAP - delivered;
  if (text.size() <= room) return text;
  // `room` may fall inside a character, so the cut moves back over UTF-8 continuation bytes. With
  // 2 bytes of room, "aé" (3 bytes) is cut to "a". The text is longer than `room` here, so
  // `text[end]` exists.
  std::size_t end = room;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

// False means the document could not be read at all and no text was delivered. Once the page loop
// starts the result is true, even when the deadline, the cap or the receiver ends it early.
bool run_pdf_extraction(std::string bytes, PdfDeadline deadline, const TextPieceFn& on_text) {
  PreparationState state;
  state.marker = draw_signal_marker();
  state.deadline = deadline;
  state.replacements.deadline = deadline;

  const std::size_t signature = std::string_view(bytes).substr(0, 1024).find("%PDF-");
  if (signature == std::string_view::npos) return false;
  // Bytes before the signature go, so file offsets count from "%PDF-".
  bytes.erase(0, signature);
  // A quarter of the size plus a fixed base: a file of 1048576 bytes gets 524288. Precheck,
  // loading and repair each receive this same figure.
  const std::uint64_t cost_budget = bytes.size() / 4 + 262144;
  if (!syntax_within_budget(bytes, cost_budget, deadline)) return false;

  std::optional<PdfDocument> document;
  {
    auto buffer = std::make_shared<std::string>(std::move(bytes));
    document = load_pdf_document(buffer, cost_budget, deadline);
    // A document that loads but has no page is repaired too. repair_pdf takes `buffer` by
    // reference and swaps in the rebuilt bytes.
    if (!document || document_pages(*document, 1).empty()) {
      document.reset();
      document = repair_pdf(buffer, cost_budget, deadline);
    }
    // The document's streams keep the bytes they need alive; the rest goes.
  }
  if (!document) return false;
  PdfDocument& doc = *document;

  const std::vector<ObjectId> pages = document_pages(doc, kMaxPages);
  // Gathered over all the pages before the first prepare_page call, which receives the set through
  // `state`.
  for (const ObjectId page : pages) {
    const PdfObject* object = doc.find(page);
    if (object == nullptr || object->as_dict() == nullptr) continue;
    for (const ObjectId stream : page_content_streams(doc, *object->as_dict())) state.content_streams.insert(stream);
  }

  const std::uint32_t largest = doc.largest_object_number();
  // Two new object numbers are needed above the largest, and 4294967293 + 2 is the last that fits
  // 32 bits.
  if (largest > 4294967293u) return false;
  const ObjectId view_id{largest + 1, 0};
  const ObjectId appearance_id{largest + 2, 0};

  const PdfObject* root = doc.trailer.get("Root");
  if (root == nullptr || root->as_ref() == nullptr) return false;
  PdfObject* catalog = doc.find(*root->as_ref());
  if (catalog == nullptr || catalog->as_dict() == nullptr) return false;
  // The object named here does not exist yet; it is inserted for each item just before
  // interpretation.
  catalog->as_dict()->set("Pages", PdfObject(view_id));

  ContentCostMemo memo;
  FontCache fonts;
  std::string page_text;
  std::uint64_t delivered = 0;
  for (const ObjectId page : pages) {
    std::vector<PdfDict> appearances;
    if (const PdfObject* object = doc.find(page); object != nullptr && object->as_dict() != nullptr)
      appearances = appearance_pages(doc, *object->as_dict());
    // Index 0 is the page itself, and index k its appearance k - 1.
    for (std::size_t item_index = 0; item_index <= appearances.size(); ++item_index) {
      if (std::chrono::steady_clock::now() > deadline || delivered > DOCUMENT_TEXT_CAP) return true;
      const bool synthetic = item_index > 0;
      ObjectId item = page;
      if (synthetic) {
        item = appearance_id;
        // All appearances share one object number, each replacing the one before, so the document
        // does not grow with them.
        doc.insert(appearance_id, PdfObject(std::move(appearances[item_index - 1])));
      }
      // Costs remembered for the previous item may not hold, as this one can reuse the appearance
      // number and prepare_page can change the document.
      memo.clear();
      const PageOutcome prepared = prepare_page(state, doc, item, synthetic);
      if (prepared.stop) return true;
      // Cached fonts are kept across items as long as preparation left the document as it was.
      if (prepared.changed) fonts.clear();

      std::vector<std::pair<ObjectId, PdfObject>> taken;
      const PdfObject* object = doc.find(item);
      const PdfDict* dict = object != nullptr ? object->as_dict() : nullptr;
      if (dict != nullptr && !has_too_many_ancestors(doc, *dict)) {
        const PdfDict* resources = inherited_resources(doc, *dict);
        const std::vector<ObjectId> streams = page_content_streams(doc, *dict);
        bool interpret = true;
        if (!streams.empty()) {
          std::uint64_t cost = 0;
          for (const ObjectId stream : streams)
            cost = add_capped(cost, content_cost(doc, state.content_stats, memo, stream, resources, kCostDepth));
          // When the full estimate is too high, the XObjects are emptied and the cheaper estimate,
          // which does not follow them, decides whether the page's own text can still be read.
          if (cost > kMaxPageCost) {
            const std::uint64_t second = flat_cost(state, streams);
            taken = empty_xobjects(doc, resources);
            interpret = second <= kMaxPageCost;
          }
        }
        if (interpret) {
          PdfDict view;
          view.set("Type", PdfObject::name("Pages"));
          view.set("Kids", PdfObject(PdfArray{PdfObject(item)}));
          view.set("Count", PdfObject(std::int64_t{1}));
          doc.insert(view_id, PdfObject(std::move(view)));
          // The device appends to `page_text` and gets the count delivered so far, so its cap
          // covers earlier items as well.
          PdfTextDevice device(page_text, delivered, deadline, state.marker);
          interpret_document(doc, device, fonts);
          // The last line is still pending in the device and would be lost without this call.
          device.finish_line(true);
        }
      }
      for (auto& [id, original] : taken) doc.insert(id, std::move(original));

      if (!page_text.empty()) {
        const std::string_view piece = within_cap(page_text, delivered);
        if (!piece.empty() && !on_text(piece)) return true;
        // Adds the uncut size on purpose: with 10 bytes of room and 15 of text, 10 are delivered
        // but the count passes the cap, and the check at the top ends the run.
        delivered += page_text.size();
        page_text.clear();
      }
    }
  }
  return true;
}

}  // namespace quendral::pdf
