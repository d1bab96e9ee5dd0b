#pragma once
// Before a page is read, every dictionary it can reach is brought into a few
// plain font forms, so that the content interpreter meets only small
// streams and known encodings: ToUnicode maps in one written form, embedded
// CMaps of composite fonts as the identity, Type 1 programs cut to their
// clear text, other font programs and colour profiles as a single newline;
// named encodings limited to WinAnsi, MacRoman, MacExpert and Identity-H/V;
// the Standard or Symbol encoding written into a Differences array that has
// no base; composite-font widths rewritten within a per-run budget; LastChar
// of simple fonts made to agree with Widths.
//
// Dictionaries change in place. New stream contents are only recorded here
// (StreamReplacements); the page preparation writes them into the streams.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/pdf/pdf_document.h"

namespace quendral::pdf {

enum class ReplacementKind { ToUnicodeMap, IdentityCMap, Type1ClearText, Placeholder };

struct StreamReplacement {
  ReplacementKind kind = ReplacementKind::Placeholder;
  std::string bytes;  // empty: nothing usable was found
};

struct StreamReplacements {
  std::map<ObjectId, StreamReplacement> entries;  // made once per stream and run
  std::set<ObjectId> applied;                     // written into the document already
  std::uint64_t width_budget = 262144;            // widths rewritten W arrays may still hold
  PdfDeadline deadline{};
};

// The content that stands for an embedded CMap of a composite font.
inline constexpr std::string_view kIdentityCMapText =
    "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n1 begincidrange\n<0000> <FFFF> 0\nendcidrange\n";

// Walks one object (not following references) down to `depth` levels and
// prepares every dictionary in it.
void prepare_object_fonts(PdfObject& object, const PdfDocument& document, StreamReplacements& replacements, int depth);

// Prepares one dictionary: font dictionaries, descendant fonts, font
// descriptors and encoding dictionaries alike; others stay as they are.
void prepare_font_dict(PdfDict& dict, const PdfDocument& document, StreamReplacements& replacements);

}  // namespace quendral::pdf
