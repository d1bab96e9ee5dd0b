/*
 * Answers questions about the page tree by following references through the document, without
 * changing it. document_pages goes down from the catalog through Kids, while the inheritance
 * lookups go up from a page through Parent, sharing one bounded walk. Malformed trees are
 * expected: a broken link ends or skips that branch, and loops are stopped by a visited set on the
 * way down and by the ancestor limit on the way up. The returned pointers refer to the document's
 * own objects, so they hold only while those stay in place.
 */
#include "core/pdf/page_tree.h"

#include <set>

namespace quendral::pdf {
namespace {

constexpr int kMaxAncestors = 64;

}  // namespace

// Root must be an indirect reference; a dictionary written directly in the trailer is not
// accepted.
const PdfDict* document_catalog(const PdfDocument& document) {
  const PdfObject* root = document.trailer.get("Root");
  if (root == nullptr || root->as_ref() == nullptr) return nullptr;
  const PdfObject* catalog = document.find(*root->as_ref());
  return catalog != nullptr ? catalog->as_dict() : nullptr;
}

std::vector<ObjectId> document_pages(const PdfDocument& document, std::size_t limit) {
  std::vector<ObjectId> pages;
  const PdfDict* catalog = document_catalog(document);
  const PdfObject* root = catalog != nullptr ? catalog->get("Pages") : nullptr;
  if (root == nullptr || root->as_ref() == nullptr) return pages;
  std::set<ObjectId> seen;
  // Kids still to visit, the next one last.
  std::vector<ObjectId> stack{*root->as_ref()};
  while (!stack.empty() && pages.size() < limit) {
    const ObjectId id = stack.back();
    stack.pop_back();
    // Ends loops in Kids and keeps a page listed twice from being returned twice.
    if (!seen.insert(id).second) continue;
    const PdfObject* node = document.find(id);
    const PdfDict* dict = node != nullptr ? node->as_dict() : nullptr;
    if (dict == nullptr) continue;
    const PdfObject* kids = dict->get("Kids");
    const PdfObject* kids_array = kids != nullptr ? document.resolve(*kids) : nullptr;
    // A node marked Page is a page even if it has Kids; one with any other Type, or none, is
    // descended into when its Kids is an array.
    const bool is_node = !dict->get("Type") || !dict->get("Type")->is_name("Page");
    if (is_node && kids_array != nullptr && kids_array->as_array() != nullptr) {
      const PdfArray& array = *kids_array->as_array();
      // Pushed in reverse so that the first kid is popped first: for [A B C] the stack ends with
      // A, and A's subtree is finished before B.
      for (auto it = array.rbegin(); it != array.rend(); ++it)
        if (const ObjectId* kid = it->as_ref()) stack.push_back(*kid);
      continue;
    }
    // A Pages node without a usable Kids array is an empty branch. Other dictionaries that get
    // this far count as pages, even without a Type.
    if (dict->get("Type") != nullptr && dict->get("Type")->is_name("Pages")) continue;
    pages.push_back(id);
  }
  return pages;
}

std::vector<ObjectId> page_content_streams(const PdfDocument& document, const PdfDict& page) {
  std::vector<ObjectId> streams;
  const PdfObject* contents = page.get("Contents");
  if (contents == nullptr) return streams;
  const auto add = [&](const PdfObject& item) {
    const ObjectId* ref = item.as_ref();
    if (ref == nullptr) return;
    const PdfObject* target = document.find(*ref);
    if (target != nullptr && target->as_ref() != nullptr) {
      // Follows one further reference and reports the id of the stream itself, so callers can look
      // it up in sets and maps keyed by stream.
      ref = target->as_ref();
      target = document.find(*ref);
    }
    if (target != nullptr && target->as_stream() != nullptr) streams.push_back(*ref);
  };
  const PdfObject* target = document.resolve(*contents);
  if (target != nullptr && target->as_array() != nullptr) {
    for (const PdfObject& item : *target->as_array()) add(item);
  } else {
    // The original entry is passed, not the resolved target, because add needs the reference to
    // know the stream's id.
    add(*contents);
  }
  return streams;
}

namespace {

// The first non-null answer of `take` for the page and then each of its
// ancestors, through at most 64 of them.
template <class Take>
auto first_of_ancestors(const PdfDocument& document, const PdfDict& page, bool* too_deep, Take take)
    -> decltype(take(page)) {
  const PdfDict* node = &page;
  for (int ancestors = 0;; ++ancestors) {
    if (auto found = take(*node)) return found;
    const PdfObject* parent = node->get("Parent");
    if (parent == nullptr || parent->as_ref() == nullptr) return nullptr;
    const PdfObject* next = document.find(*parent->as_ref());
    if (next == nullptr || next->as_dict() == nullptr) return nullptr;
    // The page is tried at count 0 and its 64th ancestor at count 64, so the limit is hit only
    // when a 65th exists. The flag is only ever set to true; the caller must start it at false.
    if (ancestors >= kMaxAncestors) {
      if (too_deep != nullptr) *too_deep = true;
      return nullptr;
    }
    node = next->as_dict();
  }
}

}  // namespace

const PdfObject* inherited_entry(const PdfDocument& document, const PdfDict& page, std::string_view key,
                                 bool* too_deep) {
  // Any entry under the key ends the search, whatever its type.
  return first_of_ancestors(document, page, too_deep, [&](const PdfDict& node) { return node.get(key); });
}

bool has_too_many_ancestors(const PdfDocument& document, const PdfDict& page) {
  const PdfDict* node = &page;
  // Takes up to 65 steps and returns true when the last also finds a dictionary. Unlike the
  // lookups above, it does not stop at an entry found on the way, so it measures the chain itself.
  for (int ancestors = 0; ancestors <= kMaxAncestors; ++ancestors) {
    const PdfObject* parent = node->get("Parent");
    if (parent == nullptr || parent->as_ref() == nullptr) return false;
    const PdfObject* next = document.find(*parent->as_ref());
    if (next == nullptr || next->as_dict() == nullptr) return false;
    node = next->as_dict();
  }
  return true;
}

const PdfDict* inherited_resources(const PdfDocument& document, const PdfDict& page, bool* too_deep) {
  // A node whose Resources yields no dictionary does not end the search; its parent is tried next.
  return first_of_ancestors(document, page, too_deep,
                            [&](const PdfDict& node) { return dict_get_dict(document, node, "Resources"); });
}

}  // namespace quendral::pdf
