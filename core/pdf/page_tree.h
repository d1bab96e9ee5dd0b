#pragma once
// The pages of a document: the page tree walked in order from the catalog,
// a page's content streams, and what a page inherits from its ancestors.

#include <cstddef>
#include <vector>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

// The catalog the trailer's Root refers to; nullptr when Root is no
// reference to a dictionary.
const PdfDict* document_catalog(const PdfDocument& document);

// The first `limit` pages under the catalog's Pages, in tree order. A node
// met twice is walked once.
std::vector<ObjectId> document_pages(const PdfDocument& document, std::size_t limit);

// The streams of a page's Contents: one reference, or an array of them (an
// element that refers to a reference stands for its target).
std::vector<ObjectId> page_content_streams(const PdfDocument& document, const PdfDict& page);

// The entry `key` of the page or of its nearest ancestor that has it,
// following Parent references through at most 64 ancestors; nullptr when
// none has it. `too_deep` is set when the chain goes on past 64.
const PdfObject* inherited_entry(const PdfDocument& document, const PdfDict& page, std::string_view key,
                                 bool* too_deep = nullptr);

// Whether the page has more than 64 ancestors through Parent references
// to dictionaries (a chain that goes on, or loops).
bool has_too_many_ancestors(const PdfDocument& document, const PdfDict& page);

// The first Resources dictionary on the page or its ancestors.
const PdfDict* inherited_resources(const PdfDocument& document, const PdfDict& page, bool* too_deep = nullptr);

}  // namespace quendral::pdf
